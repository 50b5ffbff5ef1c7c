// TCartorix: what the editing tools draw over the map (the selection frame and
// handles, the frame round a selection set, the region polygon) and the handle
// test that picks the cursor. Everything draws on the composed overlay, an RGB32
// image, so the exclusive-or and inversion modes work and the back buffer stays clean.
#include "map/cartorix.h"

#include "map/map_cursors.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The standard cursor shapes of the handles (the map's cursor table maps them).
constexpr int kCursorSizeAll = -22;
constexpr int kCursorSizeNWSE = -8;
constexpr int kCursorSizeNESW = -6;
constexpr int kCursorSizeNS = -7;
constexpr int kCursorSizeWE = -9;

// Drawing and hit tests both go through here, so a handle is taken where it is seen. The clamp
// comes before the rounding: a far point at high zoom could exceed an int, while a million pixels
// leaves room to add a handle's size.
QPoint screenOf(const TCartorix& map, TMapPoint p) {
    float x = p.X, y = p.Y;
    map.WorldToScreen(x, y);
    return {int(std::lround(std::clamp(x, -1.0e6f, 1.0e6f))), int(std::lround(std::clamp(y, -1.0e6f, 1.0e6f)))};
}

// A square test with its limits included: reach 3 accepts 7 by 7 pixels round the centre.
bool within(QPoint a, int x, int y, int reach) { return std::abs(a.x() - x) <= reach && std::abs(a.y() - y) <= reach; }

// White in exclusive-or inverts what lies below, so 0x102030 becomes 0xEFDFCF and the line shows
// on dark and light alike. Pen and brush are reset first so that nothing from earlier drawing
// carries over; the clear brush leaves the inside untouched.
void xorPen(plat::Canvas& c, plat::TPenStyle style, int width) {
    c.Pen = plat::TPen{};
    c.Pen.Color = plat::clWhite;
    c.Pen.Style = style;
    c.Pen.Width = width;
    c.Pen.Mode = plat::pmXor;
    c.Brush = plat::TBrush{};
    c.Brush.Style = plat::bsClear;
}

// White edges on a black inside: in exclusive-or only the edges show.
void handlePen(plat::Canvas& c, plat::TPenMode mode) {
    c.Pen = plat::TPen{};
    c.Pen.Color = plat::clWhite;
    c.Pen.Mode = mode;
    c.Brush = plat::TBrush{};
    c.Brush.Color = plat::clBlack;
}

// A handle is at least one pixel from its centre, whatever SizeRect says.
int handleReach(const tZevMapOptions& o) { return std::max<int>(o.SizeRect, 1); }

} // namespace

// The order is a contract: corners 0 to 3, then the midpoints of sides 0-1, 1-2, 2-3 and 3-0.
// ResizeHandleAt returns this index, HitTestHandles looks up a cursor by it and EditMouseMove
// hands it to ResizeObject. For corners (0,0), (10,0), (10,6), (0,6), handle 5 is (10,3).
std::array<TMapPoint, 8> TCartorix::ResizeHandlesOf(const TZEVMapObjectMem& Obj) {
    const auto& b = Obj.Bounds;
    const auto mid = [](TMapPoint a, TMapPoint c) { return TMapPoint{(a.X + c.X) / 2, (a.Y + c.Y) / 2}; };
    return {b[0], b[1], b[2], b[3], mid(b[0], b[1]), mid(b[1], b[2]), mid(b[2], b[3]), mid(b[3], b[0])};
}

// ---- Drawing ------------------------------------------------------------------------------

void TCartorix::DrawHandleSquare(plat::Canvas& Canvas, float X, float Y, plat::TPenMode Mode) {
    const QPoint p = screenOf(*this, {X, Y});
    const int s = handleReach(*options_);
    handlePen(Canvas, Mode);
    if (Mode == plat::pmNot) {
        // Inverted whole: the brush alone covers the square, edges included, so no
        // pixel is inverted twice where the edge would lie over the fill.
        Canvas.Pen.Style = plat::psClear;
        Canvas.Rectangle(p.x() - s, p.y() - s, p.x() + s + 1, p.y() + s + 1);
        return;
    }
    Canvas.Rectangle(p.x() - s, p.y() - s, p.x() + s, p.y() + s);
}

void TCartorix::DrawHandleCircle(plat::Canvas& Canvas, float X, float Y, plat::TPenMode Mode) {
    const QPoint p = screenOf(*this, {X, Y});
    // Two pixels more than SizeRect, the same reach CornerAt uses, so a corner can be taken
    // anywhere on its circle.
    const int r = std::max<int>(options_->SizeRect, 0) + 2;
    handlePen(Canvas, Mode);
    Canvas.Ellipse(p.x() - r, p.y() - r, p.x() + r, p.y() + r);
}

void TCartorix::DrawSelection(plat::Canvas& Canvas) {
    if (!SelectedObject || !CurrentObjectLoaded) return;
    const TZEVMapObjectMem& obj = CurrentObject;
    // Sets of two or more are left to DrawSelectionSetFrame, which starts at that size.
    if (options_->BorderSelectedObject && RegionSelection.size() <= 1) {
        std::vector<QPoint> quad;
        for (const TMapPoint& c : obj.Bounds.Quad()) quad.push_back(screenOf(*this, c));
        xorPen(Canvas, plat::psDot, 1);
        Canvas.Polygon(quad);
    }
    if (!options_->mpEdit || editRefused(obj)) return;
    // The operation in use decides the handles: 0 resizes, 1 moves nodes, 2 rotates. PickMouseDown
    // steps through them on repeated left clicks, and pressHandle reads the same value.
    switch (typeOperand_) {
    case 0:
        for (const TMapPoint& h : ResizeHandlesOf(obj)) DrawHandleSquare(Canvas, h.X, h.Y, plat::pmXor);
        break;
    case 1: {
        TMapPoint p;
        // PointAt returns false past the last node, and that ends the loop.
        for (int i = 0; PointAt(obj, i, p); ++i) DrawHandleSquare(Canvas, p.X, p.Y, plat::pmNot);
        break;
    }
    case 2:
        for (const TMapPoint& c : obj.Bounds.Quad()) DrawHandleCircle(Canvas, c.X, c.Y, plat::pmXor);
        DrawHandleCircle(Canvas, obj.LocalCentre.X, obj.LocalCentre.Y, plat::pmXor);
        break;
    default: break;
    }
    Canvas.Pen.Mode = plat::pmCopy;
}

void TCartorix::DrawSelectionSetFrame(plat::Canvas& Canvas) {
    if (!options_->ShowRegion || RegionSelection.size() < 2) return;
    const TZevMapList& list = Objects();
    bool any = false;
    TMapExtents all;
    for (int32_t i : RegionSelection) {
        if (i < 0 || size_t(i) >= list.size()) continue;
        const TMapExtents e = QuadExtents(list[size_t(i)].Bounds);
        // The first valid object seeds the union; starting from a default TMapExtents would
        // stretch the frame to values no object has. Indices outside the list are skipped, and if
        // none is left nothing is drawn.
        if (!any) all = e;
        all = {std::min(all.MinX, e.MinX), std::min(all.MinY, e.MinY), std::max(all.MaxX, e.MaxX),
               std::max(all.MaxY, e.MaxY)};
        any = true;
    }
    if (!any) return;
    const QPoint a = screenOf(*this, {all.MinX, all.MinY}), b = screenOf(*this, {all.MaxX, all.MaxY});
    xorPen(Canvas, plat::psDot, 1);
    // The corners are sorted again in pixels, so left stays before right whichever way a world
    // axis runs on the screen. The added 1 keeps a flat set visible: both sides at x 50 give 50 to
    // 51.
    Canvas.Rectangle(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.x(), b.x()) + 1,
                     std::max(a.y(), b.y()) + 1);
    Canvas.Pen.Mode = plat::pmCopy;
}

// The points may outlast a change of tool, so they show only while a region tool is active. The
// last point of a polygon is the one RegionMouseMove drags along with the mouse.
void TCartorix::DrawRegion(plat::Canvas& Canvas) {
    if ((instrument_ != iRegion && instrument_ != iRegionRect) || RegionPoints.size() < 2) return;
    std::vector<QPoint> pts(RegionPoints.size());
    // The output vector must already have its full size, as it is filled in place.
    PointsToScreen(int(pts.size()), RegionPoints.data(), pts);
    xorPen(Canvas, plat::psSolid, std::max(options_->WidthRectLinza, 1));
    Canvas.Polygon(pts);
    Canvas.Pen.Mode = plat::pmCopy;
}

// ---- Handle test ---------------------------------------------------------------------------

int TCartorix::ResizeHandleAt(int X, int Y) {
    // The first match wins and corners come before midpoints, so on an object small enough for
    // handles to overlap a corner is taken. CurrentObject must be loaded; both callers test that
    // first.
    const std::array<TMapPoint, 8> handles = ResizeHandlesOf(CurrentObject);
    for (int i = 0; i < 8; ++i)
        if (within(screenOf(*this, handles[size_t(i)]), X, Y, handleReach(*options_))) return i;
    return -1;
}

int TCartorix::NodeAt(int X, int Y) {
    // For these kinds no node is ever taken, so in node mode a press goes on to select and move
    // the object.
    if (CurrentObject.Kind == cText || CurrentObject.Kind == cZametka || CurrentObject.Kind == cBitmap) return -1;
    TMapPoint p;
    // Of nodes lying on one another the lowest index wins: in a new Bezier chain with all four at
    // one spot that is anchor 0.
    for (int i = 0; PointAt(CurrentObject, i, p); ++i)
        if (within(screenOf(*this, p), X, Y, handleReach(*options_))) return i;
    return -1;
}

int TCartorix::CornerAt(int X, int Y) {
    for (int i = 0; i < 4; ++i)
        if (within(screenOf(*this, CurrentObject.Bounds[size_t(i)]), X, Y, options_->SizeRect + 2)) return i;
    return -1;
}

// The reach is smaller than the drawn circle: with SizeRect 3 a press counts within 3 pixels,
// while the circle's radius is 5.
bool TCartorix::OnLocalCentre(int X, int Y) {
    return within(screenOf(*this, CurrentObject.LocalCentre), X, Y, handleReach(*options_));
}

// Returns true when a handle lies under the mouse and has set the cursor. The tests follow
// pressHandle, so the cursor announces what a press would take; a change in one belongs in the
// other too.
bool TCartorix::HitTestHandles(int X, int Y) {
    if (instrument_ == iDragMap) {
        ChangeCursor(MapCursors::crZevHand);
        return false;
    }
    // Leaves before any ChangeCursor, so the cursor stays as it was.
    if (!options_->mpEdit || (CurrentObjectLoaded && editRefused(CurrentObject))) return false;
    if (CurrentObjectLoaded) {
        if (typeOperand_ == 2) {
            // The centre goes before the corners, as in pressHandle, so it wins where they
            // overlap.
            if (OnLocalCentre(X, Y)) {
                ChangeCursor(kCursorSizeAll);
                return true;
            }
            if (CornerAt(X, Y) >= 0) {
                ChangeCursor(MapCursors::crRotate);
                return true;
            }
        } else if (typeOperand_ == 1) {
            if (NodeAt(X, Y) >= 0) {
                ChangeCursor(MapCursors::crMovePixel);
                return true;
            }
        } else if (typeOperand_ == 0) {
            // Corners 0 and 2 lie on the falling diagonal, 1 and 3 on the rising one;
            // the midpoints of the top and bottom sides move vertically.
            static constexpr int shapes[8] = {kCursorSizeNWSE, kCursorSizeNESW, kCursorSizeNWSE, kCursorSizeNESW,
                                              kCursorSizeNS,   kCursorSizeWE,   kCursorSizeNS,   kCursorSizeWE};
            const int h = ResizeHandleAt(X, Y);
            if (h >= 0) {
                ChangeCursor(shapes[h]);
                return true;
            }
        }
    }
    // Reached when no handle was hit or no object is loaded; it also takes back the cursor of a
    // handle the mouse has just left.
    ChangeCursor(instrument_ == iLinza ? MapCursors::crLinza : 0);
    return false;
}

// Wants a freshly composed overlay each time: exclusive-or and inversion drawn twice over the same
// pixels cancel out, so a second call on one image would wipe the handles away. The selection
// comes last, over the region and the set's frame.
void TCartorix::DrawEditorOverlays(plat::Canvas& Canvas) {
    DrawRegion(Canvas);
    DrawSelectionSetFrame(Canvas);
    DrawSelection(Canvas);
}
