// Buildings in the pseudo-3D view and the house-number labels the painter puts on
// every object with an address.
#include "map/cartorix.h"

#include "map/draw_object.h"
#include "map/geometry.h"
#include "map/pen_brush_cache.h"
#include "platform/cp1251.h"
#include "platform/rtl.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <span>

namespace {

// The product is rounded to a whole channel value: 255 gives 191.25 and so 191, while 100 gives
// exactly 75.
int darker(int channel) { return int(plat::Round(channel * 0.75)); }

} // namespace

// Points are screen pixels of one outline. A flat outline is drawn straight from them; an extruded
// one goes through the members RoofBuffer and WallBuffer, which each extruded call overwrites from
// index 0.
void TCartorix::DrawExtrudedWalls(plat::Canvas& Canvas, int Count, int HeightPx, int MaxPoints,
                                  const QPoint* Points) {
    Count = std::min(Count, MaxPoints);
    if (Count <= 0) return;
    // An outline with more than kMaxWallPoints points is drawn flat too, which keeps the indices
    // into both buffers below that limit.
    const bool building = Options().View3D && Scale() >= Options().MinScale3D && HeightPx != 0 &&
                          Count <= kMaxWallPoints;
    if (!building) {
        drawObject_->Polygon(std::span<const QPoint>(Points, size_t(Count)));
        return;
    }
    // 1. Roof offset: (h, 0) turned by the view angle.
    int32_t dx = HeightPx, dy = 0;
    // The turn is counter-clockwise on a screen whose Y grows downwards: a height of 20 at 90
    // degrees becomes (0, -20), so the roof lies 20 pixels above the base.
    RotatePointInt(dx, dy, 0, 0, Options().View3DAngle);
    // 2. Roof points.
    for (int i = 0; i < Count; ++i)
        RoofBuffer[size_t(i)] = Points[i] + QPoint(dx, dy);
    // 3. A wall per edge, keyed by the distance of its centre from the depth line.
    const auto& line = DepthLine;
    for (int j = 0; j < Count; ++j) {
        // The last edge closes the ring: with four points, j = 3 pairs with n = 0.
        const int n = (j + 1) % Count;
        TWallRecord& wall = WallBuffer[size_t(j)];
        // The corners run round the wall, roof edge first and then the ground edge backwards, so
        // that they form a simple outline and 0-2 and 1-3 are its diagonals.
        wall.Corners[0] = RoofBuffer[size_t(j)];
        wall.Corners[1] = RoofBuffer[size_t(n)];
        wall.Corners[2] = Points[n];
        wall.Corners[3] = Points[j];
        float cx = 0, cy = 0;
        // A wall is a parallelogram, so its diagonals cross at its centre. They have no single
        // crossing when the edge runs along the roof offset or has no length, because the wall
        // then has no area.
        if (!SegmentIntersection(cx, cy, float(wall.Corners[0].x()), float(wall.Corners[0].y()),
                                 float(wall.Corners[2].x()), float(wall.Corners[2].y()), float(wall.Corners[1].x()),
                                 float(wall.Corners[1].y()), float(wall.Corners[3].x()), float(wall.Corners[3].y()))) {
            cx = 0;
            cy = 0;
        }
        // The distance has no sign and is a whole number, so walls on either side of the line can
        // share a depth; the sort does not keep the order of such equals.
        wall.Depth = DistanceToLine(cx, cy, line[0][0], line[0][1], line[1][0], line[1][1]);
    }
    // 4. Farthest walls first.
    SortWalls(0, Count - 1);
    // 5. Walls a quarter darker than the fill, in its style.
    const TColor fill = Canvas.Brush.Color;
    const uint8_t style = Canvas.Brush.Style;
    const TColor rgb = plat::ColorToRGB(fill);
    selectBrush(Canvas, plat::RGB(darker(plat::GetRValue(rgb)), darker(plat::GetGValue(rgb)),
                                  darker(plat::GetBValue(rgb))),
                style);
    // The sort is ascending, so walking it backwards paints the greatest depth first and lets
    // nearer walls cover it.
    for (int i = Count - 1; i >= 0; --i)
        drawObject_->Polygon(WallBuffer[size_t(i)].Corners);
    // 6. The roof over them.
    selectBrush(Canvas, fill, style);
    drawObject_->Polygon(std::span<const QPoint>(RoofBuffer.data(), size_t(Count)));
}

// Quicksort of WallBuffer[L..R] by ascending Depth, both ends included. An empty or single-element
// range returns at once.
void TCartorix::SortWalls(int L, int R) {
    L = std::max(L, 0);
    R = std::min(R, kMaxWallPoints - 1);
    // The smaller part recursively, the larger in the loop: the depth stays logarithmic.
    while (L < R) {
        int i = L, j = R;
        // Held by value, since the swaps below may move the middle record elsewhere.
        const long double pivot = WallBuffer[size_t((L + R) / 2)].Depth;
        // Depths 5, 1, 3 have pivot 1: the first pass swaps 5 and 1, leaving i = 1 and j = 0, and
        // the part from index 1 is then sorted to give 1, 3, 5.
        do {
            while (WallBuffer[size_t(i)].Depth < pivot)
                ++i;
            while (WallBuffer[size_t(j)].Depth > pivot)
                --j;
            // Equal indices are swapped and stepped too; without that step the loop would not end
            // when both scans stop on the pivot.
            if (i <= j) {
                std::swap(WallBuffer[size_t(i)], WallBuffer[size_t(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (j - L < R - i) {
            if (L < j) SortWalls(L, j);
            L = i;
        } else {
            if (i < R) SortWalls(i, R);
            R = j;
        }
    }
}

// X and Y are world coordinates, and they change only when the object is a polygon of at least
// three points, the given point is outside it and some grid point is inside.
void TCartorix::PlaceLabelInPolygon(const TZEVMapObjectMem& Obj, float& X, float& Y) {
    if (Obj.Kind != cPolygon) return;
    const int n = loadWorldPoints(Obj);
    if (n < 3) return;
    const TMapPoint* points = worldPoints_.data();
    if (PointInPolygon(points, n - 1, X, Y)) return;
    // The inside point of a 10 x 10 grid over the box nearest to its centre.
    const auto& b = Obj.Bounds;
    // The steps are added to corner 0, so the grid covers the box when that corner has the lowest
    // X and Y.
    const float sx = std::abs(b[1].X - b[0].X) / 10;
    const float sy = std::abs(b[3].Y - b[0].Y) / 10;
    double best = std::numeric_limits<double>::infinity();
    // If no grid point falls inside, for instance in a very thin polygon, the label stays at the
    // point passed in.
    float bx = X, by = Y;
    // Rows start on the edge through corner 0 and columns one step in from it: a box from (0, 0)
    // to (100, 50) is tried at x = 10 to 100 and y = 0 to 45.
    for (int k = 0; k <= 9; ++k) {
        const float y = b[0].Y + float(k) * sy;
        for (int i = 1; i <= 10; ++i) {
            const float x = b[0].X + float(i) * sx;
            if (!PointInPolygon(points, n - 1, x, y)) continue;
            // The squared distance is enough for comparing. X and Y must keep their original
            // values until the loops end, since they are the point measured from.
            const double d = (double(x) - X) * (double(x) - X) + (double(y) - Y) * (double(y) - Y);
            if (d < best) {
                best = d;
                bx = x;
                by = y;
            }
        }
    }
    X = bx;
    Y = by;
}

// The brightest single channel decides, not the average: pure blue has 255 and gets black text,
// while a grey of 149 gets white.
TColor TCartorix::ContrastColor(TColor Color) {
    const TColor rgb = plat::ColorToRGB(Color);
    const int top = std::max({plat::GetRValue(rgb), plat::GetGValue(rgb), plat::GetBValue(rgb)});
    return top >= 150 ? plat::clBlack : plat::clWhite;
}

// The position is found in world units, turned into screen pixels, centred by the text size,
// offered to the handler and only then moved onto the roof.
void TCartorix::PaintHouseNumber(const TZEVMapObjectMem& Obj, plat::Canvas& Canvas) {
    tZevMapOptions& o = Options();
    // 1. Only above the address scale, for objects with an address.
    const bool numbers = PrintMode ? PrinterSettings().NumberDom : bool(o.mpNumberDom);
    // Address is tested for null here because the lines below dereference it.
    if (!(Scale() > o.MinScaleAddress) || Obj.HasAddress != 1 || !Obj.Address || !numbers) return;
    // 2. "house" or "house/second house", decoded into the reused text.
    const QByteArrayView house = Obj.Address->House.View();
    const QByteArrayView house2 = Obj.Address->House2.View();
    if (house2.empty()) {
        plat::fromCp1251(house, HouseText);
    } else {
        // Two full texts of 12 characters and the slash fill the 25 bytes exactly. There is no
        // terminator, so the length comes from the last copy's end: "12" and "14" give the five
        // characters "12/14".
        std::array<char, 2 * 12 + 1> joined; // both are ShortString[12]
        const auto end = std::copy(house.begin(), house.end(), joined.begin());
        *end = '/';
        const auto last = std::copy(house2.begin(), house2.end(), end + 1);
        plat::fromCp1251(QByteArrayView(joined.data(), last - joined.begin()), HouseText);
    }
    // 3. The box centre, inside a polygon, to screen.
    const auto& b = Obj.Bounds;
    float sx = b[0].X + std::abs(b[2].X - b[0].X) / 2;
    float sy = b[0].Y + std::abs(b[2].Y - b[0].Y) / 2;
    // This has to come before WorldToScreen, as the polygon's points and its box are in world
    // units.
    if (Obj.Kind == cPolygon) PlaceLabelInPolygon(Obj, sx, sy);
    WorldToScreen(sx, sy);
    // 4. Colours and size.
    TColor fontColor = ContrastColor(Obj.BrushColor);
    TColor background = Obj.BrushColor;
    TColor border = o.mpNumberDomBorderColor;
    int fontSize = o.mpNumberDomSizeFont;
    bool visible = true;
    const bool bold = o.mpNumberDomBold;
    // 5. Centred by the measured text.
    Canvas.Font.Name = o.FontSystem;
    // The canvas font must be set before TextExtent, which measures with it.
    Canvas.Font.SetSize(fontSize);
    Canvas.Font.Style = bold ? plat::fsBold : 0;
    Canvas.Font.Escapement = 0;
    const QSize extent = Canvas.TextExtent(plat::Trim(HouseText));
    // Half the text is taken off the centre: a width of 21 around 100 gives 89.5, rounded to the
    // even 90.
    int x = int(plat::Round(sx - extent.width() * 0.5));
    int y = int(plat::Round(sy - extent.height() * 0.5));
    // 6.-7.
    if (OnPaintAddress)
        OnPaintAddress(Obj, visible, x, y, Obj.BrushColor, fontColor, background, border, fontSize, HouseText);
    // Tested after the handler has run, so that a label it hides or empties draws nothing.
    if (!visible || HouseText.isEmpty()) return;
    // 8. A filled box or none.
    selectBrush(Canvas, background, o.mpNumberDomFill ? plat::bsSolid : plat::bsClear);
    // 9. On the roof in 3D.
    if (o.View3D && Scale() >= o.MinScale3D && Obj.Kind == cPolygon && paintHeight_ > 0.000001f) {
        // The height in pixels is turned by the same angle as the roof points: a height of 5 with
        // a scale factor of 2 and a zoom of 1 moves the label 10 pixels, straight up at 90
        // degrees.
        long double ox = (long double)paintHeight_ * scaleFactor_ * ZoomFactor, oy = 0;
        RotatePointExt(ox, oy, 0, 0, o.View3DAngle);
        x += int(plat::Round(double(ox)));
        y += int(plat::Round(double(oy)));
    }
    // 10. A halo in the border colour instead of the box.
    if (o.mpNumberDomBorder) selectBrush(Canvas, border, plat::bsCross);
    // 11. The back-end's font.
    drawObject_->FontName = o.FontSystem;
    drawObject_->FontColor = fontColor;
    drawObject_->FontStyle = bold ? plat::fsBold : 0;
    // Points to pixels at 72 points an inch: size 9 at 96 dots an inch gives 12, hence a font
    // height of 16 without GDI+ and 14 with it.
    const int em = plat::MulDiv(fontSize, drawObject_->ScreenResolution(), 72);
    // drawObject_ outlives this label, so the opacity changed for GDI+ is put back after the text
    // is drawn.
    const uint8_t savedOpacity = drawObject_->Opacity;
    if (!drawObject_->UseGDIPlus) {
        drawObject_->FontHeight = em + 4;
        Canvas.Font.Name = o.FontSystem;
        Canvas.Font.Color = fontColor;
        Canvas.Font.Style = drawObject_->FontStyle;
    } else {
        drawObject_->FontHeight = em + 2;
        // The two opacities multiply on a scale of 255: 128 and 128 give 64.
        drawObject_->Opacity = uint8_t(plat::Round(o.AlphaBlending * Obj.Alpha / 255.0));
    }
    // 12.
    drawObject_->TextOut(x, y, 0, HouseText, o.mpNumberDomBorder);
    drawObject_->Opacity = savedOpacity;
}
