// The object painter: one map object per call, by kind, through the map's pen and
// brush caches and the drawing back-end. Buffers (world points, screen points,
// note pictures, decoded images) live in the map and are reused from object to
// object, so a redraw of many objects allocates nothing per object.
#include "map/cartorix.h"

#include "map/draw_object.h"
#include "map/geometry.h"
#include "map/icon_library.h"
#include "map/pen_brush_cache.h"
#include "platform/cp1251.h"
#include "platform/polyline_runs.h"
#include "platform/rtl.h"

#include <QBuffer>
#include <QDebug>
#include <QImageReader>
#include <QPaintDevice>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <type_traits>

namespace {

// loadWorldPoints copies points straight from the record's bytes, 8 bytes each, so the type must
// keep this size and stay copyable by memcpy.
static_assert(sizeof(TMapPoint) == 8 && std::is_trivially_copyable_v<TMapPoint>);

// Once this many note pictures are held, NotePictureOf overwrites the slots in turn.
constexpr int kNotePictureCapacity = 64;
// ImageOf drops the least recently used images when either this count or the byte budget below
// would be exceeded.
constexpr int kImageCacheEntries = 32;
constexpr qint64 kImageCacheBudget = 64ll * 1024 * 1024;

// Screen values far beyond any device are held at its limit: they must neither wrap round
// to the other side nor overflow when a size is added.
int roundi(double v) {
    constexpr int64_t limit = plat::TRect::kScreenLimit;
    // The clamp works on 64 bits, before the narrowing cast; after the cast an overflowing value
    // would already have changed its sign or size.
    return static_cast<int>(std::clamp<int64_t>(plat::Round(v), -limit, limit));
}

// A record too short for its kind, found while the repair pass draws.
class TPaintFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Record fields lie at odd offsets, such as the text size at byte 13, so they are copied out
// instead of being read through a cast pointer. The caller checks beforehand that the bytes reach
// offset + sizeof(T).
template <typename T> T payloadAt(const TPayloadBytes& bytes, size_t offset) {
    T v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

// Icon pictures carry their transparency as alpha 0; the back-end keys a colour,
// so those pixels get one the picture does not use.
plat::Bitmap drawableNotePicture(const QImage& picture) {
    QImage source = picture.convertToFormat(QImage::Format_ARGB32);
    bool keyed = false;
    // Only visible pixels are collected: the colour hidden under a fully transparent pixel does
    // not show and may serve as the key.
    std::vector<uint32_t> used;
    used.reserve(size_t(source.width()) * size_t(source.height()));
    for (int y = 0; y < source.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            if (qAlpha(line[x]) == 0) keyed = true;
            else used.push_back(line[x] & 0xFFFFFFu);
        }
    }
    if (!keyed) return plat::Bitmap(source.convertToFormat(QImage::Format_RGB32));
    std::sort(used.begin(), used.end());
    // The search steps through 24-bit colours until it finds one not in the sorted list. If
    // 0xFF00FF is taken, the next try is 0xFF00FF + 0x010307, cut to 24 bits: 0x000406. The step
    // is odd, so the walk meets every 24-bit value before repeating and ends as long as one is
    // unused.
    uint32_t key = 0xFF00FFu;
    while (std::binary_search(used.begin(), used.end(), key))
        key = (key + 0x010307u) & 0xFFFFFFu;
    // Alpha ends here: fully transparent pixels take the key colour, and partly transparent ones
    // become opaque in their own colour.
    QImage rgb(source.size(), QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(rgb.scanLine(y));
        for (int x = 0; x < source.width(); ++x)
            out[x] = qAlpha(in[x]) == 0 ? (0xFF000000u | key) : (in[x] | 0xFF000000u);
    }
    plat::Bitmap bitmap(rgb);
    bitmap.Transparent = true;
    // The key is held as 0xRRGGBB like a QRgb, so its channels are taken apart and passed singly
    // to build a TColor.
    bitmap.TransparentColor = plat::RGB(int(key >> 16) & 0xFF, int(key >> 8) & 0xFF, int(key) & 0xFF);
    return bitmap;
}

// Differs whenever a set the notes are drawn from changes or another set is attached (a set
// allocated again at a freed set's address included): change counts are never reused.
uint64_t iconSetStamp(const TZevIcon* outside, const TZevIcon& builtIn) {
    const uint64_t a = outside == nullptr ? 0 : outside->ChangeCount();
    // Swapping the halves of one count keeps the pair in order. Counts 5 and 7 give 5 * 2^32 + 7,
    // while 7 and 5 give another stamp; a plain XOR would give the same value for both and zero
    // for any equal pair.
    return (a << 32 | a >> 32) ^ builtIn.ChangeCount();
}

} // namespace

// ---- Pens and brushes -------------------------------------------------------------

void TCartorix::SelectObjectPen(const TZEVMapObjectMem& Obj, plat::Canvas& Canvas, int Extra) {
    // Extra is the additional width of the under-stroke in a two-pass drawing. FlagBorder tells
    // OnPaintObject that this stroke is being drawn.
    FlagBorder = Extra != 0;
    // The width is in world units: 20 at a scaleFactor_ of 0.5 and a ZoomFactor of 1 gives 10
    // pixels. An object without a width gets one pixel at every scale.
    int w = Obj.Width > 0 ? roundi(Obj.Width * scaleFactor_ * ZoomFactor) : 1;
    int width = w;
    if (Obj.Flags != 0 || (Obj.PenStyle != plat::psSolid && Obj.Width > 0)) {
        // A two-pass line of w = 10 is stroked 10 + 3 = 13 wide in its first pass and 10 in its
        // second, leaving 1.5 pixels of border on each side. Other two-pass kinds start from w +
        // 2.
        if ((Obj.Flags & kFlagTwoPass) != 0 && Obj.Kind != cLine) w += 2;
        width = Extra + w;
    }
    // The wide under-stroke takes the brush colour and the stroke over it the pen colour, so a
    // two-pass line shows BrushColor as its border.
    const TColor color = Extra > 0 ? Obj.BrushColor : Obj.PenColor;
    if (drawObject_->UseGDIPlus) drawObject_->SquareCaps = (Obj.Flags & kFlagSquareCaps) != 0 ? 1 : 0;
    const plat::TPen& pen = penCache_->GetCachedPen(color, Obj.PenStyle, float(width));
    // The canvas is compared, not the previous object: other code changes Canvas.Pen directly, for
    // example to psClear, and such a change must be noticed here.
    if (!(Canvas.Pen == pen)) Canvas.Pen = pen;
}

void TCartorix::selectBrush(plat::Canvas& canvas, TColor color, uint8_t style) {
    const plat::TBrush& brush = brushCache_->GetCachedBrush(color, style);
    if (!(canvas.Brush == brush)) canvas.Brush = brush;
}

// The canvas state goes to OnPaintObject as Qt values; what the handler changed
// comes back, and a changed alpha gives the object's opacity.
void TCartorix::firePaintObject(const TZEVMapObjectMem& obj, plat::Canvas& canvas, bool always) {
    // While the map blinks, the handler is skipped so that it cannot replace the blink colours;
    // bitmaps and notes pass always and still reach it. Returning here leaves the opacity that
    // PaintObject has set.
    if (!OnPaintObject || (Blinking && !always)) return;
    QPen pen(plat::toQColor(canvas.Pen.Color));
    pen.setWidth(canvas.Pen.Width);
    if (canvas.Pen.Style == plat::psClear) pen.setStyle(Qt::NoPen);
    // Hatched brushes reach the handler as solid ones, and dashed pens likewise. Below, only
    // colour, width and the change to no pen or no brush come back, so the canvas keeps its own
    // hatch or dash.
    QBrush brush(plat::toQColor(canvas.Brush.Color),
                 canvas.Brush.Style == plat::bsClear ? Qt::NoBrush : Qt::SolidPattern);
    // The copies show whether the handler touched anything; an untouched pen or brush is not
    // written back to the canvas.
    const QPen penBefore = pen;
    const QBrush brushBefore = brush;
    OnPaintObject(*paintGroup_, obj, paintAlpha_, pen, brush, FlagBorder);
    if (pen != penBefore) {
        canvas.Pen.Color = plat::fromQColor(pen.color());
        canvas.Pen.Width = pen.width();
        if (pen.style() == Qt::NoPen) canvas.Pen.Style = plat::psClear;
    }
    if (brush != brushBefore) {
        canvas.Brush.Color = plat::fromQColor(brush.color());
        if (brush.style() == Qt::NoBrush) canvas.Brush.Style = plat::bsClear;
    }
    // Both alphas multiply: an AlphaBlending of 128 with an object alpha of 128 gives 128 * 128 /
    // 255, rounded to 64. It is computed again because the handler may have changed paintAlpha_.
    drawObject_->Opacity = uint8_t(plat::Round(Options().AlphaBlending * paintAlpha_ / 255.0));
}

// ---- The painter ---------------------------------------------------------------------

void TCartorix::PaintObject(const TZEVMapObjectMem& Obj, plat::Canvas& Canvas, int Pass) {
    if (!InGroup) HouseText.truncate(0); // keeps its buffer for the next label
    // The back-end draws on its own canvas: it must be this one, with the surface
    // of the variant in use.
    if (drawObject_->Canvas() != &Canvas || surfaceGdiPlus_ != drawObject_->UseGDIPlus) {
        drawObject_->SetCanvas(&Canvas);
        surfaceGdiPlus_ = drawObject_->UseGDIPlus;
    }
    // A group has no pen, label or opacity of its own here. Each member comes back through
    // PaintObject and goes through the steps below by itself.
    if (Obj.Kind == cGroup) {
        paintGroup(Obj, Canvas);
        return;
    }

    // Handlers get the outermost group for any of its members, and the object itself when it
    // stands alone.
    paintGroup_ = InGroup && GroupObject != nullptr ? GroupObject : &Obj;
    const uint8_t savedOpacity = drawObject_->Opacity;
    paintAlpha_ = Obj.Alpha;
    drawObject_->Opacity = uint8_t(plat::Round(Options().AlphaBlending * paintAlpha_ / 255.0));
    bool label = true;
    // When a kind draws nothing, drawn turns false, and the label and the vertex markers are left
    // out too.
    bool drawn = true;
    int count = 0;
    // Cleared for each object, so that the height paintPolygon sets does not carry over to the
    // next one.
    paintHeight_ = 0;
    switch (Obj.Kind) {
    case cPolygon:
        count = paintPolygon(Obj, Canvas, Pass);
        drawn = count >= 2;
        break;
    case cLine:
        // A pixel line has no label but counts as drawn whatever its number of points, so its
        // vertex markers still appear.
        label = Obj.Flags != kFlagPixelLine;
        count = paintLine(Obj, Canvas, Pass);
        drawn = !label || count >= 2;
        break;
    case cBezier:
    case cBezierFill:
        paintBezier(Obj, Canvas, Pass);
        break;
    case cEllipse:
        drawn = paintEllipse(Obj, Canvas, Pass);
        break;
    case cPixel:
        paintPixels(Obj, Canvas);
        break;
    case cText:
        drawn = paintText(Obj, Canvas);
        break;
    case cBitmap:
        paintBitmap(Obj, Canvas);
        break;
    case cZametka:
        label = false;
        paintNote(Obj, Canvas);
        break;
    default:
        drawn = false;
        break;
    }
    drawObject_->Opacity = savedOpacity;
    if (!drawn) return;
    if (label) PaintHouseNumber(Obj, Canvas);
    // The markers read ScreenPoints, which still holds this object's outline; the next object that
    // loads its points overwrites it. count is the number of valid entries, not the buffer's size.
    if (Obj.Kind == cPolygon || Obj.Kind == cLine) DrawVertexMarkers(Obj, Canvas, count);
}

// Members large enough to see are drawn in list order, notes always; the members drawn in
// two passes get their second pass after the whole group's first.
void TCartorix::paintGroup(const TZEVMapObjectMem& Obj, plat::Canvas& Canvas) {
    if (!Obj.Payload) return;
    // InGroup is already set when a group inside a group arrives here, so only the outermost call
    // sets GroupObject and clears both at the end.
    const bool outermost = !InGroup;
    if (outermost) GroupObject = &Obj;
    InGroup = true;
    const TZevMapList& members = Obj.Payload->Members();
    const int objectView = Options().ObjectView;
    for (int i = 0; i < int(members.size()); ++i) {
        if (!IsObjectInWindow(members, i)) continue;
        const TZEVMapObjectMem& m = members[size_t(i)];
        // A note's picture does not shrink with the map's scale, so the size test below would say
        // nothing about it.
        if (m.Kind == cZametka) {
            PaintObject(m, Canvas, 0);
            continue;
        }
        // A member is skipped when both sides of its bounds are at most ObjectView pixels. With a
        // threshold of 3 and a scaleFactor_ of 0.05, a member of 40 by 10 units measures 2 by 0.5
        // pixels and is left out.
        if (std::abs(m.Bounds[2].X - m.Bounds[0].X) * scaleFactor_ <= objectView &&
            std::abs(m.Bounds[2].Y - m.Bounds[0].Y) * scaleFactor_ <= objectView)
            continue;
        paintMember(m, Canvas, 0);
    }
    // A separate loop is needed: drawing both passes member by member would lay the border of a
    // later street across the body of an earlier one, where now all bodies cover all borders at
    // the crossings.
    for (const TZEVMapObjectMem& m : members) {
        if ((m.Flags & kFlagTwoPass) == 0 || m.Kind == cZametka) continue;
        if (std::abs(m.Bounds[2].X - m.Bounds[0].X) * scaleFactor_ <= objectView) continue;
        paintMember(m, Canvas, 1);
    }
    // A nested group leaves the outer group's state alone.
    if (outermost) {
        GroupObject = nullptr;
        InGroup = false;
    }
}

void TCartorix::paintMember(const TZEVMapObjectMem& member, plat::Canvas& Canvas, int Pass) {
    if (Blinking) {
        // The blink look is applied to a copy, so the member stored in the group keeps its own.
        // When not blinking, no copy is made.
        TZEVMapObjectMem copy = member;
        MakeBlinkCopy(copy);
        PaintObject(copy, Canvas, Pass);
    } else {
        PaintObject(member, Canvas, Pass);
    }
}

// Outline and fill of a closed shape: both, or one of them per pass.
void TCartorix::selectShapePenAndBrush(const TZEVMapObjectMem& Obj, plat::Canvas& Canvas, bool split,
                                       int Pass) {
    SelectObjectPen(Obj, Canvas, 0);
    // With split, pass 0 draws the outline alone and pass 1 the fill alone. As the fills come
    // after the outlines, they cover the inner half of every outline, and borders between touching
    // shapes disappear under them.
    if (split && Pass == 0) {
        selectBrush(Canvas, Obj.BrushColor, plat::bsClear);
    } else {
        selectBrush(Canvas, Obj.BrushColor, Obj.BrushStyle);
        // This changes the canvas pen behind the cache's back; the comparison in SelectObjectPen
        // puts a real pen in again for the next object.
        if (split) Canvas.Pen.Style = plat::psClear;
    }
    // Comes last so that printing contours alone overrides whatever fill was chosen above.
    if (PrintMode && PrinterSettings().ConturOnly) selectBrush(Canvas, Obj.BrushColor, plat::bsClear);
}

int TCartorix::paintPolygon(const TZEVMapObjectMem& Obj, plat::Canvas& Canvas, int Pass) {
    int count = loadWorldPoints(Obj);
    // The conversion may return another number of points than it was given, so everything after it
    // must use the returned count.
    count = PolylineToScreen(count, worldPoints_.data(), ScreenPoints);
    if (count < 2) return count;
    float height = Obj.Height;
    if (Options().View3D) DoHeightObject(Obj, height);
    paintHeight_ = height;
    // Only a flat polygon is split into outline and fill passes. One with a height gets pen and
    // brush together, as its walls and roof are drawn in one call.
    selectShapePenAndBrush(Obj, Canvas, (Obj.Flags & kFlagTwoPass) != 0 && height == 0, Pass);
    firePaintObject(Obj, Canvas, false);
    // The height goes over in pixels: 12 units at a scaleFactor_ of 0.5 and a ZoomFactor of 1 are
    // 6. Flat polygons take the same path with 0.
    DrawExtrudedWalls(Canvas, count, roundi(height * scaleFactor_ * ZoomFactor), int(ScreenPoints.size()),
                      ScreenPoints.data());
    return count;
}

// A pixel line is drawn point to point by its handler only, and without a label.
int TCartorix::paintLine(const TZEVMapObjectMem& Obj, plat::Canvas& Canvas, int Pass) {
    int count = loadWorldPoints(Obj);
    count = PolylineToScreen(count, worldPoints_.data(), ScreenPoints);
    // The whole Flags value is compared, not one bit: a line that carries further flags besides
    // this one is drawn as an ordinary line.
    if (Obj.Flags == kFlagPixelLine) {
        if (!OnPixelLineEvent) return count;
        firePaintObject(Obj, Canvas, false);
        for (int i = 0; i + 1 < count; ++i)
            DrawPixelLine(Obj, Canvas, ScreenPoints[size_t(i)].x(), ScreenPoints[size_t(i)].y(),
                          ScreenPoints[size_t(i) + 1].x(), ScreenPoints[size_t(i) + 1].y());
        return count;
    }
    if (count < 2) return count;
    // The 3 extra pixels apply to the first pass of a two-pass line; the second pass and
    // single-pass lines use the plain width.
    SelectObjectPen(Obj, Canvas, (Obj.Flags & kFlagTwoPass) != 0 && Pass == 0 ? 3 : 0);
    firePaintObject(Obj, Canvas, false);
    DrawPolylineStyled(Obj, count, zevLineStandart, ScreenPoints);
    return count;
}

void TCartorix::paintBezier(const TZEVMapObjectMem& Obj, plat::Canvas& Canvas, int Pass) {
    const int count = loadWorldPoints(Obj);
    ensureScreenPoints(count);
    // Bezier points are converted one for one. They have a fixed order of curve ends and control
    // points, and losing a single one would shift the role of all that follow.
    PointsToScreen(count, worldPoints_.data(), ScreenPoints);
    const bool twoPass = (Obj.Flags & kFlagTwoPass) != 0;
    if (Obj.Kind == cBezierFill) {
        selectShapePenAndBrush(Obj, Canvas, twoPass, Pass);
        firePaintObject(Obj, Canvas, false);
        drawObject_->PolyBezierFill(std::span<const QPoint>(ScreenPoints.data(), size_t(count)));
    } else {
        // An open curve has no fill to split off, so its two passes are a wider stroke and a
        // narrower one over it, as with lines.
        SelectObjectPen(Obj, Canvas, twoPass && Pass == 0 ? 2 : 0);
        selectBrush(Canvas, Obj.BrushColor, Obj.BrushStyle);
        firePaintObject(Obj, Canvas, false);
        drawObject_->PolyBezier(std::span<const QPoint>(ScreenPoints.data(), size_t(count)));
    }
}

bool TCartorix::paintEllipse(const TZEVMapObjectMem& Obj, plat::Canvas& Canvas, int Pass) {
    if (loadWorldPoints(Obj) < 4) {
        // In the repair pass a short record must be reported so that it can be dealt with; in
        // ordinary drawing the object is just skipped. Notes and texts follow the same rule.
        if (repairing_) throw TPaintFault("an ellipse needs four corners");
        return false;
    }
    // The corners are converted in a local array because WorldToScreen overwrites its arguments;
    // worldPoints_ keeps the world values.
    float c[8];
    for (int i = 0; i < 4; ++i) {
        c[2 * i] = worldPoints_[size_t(i)].X;
        c[2 * i + 1] = worldPoints_[size_t(i)].Y;
        WorldToScreen(c[2 * i], c[2 * i + 1]);
    }
    selectShapePenAndBrush(Obj, Canvas, (Obj.Flags & kFlagTwoPass) != 0, Pass);
    firePaintObject(Obj, Canvas, false);
    DrawEllipse(Canvas, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
    return true;
}

void TCartorix::paintPixels(const TZEVMapObjectMem& Obj, plat::Canvas& Canvas) {
    const int count = loadWorldPoints(Obj);
    selectBrush(Canvas, Obj.BrushColor, plat::bsSolid);
    SelectObjectPen(Obj, Canvas, 0);
    firePaintObject(Obj, Canvas, false);
    for (int i = 0; i < count; ++i) {
        // The radius is added in world units before the conversion, so the dots grow with the map:
        // a PixelRadius of 5 at 0.5 pixels per unit gives an ellipse 5 pixels across.
        float x0 = worldPoints_[size_t(i)].X - PixelRadius, y0 = worldPoints_[size_t(i)].Y - PixelRadius;
        float x1 = worldPoints_[size_t(i)].X + PixelRadius, y1 = worldPoints_[size_t(i)].Y + PixelRadius;
        WorldToScreen(x0, y0);
        WorldToScreen(x1, y1);
        drawObject_->Ellipse(roundi(x0), roundi(y0), roundi(x1), roundi(y1));
    }
}

// A note's picture is centred on its point, at the zoom's size.
void TCartorix::paintNote(const TZEVMapObjectMem& Obj, plat::Canvas& Canvas) {
    // This length also covers the two coordinates and the 62 bytes of names that NotePictureOf
    // copies from byte 8 on without a check of its own.
    if (!Obj.Payload || Obj.Payload->Bytes.size() < 74) {
        if (repairing_) throw TPaintFault("a note record shorter than its fields");
        return;
    }
    float x = payloadAt<float>(Obj.Payload->Bytes, 0), y = payloadAt<float>(Obj.Payload->Bytes, 4);
    WorldToScreen(x, y);
    const plat::Bitmap& picture = NotePictureOf(Obj);
    // The size follows ZoomFactor and not scaleFactor_, so a note stays equally large at every map
    // scale.
    const int w = roundi(picture.Width() * ZoomFactor), h = roundi(picture.Height() * ZoomFactor);
    // For a point at x = 100 and a picture 32 wide, left is 84 and the right edge 116.
    const int left = roundi(x - w / 2.0), top = roundi(y - h / 2.0);
    Canvas.Brush.Style = plat::bsClear;
    Canvas.CopyMode = plat::TCopyMode::SrcCopy;
    firePaintObject(Obj, Canvas, true);
    drawObject_->StretchDraw(plat::Rect(left, top, left + w, top + h), &picture);
}

int TCartorix::loadWorldPoints(const TZEVMapObjectMem& Obj) {
    const int n = PointCount(Obj);
    if (n <= 0) return 0;
    // The buffer grows but never shrinks, so its size says nothing about the current object, and
    // entries past the returned count belong to earlier ones. No points gives 0 and leaves the
    // buffers untouched.
    if (worldPoints_.size() < size_t(n)) worldPoints_.resize(size_t(n));
    std::memcpy(worldPoints_.data(), Obj.Payload->Bytes.data(), size_t(n) * sizeof(TMapPoint));
    ensureScreenPoints(n);
    return n;
}

void TCartorix::ensureScreenPoints(int count) {
    // Outlines longer than the usual buffer are drawn whole rather than cut.
    if (ScreenPoints.size() < size_t(count)) ScreenPoints.resize(size_t(count));
}

namespace {

// Code page 1251 by byte, so that a text is decoded into a buffer it reuses.
const std::array<QChar, 256>& cp1251Chars() {
    // Built once, on first use; a static local is initialised safely even if several threads
    // arrive together.
    static const std::array<QChar, 256> table = [] {
        std::array<QChar, 256> t;
        for (int b = 0; b < 256; ++b) {
            const char c = char(b);
            t[size_t(b)] = plat::fromCp1251(QByteArrayView(&c, 1)).at(0);
        }
        return t;
    }();
    return table;
}

} // namespace

bool TCartorix::paintText(const TZEVMapObjectMem& Obj, plat::Canvas& Canvas) {
    // The text record has its position at bytes 0 and 4, the angle at 8, the font at 12, the size
    // at 13, the length at 17 and the characters from 21 on. A record below 21 bytes therefore
    // lacks some of its fields.
    if (!Obj.Payload || Obj.Payload->Bytes.size() < 21) {
        if (repairing_) throw TPaintFault("a text record shorter than its fields");
        return false;
    }
    const TPayloadBytes& b = Obj.Payload->Bytes;
    if (repairing_) {
        const int32_t stored = payloadAt<int32_t>(b, 17);
        // The stored length must fit both the bytes present and the record's Count: with a Count
        // of 30 at most 30 - 22 = 8 characters pass.
        if (stored < 0 || int64_t(stored) > int64_t(b.size()) - 21 || int64_t(stored) > int64_t(Obj.Count) - 22)
            throw TPaintFault("a text longer than its record");
    }
    const float size = payloadAt<float>(b, 13);
    const int fontHeight = roundi(size * scaleFactor_ * ZoomFactor);
    // Text of 4 pixels or less is left out, and returning false drops its label as well. A size of
    // 10 at a scaleFactor_ of 0.2 is 2 pixels high and is not drawn.
    if (fontHeight <= 4) return false;
    // The text record read in place (as DecodeText reads it), the characters into a reused buffer.
    float x = payloadAt<float>(b, 0), y = payloadAt<float>(b, 4);
    const int32_t angle = payloadAt<int32_t>(b, 8);
    const uint8_t font = b[12];
    const int64_t held = std::min<int64_t>(int64_t(b.size()) - 21, int64_t(Obj.Count) - 22);
    // Outside the repair pass a wrong length is cut to what the record holds instead of being
    // reported. held can be negative for a small Count, so it is raised to 0 first, which also
    // keeps the clamp's bounds in order.
    const int64_t len = std::clamp<int64_t>(payloadAt<int32_t>(b, 17), 0, std::max<int64_t>(held, 0));
    const std::array<QChar, 256>& chars = cp1251Chars();
    textBuffer_.resize(qsizetype(len));
    QChar* out = textBuffer_.data();
    for (int64_t i = 0; i < len; ++i)
        out[i] = chars[b[size_t(21 + i)]];

    drawObject_->FontHeight = fontHeight;
    const bool halo = (Obj.Flags & kFlagTwoPass) != 0;
    Canvas.Brush.Color = Obj.BrushColor;
    Canvas.Brush.Style = halo ? plat::bsCross : plat::TBrushStyle(Obj.BrushStyle);
    // A picture left in the brush by an earlier object would otherwise still be there behind the
    // style set above.
    if (!Canvas.Brush.Bitmap.isNull()) Canvas.Brush.Bitmap = QImage();
    if (PrintMode && PrinterSettings().ConturOnly && !halo) Canvas.Brush.Style = plat::bsClear;
    Canvas.Pen.Color = Obj.PenColor;
    WorldToScreen(x, y);
    drawObject_->FontName = font == 1 ? Options().FontSystem1.get() : Options().FontSystem.get();
    firePaintObject(Obj, Canvas, false);
    // The font colour is read back from the canvas pen after the handler has run, so a colour
    // changed in OnPaintObject reaches the text. Setting it earlier would miss that change.
    drawObject_->FontColor = Canvas.Pen.Color;
    drawObject_->FontStyle = 0;
    drawObject_->TextOut(roundi(x), roundi(y), angle, textBuffer_, halo);
    return true;
}

// ---- Bitmap objects -------------------------------------------------------------------

const plat::Bitmap* TCartorix::ImageOf(const TBitmapBlock& block, double topEdge) {
    // Images are matched by buffer address and length, which is much cheaper than comparing their
    // contents. The entry's Bytes refers to the same buffer as the block it was made from.
    auto sameBytes = [&](const TImageCacheEntry& e) {
        return e.Bytes.constData() == block.Image.constData() && e.Bytes.size() == block.Image.size();
    };
    int denominator = 1;
    if (block.Format == 1) {
        // A JPEG small on the screen is decoded at an eighth, a quarter or half its size.
        int fullWidth = 0;
        for (const TImageCacheEntry& e : imageCache_)
            if (sameBytes(e)) fullWidth = e.FullWidth;
        // No entry knows the width yet, so it is asked from the image reader, without decoding the
        // picture. An unreadable image gives no positive width, and the ratio falls back to 1,
        // that is, full size.
        if (fullWidth == 0) {
            QBuffer buffer;
            buffer.setData(block.Image);
            fullWidth = QImageReader(&buffer).size().width();
        }
        const double ratio = fullWidth > 0 ? topEdge / fullWidth : 1.0;
        // The reduction never goes below the size on screen. A picture 1600 wide shown 300 wide
        // has a ratio of 0.1875, so it is decoded at a quarter, 400 wide, and drawn slightly
        // smaller.
        if (ratio <= 0.125) denominator = 8;
        else if (ratio <= 0.25) denominator = 4;
        else if (ratio <= 0.5) denominator = 2;
    }
    // The transparency flag counts for format 0 alone; for other formats it is forced to 0, so it
    // cannot cause separate cache entries.
    const uint8_t transparent = block.Format == 0 ? block.Transparent : 0;
    ++imageUse_;
    // The same bytes may be cached several times, once for each reduction and transparency
    // setting, so all of these must match.
    for (TImageCacheEntry& e : imageCache_)
        if (sameBytes(e) && e.Denominator == denominator && e.Transparent == transparent &&
            e.TransparentColor == block.TransparentColor) {
            e.LastUse = imageUse_;
            return &e.Image;
        }
    const std::optional<QImage> decoded = plat::DecodeImage(block.Image, denominator);
    if (!decoded) return nullptr;
    // Drawn over a bitmap of the transparent colour: what the image leaves open shows that colour.
    QImage image(decoded->size(), QImage::Format_RGB32);
    image.fill(plat::toQColor(block.TransparentColor));
    {
        QPainter p(&image);
        p.drawImage(0, 0, *decoded);
    }
    TImageCacheEntry entry;
    entry.Bytes = block.Image;
    // The full width is worked back from the reduced one, 400 * 4 = 1600, so that later calls can
    // choose a reduction without reading the image again. Rounding in the decoder can make it
    // differ a little.
    entry.FullWidth = decoded->width() * denominator;
    entry.Denominator = denominator;
    entry.Transparent = transparent;
    entry.TransparentColor = block.TransparentColor;
    entry.Image = plat::Bitmap(image);
    entry.Image.Transparent = transparent != 0;
    entry.Image.TransparentColor = block.TransparentColor;
    entry.LastUse = imageUse_;
    // The total starts with the new image, so room is made before it is added.
    qint64 bytes = image.sizeInBytes();
    for (const TImageCacheEntry& e : imageCache_)
        bytes += e.Image.Image().sizeInBytes();
    // Drops the entry with the lowest LastUse until both limits hold. At 32 entries one must go,
    // so there are never more than 32 after the insertion. An image larger than the whole budget
    // empties the cache and is then kept alone.
    while (!imageCache_.empty() && (int(imageCache_.size()) >= kImageCacheEntries || bytes > kImageCacheBudget)) {
        auto oldest = std::min_element(imageCache_.begin(), imageCache_.end(),
                                       [](const auto& x, const auto& y) { return x.LastUse < y.LastUse; });
        bytes -= oldest->Image.Image().sizeInBytes();
        imageCache_.erase(oldest);
    }
    imageCache_.push_back(std::move(entry));
    // The pointer leads into the cache, and a later call may add or erase entries, so the caller
    // has to use it before asking for another image.
    return &imageCache_.back().Image;
}

void TCartorix::paintBitmap(const TZEVMapObjectMem& Obj, plat::Canvas& Canvas) {
    TBitmapBlock block;
    if (!DecodeBitmapBlock(Obj, block)) return;
    QPoint corners[4];
    for (int i = 0; i < 4; ++i) {
        float x = block.Corners[size_t(i)].X, y = block.Corners[size_t(i)].Y;
        WorldToScreen(x, y);
        corners[i] = QPoint(roundi(x), roundi(y));
    }
    firePaintObject(Obj, Canvas, true);
    // A block without image bytes still shows its place on the map through the placeholder.
    if (block.Image.isEmpty()) {
        DrawBitmapPlaceholder(Canvas, corners);
        return;
    }
    if (block.Format > 1) return;
    // The top edge is measured along its slope, so a rotated picture gets the right reduction:
    // corners 30 across and 40 down apart are 50 pixels.
    const double topEdge =
        std::hypot(double(corners[1].x() - corners[0].x()), double(corners[1].y() - corners[0].y()));
    const plat::Bitmap* image = ImageOf(block, topEdge);
    if (image == nullptr) {
        // One image that does not decode must not stop the rest of the map from drawing.
        if (!imageFailureReported_) {
            // One warning is enough: the object is redrawn with every repaint and would otherwise
            // fill the log.
            qWarning() << "map bitmap object" << Obj.ID << "holds an image that cannot be decoded";
            imageFailureReported_ = true;
        }
        DrawBitmapPlaceholder(Canvas, corners);
        return;
    }
    // All four corners are passed, so the picture may be rotated or skewed and need not be an
    // upright rectangle.
    drawObject_->DrawTransformed(corners[0].x(), corners[0].y(), corners[1].x(), corners[1].y(), corners[2].x(),
                                 corners[2].y(), corners[3].x(), corners[3].y(), image);
}

// ---- Notes -------------------------------------------------------------------------------

TZevIcon& TCartorix::BuiltInIcons() {
    // The built-in library is loaded on first request and kept for the life of the map object or
    // until the pointer is reset.
    if (!builtInIcons_) {
        builtInIcons_ = std::make_unique<TZevIcon>();
        LoadBuiltInIconLibrary(*builtInIcons_);
    }
    return *builtInIcons_;
}

QImage TCartorix::GetNoteBitmap(const QString& Library, const QString& Picture) {
    // The attached set comes first and can override a built-in icon of the same library and name.
    // If neither has the picture, errorBitmap_ stands in for it.
    if (zevMapIcon_ != nullptr) {
        QImage image = zevMapIcon_->GetIconBitmap(Library, Picture);
        if (!image.isNull()) return image;
    }
    QImage image = BuiltInIcons().GetIconBitmap(Library, Picture);
    return image.isNull() ? errorBitmap_ : image;
}

plat::Bitmap& TCartorix::NotePictureOf(const TZEVMapObjectMem& Obj) {
    const uint64_t stamp = iconSetStamp(zevMapIcon_, BuiltInIcons());
    // Any change to either icon set makes all cached pictures doubtful, so the list is emptied and
    // the overwriting position starts again at 0.
    if (stamp != notePicturesFor_) {
        notePictures_.clear();
        nextNotePicture_ = 0;
        notePicturesFor_ = stamp;
    }
    // The cache key is the raw pair of names: two fields of 31 bytes, each a length byte followed
    // by up to 30 characters. Comparing bytes spares decoding the note on every redraw.
    std::array<uint8_t, 62> names{};
    const TPayloadBytes& b = Obj.Payload->Bytes;
    std::copy_n(b.begin() + 8, 62, names.begin());
    // Only the used part of each name counts: the bytes after a short name are filler.
    names[0] = uint8_t(std::min<int>(names[0], kNoteNameCapacity));
    names[31] = uint8_t(std::min<int>(names[31], kNoteNameCapacity));
    // A first name of length 5 keeps bytes 1 to 5, and 6 to 30 become 0. Two notes with the same
    // names thus give the same key whatever follows the names. The length was limited above, so
    // the range cannot run backwards.
    std::fill(names.begin() + 1 + names[0], names.begin() + 31, uint8_t(0));
    std::fill(names.begin() + 32 + names[31], names.end(), uint8_t(0));
    for (TNotePicture& n : notePictures_)
        if (n.Names == names) return n.Picture;

    TZEVMapZametka note;
    DecodeZametka(Obj, note);
    TNotePicture entry{names, drawableNotePicture(GetNoteBitmap(note.Library, note.Picture))};
    if (int(notePictures_.size()) < kNotePictureCapacity) {
        notePictures_.push_back(std::move(entry));
        return notePictures_.back().Picture;
    }
    // With the list full, slots are overwritten in a circle, the longest-held picture first,
    // regardless of how recently it was used.
    TNotePicture& slot = notePictures_[nextNotePicture_];
    nextNotePicture_ = (nextNotePicture_ + 1) % notePictures_.size();
    slot = std::move(entry);
    // The reference stays good until the next call, which may overwrite this slot, grow the list
    // or clear it.
    return slot.Picture;
}

// ---- Polylines ---------------------------------------------------------------------------

namespace {

// A solid polyline is stroked only where it can touch the clip (a strip redraw) or,
// without one, the picture: runs of the segments whose box comes within the pen's
// reach of it. A dropped segment lies wholly beyond that reach, and so do the join
// and the cap at its ends, so the pixels inside the clip stay those of the whole
// line; a street across a big town costs what crosses the window. Dashes run on from
// the start of the line and are drawn whole.
void polylineNearClip(TDrawObject& draw, std::span<const QPoint> points) {
    plat::Canvas* canvas = draw.Canvas();
    // Only the clip's box counts: a QRegion made per line would cost an allocation each.
    std::optional<QRect> clip;
    // An explicit clip region wins; without one, an image device gives its own area. Any other
    // device, such as a printer, leaves clip empty and the line is drawn whole.
    if (canvas != nullptr) {
        if (const std::optional<QRegion> region = canvas->ClipRegion())
            clip = region->boundingRect();
        else if (canvas->Device() != nullptr && canvas->Device()->devType() == QInternal::Image &&
                 canvas->Width() > 0 && canvas->Height() > 0)
            clip = QRect(0, 0, canvas->Width(), canvas->Height());
    }
    // The test of clip comes first and also guards the pen access: clip is never set when canvas
    // is null. A line of fewer than three points has at most one segment, so there is little to
    // gain.
    if (!clip || points.size() < 3 || canvas->Pen.Style != plat::psSolid) {
        draw.Polyline(points);
        return;
    }
    const plat::TPen& pen = canvas->Pen;
    // Round caps and joins reach half the width; square caps further, and Qt's mitres
    // (limit 10) up to the limit times the whole width.
    const bool mitred =
        draw.UseGDIPlus ? draw.SquareCaps == 1 : pen.Geometric && pen.Join == plat::TPenJoin::Miter;
    const int64_t width = std::max(pen.Width, 1);
    // For a pen 8 wide, round joins give 8 / 2 + 1 + 2 = 7 pixels and mitred ones 10 * 8 + 2 = 82.
    // The last 2 are a margin for rounding and smoothed edges.
    const int64_t reach = (mitred ? 10 * width : width / 2 + 1) + 2;
    const QRect box = *clip;
    // QRect::right() and bottom() name the last pixel inside, so 1 is added to reach the true
    // edge.
    plat::ForEachRunNear(points, double(box.left() - reach), double(box.top() - reach),
                         double(box.right() + 1 + reach), double(box.bottom() + 1 + reach),
                         [&](std::span<const QPoint> run) { draw.Polyline(run); });
}

} // namespace

void TCartorix::DrawPolylineStyled(const TZEVMapObjectMem& Obj, int Count, tZevLine Style,
                                   std::vector<QPoint>& Points) {
    std::span<const QPoint> points(Points.data(), size_t(Count));
    std::vector<QPoint> changed;
    if (OnPaintPolyLineEvent) {
        // The handler works on a copy and may change the number of points as well; ScreenPoints
        // stays as it was for the vertex markers drawn later.
        changed.assign(Points.begin(), Points.begin() + Count);
        OnPaintPolyLineEvent(Obj, Style, changed);
        points = std::span<const QPoint>(changed);
    }
    if (Style != zevLineRailRoad) {
        polylineNearClip(*drawObject_, points);
        return;
    }
    plat::Canvas* canvas = drawObject_->Canvas();
    if (canvas == nullptr) return;
    // A railway is a solid line in the pen colour with narrower dashes in the brush colour on top.
    // A width of 4 units at a scaleFactor_ of 2 gives d = 8, so 11 and 9 pixels, a rim of one
    // pixel on either side. Without a width, 5 and 3 are used.
    int outer = 5, inner = 3;
    if (Obj.Width > 0.00001f) {
        const int d = roundi(Obj.Width * scaleFactor_);
        outer = d + 3;
        inner = d + 1;
    }
    drawObject_->SquareCaps = Obj.Flags != 0 ? 1 : 0;
    canvas->Pen = penCache_->GetCachedPen(Obj.PenColor, plat::psSolid, float(roundi(outer * ZoomFactor)));
    drawObject_->Polyline(points);
    plat::TPen dashed;
    dashed.Color = Obj.BrushColor;
    dashed.Width = roundi(inner * ZoomFactor);
    dashed.Style = plat::psDash;
    if (!drawObject_->UseGDIPlus) {
        // Flat dash ends: Qt caps every dash, and square caps would close the gaps.
        dashed.Geometric = true;
        dashed.Cap = plat::TPenCap::Flat;
        selectBrush(*canvas, Obj.BrushColor, plat::bsSolid);
    }
    // The dashes go on after the solid line; in the other order it would cover them.
    canvas->Pen = dashed;
    drawObject_->Polyline(points);
}

// Cuts a segment to the window from 0, 0 to Width, Height by moving one outside end at a time onto
// the edge it crosses. Returns false if nothing is left; the ends may then already have been
// changed.
bool TCartorix::ClipScreenLine(int& X1, int& Y1, int& X2, int& Y2, int Width, int Height) {
    auto code = [&](int x, int y) { return PointOutcode(float(x), float(y), 0, 0, float(Width), float(Height)); };
    int c1 = code(X1, Y1), c2 = code(X2, Y2);
    while (c1 != 0 || c2 != 0) {
        // Both ends lie beyond the same edge, so no part of the segment can be inside.
        if ((c1 & c2) != 0) return false;
        // The steps below move point 1 only, so the outside end is put there. The ends may
        // therefore come back in exchanged order.
        if (c1 == 0) {
            std::swap(X1, X2);
            std::swap(Y1, Y2);
            std::swap(c1, c2);
        }
        const double dx = double(X2) - X1, dy = double(Y2) - Y1;
        if ((c1 & 1) != 0) {
            // The division is sound: point 1 is beyond this edge and point 2 is not, so dx cannot
            // be 0. The segment from (-10, 0) to (10, 20) gives Y1 = 0 + 20 * 10 / 20 = 10, and
            // point 1 becomes (0, 10).
            Y1 = roundi(Y1 + dy * (0.0 - X1) / dx);
            X1 = 0;
        } else if ((c1 & 2) != 0) {
            X1 = roundi(X1 + dx * (0.0 - Y1) / dy);
            Y1 = 0;
        } else if ((c1 & 4) != 0) {
            Y1 = roundi(Y1 + dy * (double(Width) - X1) / dx);
            X1 = Width;
        } else {
            X1 = roundi(X1 + dx * (double(Height) - Y1) / dy);
            Y1 = Height;
        }
        // The moved end may still be outside another edge, near a corner for instance, so its code
        // is worked out afresh and the loop goes on.
        c1 = code(X1, Y1);
    }
    return true;
}

void TCartorix::DrawPixelLine(const TZEVMapObjectMem& Obj, plat::Canvas& Canvas, int X1, int Y1, int X2,
                              int Y2) {
    // Clipping comes first because the handler is called once for each pixel, and a segment may
    // reach far beyond the window.
    if (!OnPixelLineEvent || !ClipScreenLine(X1, Y1, X2, Y2, width(), height())) return;
    QPainter* painter = Canvas.ActivePainter();
    if (painter == nullptr) return;
    const TZEVMapObjectMem copy = Obj;
    // Pixels are numbered from 0 within each clipped segment; the count does not run on along the
    // whole line.
    int number = 0;
    plat::LineDDA(X1, Y1, X2, Y2, [&](int x, int y) { OnPixelLineEvent(copy, x, y, number++, ZoomFactor, *painter); });
}

// ---- Ellipses and Bezier curves ------------------------------------------------------------

void TCartorix::EllipseBezierPoints(std::array<TMapPoint, 13>& Points, float X0, float Y0, float X1, float Y1,
                                    float X2, float Y2, float X3, float Y3) {
    // Half of 0.5522847498, the usual factor for a quarter circle drawn as a Bezier curve. That
    // factor applies to the radius, while a and b are whole sides, that is, two radii: a side of
    // 100 puts the control point 27.6 from the middle of the side.
    constexpr double k = 0.2761423749154;
    const float a = Distance(X0, Y0, X1, Y1);
    const float b = Distance(X0, Y0, X3, Y3);
    auto along = [](TMapPoint& p, float x1, float y1, float x2, float y2, float d) {
        PointAlongSegment(p.X, p.Y, x1, y1, x2, y2, d);
    };
    // Points 0, 3, 6 and 9 are the middles of the four sides, where the ellipse touches its frame.
    // They must be set before the control points, which are measured from them.
    along(Points[0], X0, Y0, X3, Y3, b / 2);
    along(Points[3], X0, Y0, X1, Y1, a / 2);
    along(Points[6], X1, Y1, X2, Y2, Distance(X1, Y1, X2, Y2) / 2);
    along(Points[9], X3, Y3, X2, Y2, Distance(X3, Y3, X2, Y2) / 2);
    const float ka = float(k * a), kb = float(k * b);
    // Each control point lies on a side, from its middle towards a corner, so neighbouring curves
    // share a tangent and join smoothly, also when the frame is rotated.
    along(Points[1], Points[0].X, Points[0].Y, X0, Y0, kb);
    along(Points[2], Points[3].X, Points[3].Y, X0, Y0, ka);
    along(Points[4], Points[3].X, Points[3].Y, X1, Y1, ka);
    along(Points[5], Points[6].X, Points[6].Y, X1, Y1, kb);
    along(Points[7], Points[6].X, Points[6].Y, X2, Y2, kb);
    along(Points[8], Points[9].X, Points[9].Y, X2, Y2, ka);
    along(Points[10], Points[9].X, Points[9].Y, X3, Y3, ka);
    along(Points[11], Points[0].X, Points[0].Y, X3, Y3, kb);
    // The last point repeats the first to close the outline: 1 + 4 * 3 = 13 points for four
    // curves.
    Points[12] = Points[0];
}

void TCartorix::DrawEllipse(plat::Canvas& Canvas, float X0, float Y0, float X1, float Y1, float X2, float Y2,
                            float X3, float Y3) {
    (void)Canvas;
    std::array<TMapPoint, 13> points;
    EllipseBezierPoints(points, X0, Y0, X1, Y1, X2, Y2, X3, Y3);
    QPoint screen[13];
    // Rounding to pixels waits until all points are computed in float, so errors do not add up
    // from one point to the next.
    for (size_t i = 0; i < 13; ++i)
        screen[i] = QPoint(roundi(points[i].X), roundi(points[i].Y));
    drawObject_->PolyBezierFill(screen);
}

void TCartorix::FlattenBezier(const TMapPoint* Points, int HighIndex, double Step) {
    // The old result is cleared before the arguments are checked, so bad arguments leave an empty
    // list and not the points of an earlier curve.
    FlattenedPoints.clear();
    if (Points == nullptr || HighIndex < 0 || Step <= 0) return;
    // HighIndex is the last valid index, not the count. Consecutive curves share a point, so the
    // index advances by 3, and 7 points (HighIndex 6) make two curves.
    for (int i = 0; i + 3 <= HighIndex; i += 3) {
        const TMapPoint& p0 = Points[i];
        // Turns the four points into polynomial coefficients once per curve, so each step below
        // needs just ((a * t + b) * t + c) * t + p0.
        const double cx = 3.0 * (double(Points[i + 1].X) - p0.X), cy = 3.0 * (double(Points[i + 1].Y) - p0.Y);
        const double bx = 3.0 * (double(Points[i + 2].X) - Points[i + 1].X) - cx;
        const double by = 3.0 * (double(Points[i + 2].Y) - Points[i + 1].Y) - cy;
        const double ax = double(Points[i + 3].X) - p0.X - cx - bx, ay = double(Points[i + 3].Y) - p0.Y - cy - by;
        for (int s = 0;; ++s) {
            // t is computed from the step number rather than summed up, which keeps rounding
            // errors from growing.
            const double t = s * Step;
            // The curve's end is left out, because it is the start of the next curve or the point
            // added after the loop. The margin below 1 catches a t that rounding leaves just short
            // of it. A Step of 0.25 gives t = 0, 0.25, 0.5 and 0.75, so a single curve ends up as
            // 5 points.
            if (t > 0.999999) break;
            FlattenedPoints.push_back({float(((ax * t + bx) * t + cx) * t + p0.X),
                                       float(((ay * t + by) * t + cy) * t + p0.Y)});
        }
    }
    FlattenedPoints.push_back(Points[HighIndex]);
}

// ---- Vertex markers -------------------------------------------------------------------------

void TCartorix::DrawVertexMarkers(const TZEVMapObjectMem& Obj, plat::Canvas& Canvas, int Count) {
    // Markers belong to editing: they need the option and the polygon or line tool. RenderOverview
    // switches the option off, which keeps them out of the overview.
    if (!Options().ShowPointsObject || (Instrument() != iPolygon && Instrument() != iLine)) return;
    if (Obj.Kind != cPolygon && Obj.Kind != cLine) return;
    const plat::TPen savedPen = Canvas.Pen;
    const plat::TBrush savedBrush = Canvas.Brush;
    Canvas.Pen = plat::TPen{};
    Canvas.Pen.Color = plat::clWhite;
    // XOR with white inverts what lies beneath, so the marker's outline stands out on any
    // background.
    Canvas.Pen.Mode = plat::pmXor;
    Canvas.Brush.Color = plat::clRed;
    Canvas.Brush.Style = plat::bsSolid;
    Canvas.Brush.Bitmap = QImage();
    // Whole-number division: a SizeRect of 7 gives 3, so the square runs from 3 left of the point
    // to 3 right of it.
    const int half = Options().SizeRect / 2;
    for (int i = 0; i < Count && size_t(i) < ScreenPoints.size(); ++i) {
        const QPoint& p = ScreenPoints[size_t(i)];
        Canvas.Rectangle(p.x() - half, p.y() - half, p.x() + half, p.y() + half);
    }
    // Pen and brush are put back, as the XOR mode would otherwise stay on the canvas for whatever
    // is drawn next.
    Canvas.Pen = savedPen;
    Canvas.Brush = savedBrush;
}
