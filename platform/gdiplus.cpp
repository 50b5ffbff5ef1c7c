/*
 * Offers GDI+ style pens, brushes, text and drawing calls on top of QPainter. Each drawing call
 * gets the canvas's active painter through begin, which also sets composition and smoothing,
 * applies the world transform for the length of that call, and draws. Without an active painter
 * the call does nothing. Integer points and rectangles are moved by the current pixel offset on
 * the way, while ready-made paths are drawn where they are. Text is placed by the same padding and
 * baseline whether it is drawn or turned into a path.
 */
#include "platform/gdiplus.h"

#include "platform/banded_stroke.h"

#include <cmath>

namespace plat::gdiplus {

namespace {

// Lengths count in pen widths, dash and gap in turn: {3, 1} at a width of 4 gives dashes of 12 and
// gaps of 4. The default case serves dash-dot-dot, as SetPen asks only for styles from dash to
// dash-dot-dot.
const QList<qreal>& exactPattern(DashStyle dash) {
    static const QList<qreal> d{3, 1}, o{1, 1}, dd{3, 1, 1, 1}, ddd{3, 1, 1, 1, 1, 1};
    switch (dash) {
    case DashStyleDash:
        return d;
    case DashStyleDot:
        return o;
    case DashStyleDashDot:
        return dd;
    default:
        return ddd;
    }
}

// Round caps add half a width at both ends of every dash: one width less per
// dash and one more per gap keeps the GDI+ period and coverage.
const QList<qreal>& roundCapPattern(DashStyle dash) {
    // The dash {2, 2} grows by half a width at each end to cover 3 and leave 1, the same period of
    // 4 as {3, 1}. A dot has length 0 and consists of its two caps alone.
    static const QList<qreal> d{2, 2}, o{0, 2}, dd{2, 2, 0, 2}, ddd{2, 2, 0, 2, 0, 2};
    switch (dash) {
    case DashStyleDash:
        return d;
    case DashStyleDot:
        return o;
    case DashStyleDashDot:
        return dd;
    default:
        return ddd;
    }
}

Qt::PenCapStyle qtCap(LineCap cap) {
    switch (cap) {
    case LineCap::Flat:
        return Qt::FlatCap;
    case LineCap::Square:
        return Qt::SquareCap;
    case LineCap::Round:
        return Qt::RoundCap;
    }
    // Reached only by a value outside the enumeration.
    return Qt::FlatCap;
}

// Returns a copy in which the pixels of the key colour are fully transparent. The format is the
// one without premultiplied alpha, so the colour channels compare as they are, and the source
// image is left unchanged because scanLine detaches the copy.
QImage keyed(const QImage& image, TColor key) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    const TColor rgb = ColorToRGB(key);
    // The mask drops the alpha byte here and in the comparison below, so a pixel matches by colour
    // whatever its alpha.
    const QRgb k = qRgb(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb)) & 0xFFFFFF;
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & 0xFFFFFF) == k) line[x] = 0;
    }
    return out;
}

} // namespace

// Alpha outside 0 to 255 is clamped, so 300 becomes opaque and -5 fully transparent.
QColor ARGB(int alpha, TColor color) {
    const TColor c = ColorToRGB(color);
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c), std::clamp(alpha, 0, 255));
}

namespace {

Qt::BrushStyle qtHatch(HatchStyle style) {
    // The order has to follow the values of HatchStyle, as the style is the index. A value outside
    // 0 to 5 takes the nearest end of the table.
    static constexpr Qt::BrushStyle kStyles[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                                 Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
    return kStyles[std::clamp<int>(style, 0, 5)];
}

// A plain (colour and pattern) brush changed in place; textures are replaced.
void setPlainBrush(QBrush& brush, const QColor& color, Qt::BrushStyle style) {
    // A texture, a gradient or a transform must not carry over into a plain brush, so a brush with
    // one of them is replaced whole. Other brushes keep their data, which saves an allocation when
    // they are not shared.
    if (brush.style() == Qt::TexturePattern || brush.style() == Qt::NoBrush || brush.gradient() != nullptr ||
        !brush.transform().isIdentity()) {
        brush = QBrush(color, style);
        return;
    }
    brush.setStyle(style);
    brush.setColor(color);
}

} // namespace

// Resets each property it handles, so a pen can be reused for another style without traces of the
// last one. The solid style has to come first and the dash pattern last, because setDashPattern
// switches the pen to a custom dash style.
void SetPen(QPen& pen, const QColor& color, double width, DashStyle dash, LineCap lineCap, LineCap dashCap,
            LineJoin join) {
    pen.setStyle(Qt::SolidLine); // drops any dash pattern and offset
    // In Qt a width of 0 is a cosmetic pen, one pixel wide at any transform; negative widths are
    // treated the same way.
    pen.setWidthF(width <= 0 ? 0.0 : width);
    // QPen::setColor always makes a new brush; the pen's own one is recoloured
    // instead once it is no longer shared with the pen.
    QBrush fill = pen.brush();
    // Both pen and fill hold the brush at this point. The pen lets go of it so that recolouring
    // fill need not copy the data.
    pen.setBrush(Qt::NoBrush);
    setPlainBrush(fill, color, Qt::SolidPattern);
    pen.setBrush(fill);
    pen.setCapStyle(qtCap(lineCap));
    pen.setJoinStyle(join == LineJoin::Round   ? Qt::RoundJoin
                     : join == LineJoin::Bevel ? Qt::BevelJoin
                                               : Qt::MiterJoin);
    pen.setMiterLimit(10);
    // For a dashed line the dash cap replaces the line cap set above, since a QPen has a single
    // cap style for dashes and line ends.
    if (dash >= DashStyleDash && dash <= DashStyleDashDotDot) {
        // Under one pixel Qt draws dashes pixel by pixel without caps.
        if (dashCap == LineCap::Round && width > 1) {
            pen.setCapStyle(Qt::RoundCap);
            pen.setDashPattern(roundCapPattern(dash));
        } else {
            pen.setCapStyle(Qt::FlatCap);
            pen.setDashPattern(exactPattern(dash));
        }
    }
}

void SetSolidFill(QBrush& brush, const QColor& color) {
    setPlainBrush(brush, color, Qt::SolidPattern);
}

void SetHatchBrush(QBrush& brush, HatchStyle style, const QColor& fore) {
    setPlainBrush(brush, fore, qtHatch(style));
}

// Leaves the settings to SetPen, so a new pen and a reused one come out the same.
QPen CreatePen(const QColor& color, double width, DashStyle dash, LineCap lineCap, LineCap dashCap,
               LineJoin join) {
    QPen pen(color, width <= 0 ? 0.0 : width);
    SetPen(pen, color, width, dash, lineCap, dashCap, join);
    return pen;
}

QBrush CreateSolidFill(const QColor& color) {
    return QBrush(color);
}

QBrush CreateHatchBrush(HatchStyle style, const QColor& fore) {
    return QBrush(fore, qtHatch(style));
}

QBrush CreateTexture(const QImage& image) {
    return QBrush(image);
}

// The metrics are looked up by the resolved family, so resolved_ must be declared before metrics_
// in the class: members are initialised in the order of declaration. The name is kept as
// requested.
FontFamily::FontFamily(const QString& name)
    : name_(name), resolved_(ResolveFontFace(name)), metrics_(&FaceMetricsOf(resolved_)) {}

// GdiPlusFont raises sizes below 1 to 1, while size keeps the value given, so layout still follows
// the requested em.
Font CreateFont(const FontFamily& family, double emPx, TFontStyles style) {
    return Font{family, emPx, style, GdiPlusFont(family.Name(), emPx, style)};
}

// Adds a sixth of an em on both sides of the advance: at size 12 a text 30 wide measures 34.
// DrawString starts its glyphs after the same left pad. An empty text still has its padding and
// line height.
QRectF MeasureString(const QString& text, const Font& font, QPointF origin) {
    const double pad = font.size / 6.0;
    const double height = font.size * font.family.LineSpacing() / font.family.EmHeight();
    return QRectF(origin.x(), origin.y(), font.real->advance(text) + 2 * pad, height);
}

// The pad and baseline are those of DrawString, so an outline made from this path lies over the
// text drawn at the same origin.
QPainterPath StringPath(const QString& text, const Font& font, QPointF origin) {
    QPainterPath path;
    const double baseline = origin.y() + font.size * font.family.CellAscent() / font.family.EmHeight();
    path.addText(QPointF(origin.x() + font.size / 6.0, baseline), font.real->font(), text);
    return path;
}

Graphics::Graphics(Canvas& canvas) : canvas_(&canvas) {}

// The new step is multiplied in from the left, so it acts on points before the earlier steps, here
// and in the rotation. After a translation by (10, 0) and a rotation by 90 degrees the point (1,
// 0) turns to (0, 1) and then moves to (10, 1).
void Graphics::TranslateWorldTransform(double dx, double dy) {
    world_ = QTransform::fromTranslate(dx, dy) * world_;
}

void Graphics::RotateWorldTransform(double degrees) {
    QTransform r;
    r.rotate(degrees);
    world_ = r * world_;
}

void Graphics::ResetWorldTransform() {
    world_.reset();
}

// Sets composition and antialiasing at each call, because the painter belongs to the canvas and
// may have been left in another state. Only shapes follow the smoothing mode; text and images get
// antialiasing regardless. Callers have to test for null.
QPainter* Graphics::begin(bool shape) {
    QPainter* p = canvas_->ActivePainter();
    if (p == nullptr) return nullptr;
    canvas_->SetComposition(QPainter::CompositionMode_SourceOver);
    canvas_->SetAntialiasing(shape ? SmoothsShapes(smoothing_) : true);
    return p;
}

// The result points into scratch_, which is reused to spare an allocation per call, so it holds
// only until the next call.
const QPointF* Graphics::shifted(std::span<const QPoint> points) {
    scratch_.resize(points.size());
    const double d = PixelOffset();
    for (size_t i = 0; i < points.size(); ++i)
        scratch_[i] = QPointF(points[i].x() + d, points[i].y() + d);
    return scratch_.data();
}

namespace {

// Applies the surface's world transform for one call and restores the painter after;
// an identity leaves the painter alone (a new transform costs the engine a state change).
class WorldScope {
public:
    // The second argument combines world with the painter's present transform instead of replacing
    // it: points go through world first and then through what the canvas had set.
    WorldScope(QPainter* p, const QTransform& world) : p_(world.isIdentity() ? nullptr : p) {
        if (p_ == nullptr) return;
        base_ = p_->worldTransform();
        p_->setWorldTransform(world, true);
    }
    ~WorldScope() {
        if (p_ != nullptr) p_->setWorldTransform(base_);
    }
    // A copy would restore the painter a second time, perhaps after someone else has changed its
    // transform.
    WorldScope(const WorldScope&) = delete;
    WorldScope& operator=(const WorldScope&) = delete;

private:
    QPainter* p_;
    QTransform base_;
};

} // namespace

void Graphics::FillPolygon(const QBrush& brush, std::span<const QPoint> points) {
    if (points.size() < 2 || brush.style() == Qt::NoBrush) return;
    QPainter* p = begin(true);
    if (p == nullptr) return;
    WorldScope scope(p, world_);
    p->setPen(Qt::NoPen);
    p->setBrush(brush);
    // Without an offset the integer points go to the painter directly, which saves the conversion
    // to scratch_.
    if (PixelOffset() == 0)
        p->drawPolygon(points.data(), static_cast<int>(points.size()), Qt::OddEvenFill);
    else
        p->drawPolygon(shifted(points), static_cast<int>(points.size()), Qt::OddEvenFill);
}

// The outline is closed from the last point back to the first; DrawLines leaves it open.
void Graphics::DrawPolygon(const QPen& pen, std::span<const QPoint> points) {
    if (points.size() < 2) return;
    QPainter* p = begin(true);
    if (p == nullptr) return;
    WorldScope scope(p, world_);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    if (PixelOffset() == 0)
        p->drawPolygon(points.data(), static_cast<int>(points.size()));
    else
        p->drawPolygon(shifted(points), static_cast<int>(points.size()));
}

void Graphics::DrawLines(const QPen& pen, std::span<const QPoint> points) {
    if (points.size() < 2) return;
    QPainter* p = begin(true);
    if (p == nullptr) return;
    WorldScope scope(p, world_);
    p->setPen(pen);
    const int count = static_cast<int>(points.size());
    if (PixelOffset() == 0) {
        // The polyline is drawn here only when StrokePolylineInBands returns false; drawing it in
        // both cases would lay a translucent pen down twice.
        if (!StrokePolylineInBands(*p, points.data(), count)) p->drawPolyline(points.data(), count);
    } else {
        const QPointF* moved = shifted(points);
        if (!StrokePolylineInBands(*p, moved, count)) p->drawPolyline(moved, count);
    }
}

// Needs a start point and three more for each curve, so 4, 7 or 10 points; other counts give an
// empty path, for which DrawBeziers draws nothing.
QPainterPath Graphics::BezierPath(std::span<const QPoint> points, double offset) {
    QPainterPath path;
    if (points.size() < 4 || (points.size() - 1) % 3 != 0) return path;
    const QPointF d(offset, offset);
    path.moveTo(QPointF(points[0]) + d);
    // With 7 points i takes the values 1 and 4, and the end point of the first curve, index 3, is
    // the start of the second.
    for (size_t i = 1; i + 2 < points.size(); i += 3)
        path.cubicTo(QPointF(points[i]) + d, QPointF(points[i + 1]) + d, QPointF(points[i + 2]) + d);
    return path;
}

void Graphics::DrawBeziers(const QPen& pen, std::span<const QPoint> points) {
    // The offset goes into the path here because DrawPath adds none.
    const QPainterPath path = BezierPath(points, PixelOffset());
    if (!path.isEmpty()) DrawPath(pen, path);
}

// Path coordinates are used as they are. A caller that wants the pixel offset must build it into
// the path, as BezierPath does.
void Graphics::FillPath(const QBrush& brush, const QPainterPath& path) {
    if (path.isEmpty() || brush.style() == Qt::NoBrush) return;
    QPainter* p = begin(true);
    if (p == nullptr) return;
    WorldScope scope(p, world_);
    p->fillPath(path, brush);
}

void Graphics::DrawPath(const QPen& pen, const QPainterPath& path) {
    if (path.isEmpty() || pen.style() == Qt::NoPen) return;
    QPainter* p = begin(true);
    if (p == nullptr) return;
    WorldScope scope(p, world_);
    p->strokePath(path, pen);
}

void Graphics::FillRectangle(const QBrush& brush, const QRectF& rect) {
    if (brush.style() == Qt::NoBrush) return;
    QPainter* p = begin(true);
    if (p == nullptr) return;
    WorldScope scope(p, world_);
    const double d = PixelOffset();
    p->fillRect(rect.translated(d, d), brush);
}

void Graphics::DrawString(const QString& text, const Font& font, QPointF origin, const QColor& color) {
    // Without a real font there is nothing to take glyphs from, so such a font draws nothing.
    if (text.isEmpty() || !font.real) return;
    QPainter* p = begin(false);
    if (p == nullptr) return;
    WorldScope scope(p, world_);
    const double baseline = origin.y() + font.size * font.family.CellAscent() / font.family.EmHeight();
    p->setPen(canvas_->TextPen(color));
    canvas_->DrawGlyphs(*p, *font.real, QPointF(origin.x() + font.size / 6.0, baseline), text);
}

// dest holds the places of the image's top left, top right and bottom left corners; the fourth
// follows from them, so the image may be turned, skewed or mirrored.
void Graphics::DrawImagePoints(const QImage& image, const QPointF dest[3],
                               const ImageAttributes& attributes) {
    if (image.isNull() || image.width() == 0 || image.height() == 0) return;
    QPainter* p = begin(false);
    if (p == nullptr) return;
    canvas_->SetSmoothPixmapTransform(true);
    // Taken before the scope changes the painter, so it is the transform to go back to at the end.
    const QTransform base = p->worldTransform();
    WorldScope scope(p, world_);
    const double w = image.width();
    const double h = image.height();
    // Sends (w, 0) to dest[1] and (0, h) to dest[2]: an image of 10 by 20 with corners (0, 0),
    // (20, 0) and (0, 20) is scaled by 2 across and 1 down.
    const QTransform map((dest[1].x() - dest[0].x()) / w, (dest[1].y() - dest[0].y()) / w,
                         (dest[2].x() - dest[0].x()) / h, (dest[2].y() - dest[0].y()) / h, dest[0].x(),
                         dest[0].y());
    // Combined in front of the others, so a pixel goes through map, then the world transform, then
    // the canvas's own.
    p->setWorldTransform(map, true);
    const double oldOpacity = p->opacity();
    p->setOpacity(std::clamp(attributes.opacity, 0.0, 1.0));
    if (attributes.colorKey)
        p->drawImage(QPointF(0, 0), keyed(image, attributes.keyColor));
    else
        p->drawImage(QPointF(0, 0), image);
    p->setOpacity(oldOpacity);
    // The scope alone would not be enough: with an identity world it restores nothing, and map
    // would stay on the painter.
    p->setWorldTransform(base);
}

// Three corners of an upright rectangle give map no skew, so the image is only scaled and moved.
void Graphics::DrawImageRect(const QImage& image, const QRectF& dest, const ImageAttributes& attributes) {
    const QPointF points[3] = {dest.topLeft(), dest.topRight(), dest.bottomLeft()};
    DrawImagePoints(image, points, attributes);
}

} // namespace plat::gdiplus
