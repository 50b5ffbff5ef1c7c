/*
 * Keeps one QPainter in step with a GDI-like pen, brush and font, and draws figures, text, images
 * and paths through it. Drawing calls reach begin(), which starts or checks the painter lazily and
 * sends it the remembered hints, composition mode and clip once; the setters then compare against
 * those remembered values and skip repeats, so changing these settings directly on the painter
 * puts the two out of step. Pens, brushes and fonts are rebuilt only when the plain data differs
 * from the copy they were made from. Between BeginPath and EndPath the figures go to path_
 * instead; EndPath hands it to finishedPath_, which one stroke or fill call then consumes.
 */
#include "platform/canvas.h"

#include "platform/bitmap.h"
#include "platform/rtl.h"

#include <QPolygonF>

#include <cmath>
#include <cstdlib>
#include <utility>

namespace plat {

namespace {

// Cosmetic dash patterns in pixels (dash, gap, ...).
const QList<qreal>& cosmeticPattern(TPenStyle style) {
    // The lists are static because callers get a reference. Both pattern functions are called only
    // after isDashed, so the default case stands for psDashDotDot alone.
    static const QList<qreal> dash{18, 6}, dot{3, 3}, dashDot{9, 6, 3, 6}, dashDotDot{9, 3, 3, 3, 3, 3};
    switch (style) {
    case psDash:
        return dash;
    case psDot:
        return dot;
    case psDashDot:
        return dashDot;
    default:
        return dashDotDot;
    }
}

// Geometric dash patterns in units of the pen width.
const QList<qreal>& geometricPattern(TPenStyle style) {
    // QPen multiplies these by its width: a psDash pen of width 4 gets dashes of 12 pixels and
    // gaps of 4.
    static const QList<qreal> dash{3, 1}, dot{1, 1}, dashDot{3, 1, 1, 1}, dashDotDot{3, 1, 1, 1, 1, 1};
    switch (style) {
    case psDash:
        return dash;
    case psDot:
        return dot;
    case psDashDot:
        return dashDot;
    default:
        return dashDotDot;
    }
}

// A range test that relies on the four dashed styles staying next to each other in TPenStyle; a
// style inserted between them would count as dashed.
bool isDashed(TPenStyle s) {
    return s >= psDash && s <= psDashDotDot;
}

Qt::PenCapStyle qtCap(TPenCap cap) {
    switch (cap) {
    case TPenCap::Round:
        return Qt::RoundCap;
    case TPenCap::Square:
        return Qt::SquareCap;
    case TPenCap::Flat:
        return Qt::FlatCap;
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer.
    return Qt::RoundCap;
}

Qt::PenJoinStyle qtJoin(TPenJoin join) {
    switch (join) {
    case TPenJoin::Round:
        return Qt::RoundJoin;
    case TPenJoin::Bevel:
        return Qt::BevelJoin;
    case TPenJoin::Miter:
        return Qt::MiterJoin;
    }
    return Qt::RoundJoin;
}

// bsSolid and bsClear fall to the default; GdiBrush deals with both before it asks for a hatch.
Qt::BrushStyle qtHatch(TBrushStyle style) {
    switch (style) {
    case bsHorizontal:
        return Qt::HorPattern;
    case bsVertical:
        return Qt::VerPattern;
    case bsFDiagonal:
        return Qt::FDiagPattern;
    case bsBDiagonal:
        return Qt::BDiagPattern;
    case bsCross:
        return Qt::CrossPattern;
    case bsDiagCross:
        return Qt::DiagCrossPattern;
    default:
        return Qt::NoBrush;
    }
}

// Every open figure closed, as StrokeAndFillPath does before drawing.
QPainterPath closedFigures(const QPainterPath& path) {
    // The figures are copied element by element, which does not carry the fill rule, so that is
    // set first. An open figure (0,0), (10,0), (10,10) comes out with an extra edge back to (0,0),
    // which the pen then strokes as well.
    QPainterPath out;
    out.setFillRule(path.fillRule());
    bool open = false;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            if (open) out.closeSubpath();
            out.moveTo(e.x, e.y);
            open = true;
            break;
        case QPainterPath::LineToElement:
            out.lineTo(e.x, e.y);
            break;
        // Qt stores a cubic as three elements in a row: this one with the first control point,
        // then two data elements with the second control point and the end. Skipping two here and
        // one in the loop header lands on the next real element.
        case QPainterPath::CurveToElement: {
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element end = path.elementAt(i + 2);
            out.cubicTo(e.x, e.y, c2.x, c2.y, end.x, end.y);
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    // No MoveTo follows the last figure, so the loop has not closed it.
    if (open) out.closeSubpath();
    return out;
}

QRect normalised(int x1, int y1, int x2, int y2) {
    return TRect{x1, y1, x2, y2}.toQRect();
}

} // namespace

// "Merge" is OR and "Mask" is AND; the negated pairs use De Morgan's rule. For pmNotMerge with
// source F0 and destination CC, NOT (F0 OR CC) is 03, the same as 0F AND 33. pmCopy, pmBlack,
// pmWhite and pmNop take the default: black and white are made by ApplyGdiPen changing the colour,
// and pmNop makes the pen invisible.
QPainter::CompositionMode CompositionFor(TPenMode mode) {
    switch (mode) {
    case pmNot:
        return QPainter::RasterOp_NotDestination;
    case pmNotCopy:
        return QPainter::RasterOp_NotSource;
    case pmMergePenNot:
        return QPainter::RasterOp_SourceOrNotDestination;
    case pmMaskPenNot:
        return QPainter::RasterOp_SourceAndNotDestination;
    case pmMergeNotPen:
        return QPainter::RasterOp_NotSourceOrDestination;
    case pmMaskNotPen:
        return QPainter::RasterOp_NotSourceAndDestination;
    case pmMerge:
        return QPainter::RasterOp_SourceOrDestination;
    case pmNotMerge:
        return QPainter::RasterOp_NotSourceAndNotDestination;
    case pmMask:
        return QPainter::RasterOp_SourceAndDestination;
    case pmNotMask:
        return QPainter::RasterOp_NotSourceOrNotDestination;
    case pmXor:
        return QPainter::RasterOp_SourceXorDestination;
    case pmNotXor:
        return QPainter::RasterOp_NotSourceXorDestination;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

// Blackness and Whiteness have no mode of their own and take the default; CopyRect paints them as
// plain fills before it would ask here.
QPainter::CompositionMode CompositionFor(TCopyMode mode) {
    switch (mode) {
    case TCopyMode::SrcInvert:
        return QPainter::RasterOp_SourceXorDestination;
    case TCopyMode::SrcAnd:
        return QPainter::RasterOp_SourceAndDestination;
    case TCopyMode::SrcPaint:
        return QPainter::RasterOp_SourceOrDestination;
    case TCopyMode::NotSrcCopy:
        return QPainter::RasterOp_NotSource;
    case TCopyMode::DstInvert:
        return QPainter::RasterOp_NotDestination;
    default:
        return QPainter::CompositionMode_SourceOver;
    }
}

Canvas::Canvas(QPaintDevice* device) : device_(device) {}

// device_ stays null with an external painter, so target() has to ask that painter for its device
// and Pixel returns 0.
Canvas::Canvas(QPainter& external) : external_(&external) {}

// own_ may still be active here, so the device must outlive the canvas unless End or SetDevice was
// called first.
Canvas::~Canvas() {
    End();
}

void Canvas::SetDevice(QPaintDevice* device) {
    // Setting the same device again keeps the running painter and its state. In the other cases
    // the clip, pen position and recorded path carry over to the new device.
    if (device == device_ && external_ == nullptr) return;
    End();
    external_ = nullptr;
    device_ = device;
}

// An external painter is not ended, as its owner began it. Clearing hintsKnown_ makes the next
// begin() send all remembered settings again, which a freshly begun painter needs because it
// starts with Qt's defaults.
void Canvas::End() {
    if (own_.isActive()) own_.end();
    hintsKnown_ = false;
}

bool Canvas::IsActive() const {
    return external_ != nullptr ? external_->isActive() : own_.isActive();
}

// Returns false when there is no target, when the external painter is inactive, or when Qt refuses
// to begin, as it does on a null image. Drawing methods then return without painting.
bool Canvas::begin() {
    QPainter* p = external_;
    if (p == nullptr) {
        if (device_ == nullptr) return false;
        if (!own_.isActive()) {
            if (!own_.begin(device_)) return false;
            hintsKnown_ = false;
        }
        p = &own_;
    } else if (!p->isActive()) {
        return false;
    }
    // Runs once per painter session. From here on the remembered fields describe the painter,
    // which is what lets the setters trust their comparison.
    if (!hintsKnown_) {
        p->setRenderHint(QPainter::Antialiasing, antialias_);
        p->setRenderHint(QPainter::SmoothPixmapTransform, smoothPixmap_);
        p->setRenderHint(QPainter::TextAntialiasing, true);
        p->setCompositionMode(composition_);
        // Qt leaves the gaps of dashes and hatches unpainted in this mode; strokeGaps paints the
        // dash gaps itself where they are wanted.
        p->setBackgroundMode(Qt::TransparentMode);
        hintsKnown_ = true;
        applyClip();
    }
    return true;
}

QPainter* Canvas::ActivePainter() {
    if (!begin()) return nullptr;
    return external_ != nullptr ? external_ : &own_;
}

// ActivePainter comes first because it may begin a painter and send it the old value. Without a
// target the request is dropped, not remembered for later. The two setters below work the same
// way.
void Canvas::SetAntialiasing(bool on) {
    QPainter* p = ActivePainter();
    if (p == nullptr || antialias_ == on) return;
    antialias_ = on;
    p->setRenderHint(QPainter::Antialiasing, on);
}

void Canvas::SetSmoothPixmapTransform(bool on) {
    QPainter* p = ActivePainter();
    if (p == nullptr || smoothPixmap_ == on) return;
    smoothPixmap_ = on;
    p->setRenderHint(QPainter::SmoothPixmapTransform, on);
}

void Canvas::SetComposition(QPainter::CompositionMode mode) {
    QPainter* p = ActivePainter();
    if (p == nullptr || composition_ == mode) return;
    composition_ = mode;
    p->setCompositionMode(mode);
}

namespace {

// A widget measures itself in its drawing pixels, an image in device pixels.
QSize drawingSize(const QPaintDevice* device) {
    // A default QSize is -1 x -1, so Width and Height return -1 when there is no target.
    if (device == nullptr) return {};
    // The device type check is what makes the cast to QImage valid.
    if (device->devType() == QInternal::Image) return LogicalSize(*static_cast<const QImage*>(device));
    return {device->width(), device->height()};
}

} // namespace

QImage MakeImage(int width, int height, qreal ratio, QImage::Format format) {
    // Written as a negation so that NaN also becomes 1, along with zero and negative ratios. A
    // negative width or height counts as 0 and gives a null image.
    if (!(ratio > 0)) ratio = 1;
    QImage image(int(std::ceil(std::max(width, 0) * ratio)), int(std::ceil(std::max(height, 0) * ratio)),
                 format);
    image.setDevicePixelRatio(ratio);
    return image;
}

// Undoes MakeImage: 101 pixels at ratio 1.5 need 151.5, so 152 device pixels, and 152 / 1.5 =
// 101.33 goes back to 101. The 1e-9 keeps a quotient that rounding left just below a whole number
// from losing a pixel.
QSize LogicalSize(const QImage& image) {
    const qreal ratio = image.devicePixelRatio();
    if (ratio == 1) return image.size();
    // MakeImage rounds up, so the drawing size is the whole part.
    return {int(std::floor(image.width() / ratio + 1e-9)), int(std::floor(image.height() / ratio + 1e-9))};
}

// At most one of device_ and external_ is set: each constructor fills one, and SetDevice clears
// the external painter.
const QPaintDevice* Canvas::target() const {
    if (device_ != nullptr) return device_;
    return external_ != nullptr ? external_->device() : nullptr;
}

int Canvas::Width() const {
    return drawingSize(target()).width();
}

int Canvas::Height() const {
    return drawingSize(target()).height();
}

void Canvas::ApplyGdiPen() {
    QPainter* p = ActivePainter();
    if (p == nullptr) return;
    if (!penVisible()) {
        p->setPen(Qt::NoPen);
        return;
    }
    const qreal ratio = pixelRatio();
    // The ratio belongs to the key because the hairline's width depends on it: the same Pen needs
    // another QPen on a target with another ratio.
    if (!penValid_ || !(Pen == pennedFor_) || ratio != pennedRatio_) {
        // pmBlack and pmWhite ignore the pen's colour. CompositionFor gives them plain painting,
        // so the substitute colour has to be chosen here.
        const QColor color = Pen.Mode == pmBlack   ? QColor(Qt::black)
                             : Pen.Mode == pmWhite ? QColor(Qt::white)
                                                   : toQColor(Pen.Color);
        if (Pen.Geometric) {
            qpen_ = QPen(color, std::max(1, Pen.Width));
            qpen_.setCapStyle(qtCap(Pen.Cap));
            qpen_.setJoinStyle(qtJoin(Pen.Join));
            if (isDashed(Pen.Style)) qpen_.setDashPattern(geometricPattern(Pen.Style));
        } else if (Pen.Width <= 1) {
            qpen_ = hairline(color, ratio);
            // Cosmetic dashes count in pen widths, so they keep their length in drawing pixels.
            if (isDashed(Pen.Style)) qpen_.setDashPattern(cosmeticPattern(Pen.Style));
        } else {
            // A wide cosmetic-style pen draws solid whatever its dash style.
            qpen_ = QPen(color, Pen.Width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        }
        pennedFor_ = Pen;
        pennedRatio_ = ratio;
        penValid_ = true;
    }
    // Set on each call, even when qpen_ was not rebuilt, because text, dash gaps and fills put
    // other pens on the same painter.
    p->setPen(qpen_);
}

qreal Canvas::pixelRatio() const {
    const QPaintDevice* d = target();
    return d != nullptr ? d->devicePixelRatio() : 1.0;
}

QPen Canvas::hairline(const QColor& color, qreal ratio) {
    // One drawing pixel wide: a cosmetic pen of ratio device pixels (0 is one device pixel).
    QPen pen(color, ratio > 1 ? ratio : 0);
    // Cosmetic keeps the line width independent of the painter's transform. The flat cap leaves
    // out the end pixel, so joined LineTo calls paint a shared corner once, which matters in modes
    // such as pmXor where painting twice would undo it.
    pen.setCosmetic(true);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// The result is solid whatever Pen.Style says; strokeGaps depends on that to cover the whole line.
QPen Canvas::GdiPenWithColor(const QColor& color, int width) const {
    if (width <= 1) return hairline(color, pixelRatio());
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// The returned reference points into a table of eight entries and holds its colour only until that
// slot is reused, so set it on a painter at once instead of keeping it. Colours are matched with
// their alpha.
const QPen& Canvas::TextPen(const QColor& color) {
    const QRgb rgba = color.rgba();
    for (int i = 0; i < textPenCount_; ++i)
        if (textPens_[size_t(i)].Rgba == rgba) return textPens_[size_t(i)].Pen;
    int slot = textPenCount_;
    if (textPenCount_ < int(textPens_.size())) {
        ++textPenCount_;
    } else {
        // The table is full, so slots are reused in the order they were filled: the ninth colour
        // replaces slot 0, the tenth slot 1.
        slot = nextTextPen_;
        nextTextPen_ = (nextTextPen_ + 1) % int(textPens_.size());
    }
    textPens_[size_t(slot)] = TextPenEntry{rgba, QPen(color)};
    return textPens_[size_t(slot)].Pen;
}

void Canvas::DrawGlyphs(QPainter& painter, const RealFont& font, QPointF origin, const QString& text) {
    // Glyph runs place underlines and strike-outs apart from drawText: such rare fonts draw as text.
    if (font.font().underline() || font.font().strikeOut()) {
        painter.setFont(font.font());
        painter.drawText(origin, text);
        return;
    }
    for (const QGlyphRun& run : font.glyphRuns(text))
        painter.drawGlyphRun(origin, run);
}

const QBrush& Canvas::GdiBrush() {
    // Brushes compare their bitmaps by cacheKey, not by pixels. The copy in brushedFor_ shares the
    // image and its key, so reassigning or writing to Brush.Bitmap gives a new key and a rebuild.
    if (!brushValid_ || !(Brush == brushedFor_)) {
        if (!Brush.Bitmap.isNull())
            qbrush_ = QBrush(Brush.Bitmap);
        else if (Brush.Style == bsSolid)
            qbrush_ = QBrush(toQColor(Brush.Color));
        else if (Brush.Style == bsClear)
            qbrush_ = QBrush(Qt::NoBrush);
        else
            qbrush_ = QBrush(toQColor(Brush.Color), qtHatch(Brush.Style));
        brushedFor_ = Brush;
        brushValid_ = true;
    }
    return qbrush_;
}

void Canvas::ApplyGdiBrush() {
    QPainter* p = ActivePainter();
    if (p != nullptr) p->setBrush(GdiBrush());
}

// The pen's mode governs the whole figure, its fill included. FillRect, FrameRect and TextOut do
// not come here and paint plainly whatever Pen.Mode is.
void Canvas::prepareShape() {
    SetAntialiasing(false);
    SetComposition(CompositionFor(Pen.Mode));
}

// In opaque background mode (a solid brush) the gaps of a 1-pixel dashed pen are
// painted in the brush colour: draw the line solid in that colour first.
void Canvas::strokeGaps(const std::function<void()>& draw) {
    // Leaves the gap pen and no brush on the painter, so callers must apply the real pen
    // afterwards. It does nothing for wide or geometric pens, nor for clear, hatched or bitmap
    // brushes.
    QPainter* p = ActivePainter();
    const bool gaps = penVisible() && !Pen.Geometric && Pen.Width <= 1 && isDashed(Pen.Style) &&
                      Brush.Style == bsSolid && Brush.Bitmap.isNull();
    if (!gaps) return;
    p->setPen(GdiPenWithColor(toQColor(Brush.Color), 1));
    p->setBrush(Qt::NoBrush);
    draw();
}

void Canvas::FillRect(const TRect& rect) {
    if (!begin()) return;
    QPainter* p = ActivePainter();
    SetAntialiasing(false);
    SetComposition(QPainter::CompositionMode_SourceOver);
    p->fillRect(rect.toQRect(), GdiBrush());
}

void Canvas::FrameRect(const TRect& rect) {
    if (!begin() || rect.IsEmpty()) return;
    QPainter* p = ActivePainter();
    SetAntialiasing(false);
    SetComposition(QPainter::CompositionMode_SourceOver);
    const QRect r = rect.toQRect();
    // Only the brush's colour counts here, not its style or bitmap. The four strips lie inside the
    // rectangle: with top 0 and height 5 the bottom strip is row 4.
    const QBrush b(toQColor(Brush.Color));
    p->fillRect(QRect(r.left(), r.top(), r.width(), 1), b);
    p->fillRect(QRect(r.left(), r.top() + r.height() - 1, r.width(), 1), b);
    p->fillRect(QRect(r.left(), r.top(), 1, r.height()), b);
    p->fillRect(QRect(r.left() + r.width() - 1, r.top(), 1, r.height()), b);
}

void Canvas::Rectangle(int x1, int y1, int x2, int y2) {
    const QRect r = normalised(x1, y1, x2, y2);
    if (inPath_) {
        path_.addRect(r);
        return;
    }
    if (r.width() <= 0 || r.height() <= 0 || !begin()) return;
    QPainter* p = ActivePainter();
    prepareShape();
    // Without a pen GDI fills one pixel less on the right and bottom.
    const QRect inner(r.left(), r.top(), r.width() - 1, r.height() - 1);
    // For Rectangle(0, 0, 10, 10) inner is 9 x 9: fillRect covers columns 0 to 8, while the
    // outline drawn by drawRect runs one pixel further, to column 9, the last one inside the
    // rectangle.
    if (!penVisible()) {
        p->fillRect(inner, GdiBrush());
        return;
    }
    // Three layers in a fixed order: the fill, then the solid line in the brush colour, then the
    // dashes over it. Drawing fill and pen in one call would leave no place for the middle layer.
    p->setPen(Qt::NoPen);
    p->setBrush(GdiBrush());
    p->drawRect(inner);
    strokeGaps([&] { p->drawRect(inner); });
    ApplyGdiPen();
    p->setBrush(Qt::NoBrush);
    p->drawRect(inner);
}

void Canvas::Ellipse(int x1, int y1, int x2, int y2) {
    const QRect r = normalised(x1, y1, x2, y2);
    if (inPath_) {
        path_.addEllipse(r);
        return;
    }
    if (r.width() <= 0 || r.height() <= 0 || !begin()) return;
    QPainter* p = ActivePainter();
    prepareShape();
    // One less each way, as in Rectangle, so that the outline ends on the last pixel inside the
    // bounds.
    const QRect inner(r.left(), r.top(), r.width() - 1, r.height() - 1);
    ApplyGdiBrush();
    ApplyGdiPen();
    p->drawEllipse(inner);
}

// The corner sizes are the full width and height of the corner ellipse, while Qt takes radii,
// hence the halves: a cornerWidth of 7 becomes 3.5.
void Canvas::RoundRect(int x1, int y1, int x2, int y2, int cornerWidth, int cornerHeight) {
    const QRect r = normalised(x1, y1, x2, y2);
    if (inPath_) {
        path_.addRoundedRect(r, cornerWidth / 2.0, cornerHeight / 2.0);
        return;
    }
    if (r.width() <= 0 || r.height() <= 0 || !begin()) return;
    QPainter* p = ActivePainter();
    prepareShape();
    ApplyGdiBrush();
    ApplyGdiPen();
    p->drawRoundedRect(QRectF(r.left(), r.top(), r.width() - 1, r.height() - 1), cornerWidth / 2.0,
                       cornerHeight / 2.0);
}

void Canvas::Polygon(std::span<const QPoint> points) {
    if (points.size() < 2) return;
    const int n = static_cast<int>(points.size());
    if (inPath_) {
        path_.moveTo(points[0]);
        for (int i = 1; i < n; ++i)
            path_.lineTo(points[i]);
        path_.closeSubpath();
        return;
    }
    if (!begin()) return;
    QPainter* p = ActivePainter();
    prepareShape();
    const Qt::FillRule rule = FillMode == TFillMode::Winding ? Qt::WindingFill : Qt::OddEvenFill;
    // The same test as in strokeGaps, and the two must change together. It decides whether the
    // fill needs a call of its own; otherwise the single drawPolygon at the end both fills and
    // outlines.
    const bool gaps = penVisible() && !Pen.Geometric && Pen.Width <= 1 && isDashed(Pen.Style) &&
                      Brush.Style == bsSolid && Brush.Bitmap.isNull();
    if (gaps) {
        p->setPen(Qt::NoPen);
        p->setBrush(GdiBrush());
        p->drawPolygon(points.data(), n, rule);
        strokeGaps([&] { p->drawPolygon(points.data(), n, rule); });
        ApplyGdiPen();
        p->setBrush(Qt::NoBrush);
    } else {
        ApplyGdiBrush();
        ApplyGdiPen();
    }
    p->drawPolygon(points.data(), n, rule);
}

void Canvas::Polyline(std::span<const QPoint> points) {
    if (points.size() < 2) return;
    const int n = static_cast<int>(points.size());
    if (inPath_) {
        // The points form a new figure that stays open. The position used by LineTo is neither
        // read nor moved here or in PolyBezier.
        path_.moveTo(points[0]);
        for (int i = 1; i < n; ++i)
            path_.lineTo(points[i]);
        return;
    }
    if (!penVisible() || !begin()) return;
    QPainter* p = ActivePainter();
    prepareShape();
    strokeGaps([&] { p->drawPolyline(points.data(), n); });
    ApplyGdiPen();
    p->drawPolyline(points.data(), n);
}

void Canvas::PolyBezier(std::span<const QPoint> points) {
    // A start point and three points for each curve: 7 points give two curves, taken at i = 1 and
    // i = 4.
    if (points.size() < 4 || (points.size() - 1) % 3 != 0) return;
    QPainterPath bez(points[0]);
    for (size_t i = 1; i + 2 < points.size(); i += 3)
        bez.cubicTo(points[i], points[i + 1], points[i + 2]);
    if (inPath_) {
        path_.addPath(bez);
        return;
    }
    if (!penVisible() || !begin()) return;
    QPainter* p = ActivePainter();
    prepareShape();
    strokeGaps([&] { p->drawPath(bez); });
    ApplyGdiPen();
    // drawPath would fill the curve with whatever brush is on the painter, and strokeGaps clears
    // it only when there are gaps to paint.
    p->setBrush(Qt::NoBrush);
    p->drawPath(bez);
}

void Canvas::MoveTo(int x, int y) {
    penPos_ = QPoint(x, y);
    if (inPath_) path_.moveTo(penPos_);
}

void Canvas::LineTo(int x, int y) {
    // The position moves even when nothing is drawn, so a hidden pen or missing target does not
    // shift the lines that follow.
    const QPoint from = penPos_;
    penPos_ = QPoint(x, y);
    if (inPath_) {
        // A path begun without a MoveTo starts at the current position: MoveTo(5, 5), BeginPath,
        // LineTo(9, 5) records a line from (5, 5). Qt alone would start it at (0, 0).
        if (path_.elementCount() == 0) path_.moveTo(from);
        path_.lineTo(penPos_);
        return;
    }
    if (!penVisible() || !begin()) return;
    QPainter* p = ActivePainter();
    prepareShape();
    strokeGaps([&] { p->drawLine(from, penPos_); });
    ApplyGdiPen();
    p->drawLine(from, penPos_);
}

FontRef Canvas::RealizedFont() {
    // The whole Font is compared, so a new colour or escapement also asks GdiFont again, with the
    // same arguments.
    if (!font_ || !(Font == fontFor_)) {
        font_ = GdiFont(Font.Name, Font.Height, Font.Style);
        fontFor_ = Font;
    }
    return font_;
}

QSize Canvas::TextExtent(const QString& text) {
    const FontRef f = RealizedFont();
    // The fraction of the advance is cut off, so 31.8 becomes 31. Escapement is left out: this is
    // the size of the unturned text.
    return QSize(static_cast<int>(f->advance(text)), f->cellHeight());
}

void Canvas::TextOut(int x, int y, const QString& text) {
    if (text.isEmpty()) return;
    const FontRef f = RealizedFont();
    // Local (0, 0) is the cell's top-left corner, and turning after the move keeps that corner at
    // (x, y). Qt turns clockwise on a y-down surface, so the sign is flipped: an Escapement of 900
    // becomes -90 degrees and the text reads upwards.
    QTransform frame = QTransform::fromTranslate(x, y);
    if (Font.Escapement != 0) frame.rotate(-(Font.Escapement / 10.0)); // in double: -INT_MIN overflows
    if (inPath_) {
        QPainterPath glyphs;
        glyphs.addText(QPointF(0, f->cellAscent()), f->font(), text);
        path_.addPath(frame.map(glyphs));
        return;
    }
    if (!begin()) return;
    QPainter* p = ActivePainter();
    SetAntialiasing(false);
    SetComposition(QPainter::CompositionMode_SourceOver);
    // The painter is shared and may already carry a transform. The frame is combined with it and
    // the old one put back at the end, or later drawing would be moved and turned too.
    const QTransform base = p->worldTransform();
    p->setWorldTransform(frame, true);
    if (Brush.Style == bsSolid && Brush.Bitmap.isNull())
        p->fillRect(QRectF(0, 0, f->advance(text), f->cellHeight()), toQColor(Brush.Color));
    p->setPen(TextPen(toQColor(Font.Color)));
    DrawGlyphs(*p, *f, QPointF(0, f->cellAscent()), text);
    p->setWorldTransform(base);
}

void Canvas::Draw(int x, int y, const Bitmap& bitmap) {
    if (bitmap.Empty() || !begin()) return;
    StretchDraw(Rect(x, y, x + bitmap.Width(), y + bitmap.Height()), bitmap);
}

void Canvas::StretchDraw(const TRect& rect, const Bitmap& bitmap) {
    if (bitmap.Empty() || rect.Width() == 0 || rect.Height() == 0 || !begin()) return;
    QPainter* p = ActivePainter();
    SetAntialiasing(false);
    SetSmoothPixmapTransform(false);
    const QImage& image = bitmap.Transparent ? bitmap.Keyed() : bitmap.Image();
    // A transparent bitmap ignores CopyMode, since its mask works through alpha blending, which
    // the raster operations do not do.
    SetComposition(bitmap.Transparent ? QPainter::CompositionMode_SourceOver : CompositionFor(CopyMode));
    const QTransform base = p->worldTransform();
    // A reversed rectangle mirrors the picture, as StretchBlt does.
    QTransform mirror = QTransform::fromTranslate(rect.Left, rect.Top);
    // With Left 30 and width -20, the local x from 0 to 20 lands on 30 down to 10. The target
    // rectangle below can therefore use absolute sizes.
    mirror.scale(rect.Width() < 0 ? -1 : 1, rect.Height() < 0 ? -1 : 1);
    p->setWorldTransform(mirror, true);
    p->drawImage(QRectF(0, 0, std::abs(rect.Width()), std::abs(rect.Height())), image,
                 QRectF(0, 0, image.width(), image.height()));
    p->setWorldTransform(base);
}

void Canvas::CopyRect(const TRect& dest, const QImage& source, const TRect& sourceRect) {
    if (!begin() || dest.IsEmpty()) return;
    QPainter* p = ActivePainter();
    SetAntialiasing(false);
    SetSmoothPixmapTransform(false);
    // These two modes and DstInvert never read the source, so they are done as fills.
    if (CopyMode == TCopyMode::Blackness || CopyMode == TCopyMode::Whiteness) {
        SetComposition(QPainter::CompositionMode_SourceOver);
        p->fillRect(dest.toQRect(), CopyMode == TCopyMode::Blackness ? Qt::black : Qt::white);
        return;
    }
    SetComposition(CompositionFor(CopyMode));
    // The mode set above inverts the destination and ignores the source colour; white only marks
    // which pixels are touched.
    if (CopyMode == TCopyMode::DstInvert) {
        p->fillRect(dest.toQRect(), Qt::white);
        return;
    }
    p->drawImage(dest.toQRect(), source, sourceRect.toQRect());
}

// Works only on a canvas whose device is a QImage. Other targets and positions outside the image
// give 0, which a fully transparent black pixel gives as well.
QRgb Canvas::Pixel(int x, int y) {
    auto* image = dynamic_cast<QImage*>(device_);
    if (image == nullptr) return 0;
    const qreal ratio = image->devicePixelRatio();
    // At ratio 1.5 drawing pixel (3, 1) is at 4.5 and 1.5, so device pixel (4, 1) is read.
    const int dx = int(std::floor(x * ratio)), dy = int(std::floor(y * ratio));
    if (x < 0 || y < 0 || !image->valid(dx, dy)) return 0;
    return image->pixel(dx, dy);
}

void Canvas::applyClip() {
    // The painters are looked at directly because ActivePainter would begin one, and begin()
    // itself calls this. While own_ is idle the region just waits in clip_. With no region set,
    // clipping is switched off, including a clip set earlier on an external painter.
    QPainter* p = external_ != nullptr ? external_ : (own_.isActive() ? &own_ : nullptr);
    if (p == nullptr) return;
    if (clip_)
        p->setClipRegion(*clip_);
    else
        p->setClipping(false);
}

void Canvas::SetClipRect(const TRect& rect) {
    SetClipRegion(QRegion(rect.toQRect()));
}

void Canvas::SetClipRegion(const QRegion& region) {
    clip_ = region;
    applyClip();
}

void Canvas::RemoveClip() {
    clip_.reset();
    applyClip();
}

// A second BeginPath drops what was recorded so far. A finished path not yet drawn survives until
// EndPath replaces it.
void Canvas::BeginPath() {
    inPath_ = true;
    path_ = QPainterPath();
}

void Canvas::EndPath() {
    if (!inPath_) return;
    inPath_ = false;
    finishedPath_ = std::exchange(path_, QPainterPath());
}

void Canvas::AbortPath() {
    inPath_ = false;
    path_ = QPainterPath();
    finishedPath_ = QPainterPath();
}

void Canvas::CloseFigure() {
    if (inPath_) path_.closeSubpath();
}

void Canvas::StrokePath() {
    // The path is taken before the checks, so it is used up even if nothing gets drawn. This holds
    // for the two fill calls below too; drawing a figure again means recording it again.
    QPainterPath done = std::exchange(finishedPath_, QPainterPath());
    if (done.isEmpty() || !penVisible() || !begin()) return;
    QPainter* p = ActivePainter();
    prepareShape();
    ApplyGdiPen();
    p->setBrush(Qt::NoBrush);
    p->drawPath(done);
}

void Canvas::FillPath() {
    QPainterPath done = std::exchange(finishedPath_, QPainterPath());
    if (done.isEmpty() || !begin()) return;
    QPainter* p = ActivePainter();
    prepareShape();
    // FillMode is read now, not while recording, so its value at the time of this call decides.
    done.setFillRule(FillMode == TFillMode::Winding ? Qt::WindingFill : Qt::OddEvenFill);
    p->fillPath(done, GdiBrush());
}

void Canvas::StrokeAndFillPath() {
    QPainterPath done = std::exchange(finishedPath_, QPainterPath());
    if (done.isEmpty() || !begin()) return;
    QPainter* p = ActivePainter();
    prepareShape();
    done.setFillRule(FillMode == TFillMode::Winding ? Qt::WindingFill : Qt::OddEvenFill);
    // The fill rule must be set before this, because closedFigures copies it from its argument.
    const QPainterPath closed = closedFigures(done);
    // Filling comes first so that the inner half of a wide outline stays on top of the fill.
    p->fillPath(closed, GdiBrush());
    if (!penVisible()) return;
    ApplyGdiPen();
    p->setBrush(Qt::NoBrush);
    p->drawPath(closed);
}

// Bresenham's line with dy kept negative, so one error term serves all directions. From (0,0) to
// (3,1), err starts at 2 and the visits are (0,0), (1,0) and (2,1). Equal end points visit
// nothing. The coordinate differences, and twice the error term, must fit in an int.
void LineDDA(int x1, int y1, int x2, int y2, const std::function<void(int x, int y)>& visit) {
    const int dx = std::abs(x2 - x1);
    const int dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1;
    const int sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    int x = x1;
    int y = y1;
    while (x != x2 || y != y2) {
        visit(x, y);
        // Both tests use this one value, taken before err changes; when both pass, the step is
        // diagonal.
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
}

} // namespace plat
