/*
 * Draws shapes, text and images by one of two routes, picked on every call by UseGDIPlus: straight
 * to the canvas, or through surface_, which SetCanvas builds over that same canvas. On the GDI+
 * route pens, brushes and fonts come from caches, looked up by keys made from the canvas's current
 * Pen and Brush and from this object's own fields. The flag therefore has to be set before
 * SetCanvas; with the flag on and no surface, the GDI+ branches return without drawing.
 * DrawTransformed uses a temporary GDI+ surface even on the plain route when the image is slanted.
 */
#include "map/draw_object.h"

#include "map/geometry.h"
#include "platform/rtl.h"

#include <cmath>
#include <cstring>

namespace gp = plat::gdiplus;

namespace {

void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Resets the surface's world transform when text drawing ends, however it ends.
class WorldReset {
public:
    explicit WorldReset(gp::Graphics& g) : g_(g) {}
    ~WorldReset() { g_.ResetWorldTransform(); }
    WorldReset(const WorldReset&) = delete;
    WorldReset& operator=(const WorldReset&) = delete;

private:
    gp::Graphics& g_;
};

} // namespace

// Hashes a byte image built field by field, so padding inside the struct cannot make two equal
// keys hash differently. A field added to the key belongs here too, or keys that differ only in it
// will share a hash.
uint32_t TGPPenKey::Hash() const {
    uint8_t b[12];
    put32(b, static_cast<uint32_t>(Color));
    b[4] = static_cast<uint8_t>(Width);
    b[5] = static_cast<uint8_t>(static_cast<uint16_t>(Width) >> 8);
    b[6] = Style;
    b[7] = Opacity;
    put32(b + 8, static_cast<uint32_t>(SquareCaps));
    return AttributeHash(b, sizeof b);
}

uint32_t TGPBrushKey::Hash() const {
    uint8_t b[14];
    put32(b, static_cast<uint32_t>(Color));
    b[4] = Style;
    b[5] = Opacity;
    put32(b + 6, static_cast<uint32_t>(Pattern));
    put32(b + 10, static_cast<uint32_t>(static_cast<uint64_t>(Pattern) >> 32));
    return AttributeHash(b, sizeof b);
}

uint32_t TGPFontKey::Hash() const {
    // The name's UTF-8 bytes, encoded on the fly: a label per object must not
    // allocate just to find its font.
    uint32_t h = 0;
    // Rotates left by 5 and xors the byte in: 0x41 then 0x72 gives 0x41, then 0x820 ^ 0x72 =
    // 0x852.
    const auto mix = [&h](uint32_t byte) { h = ((h << 5) | (h >> 27)) ^ (byte & 0xFF); };
    const QChar* u = Name.constData();
    const qsizetype n = Name.size();
    for (qsizetype i = 0; i < n; ++i) {
        uint32_t c = u[i].unicode();
        // The bound on i + 1 keeps a high surrogate at the end of the name from reading past it;
        // such a one falls through to the replacement below.
        if (QChar::isHighSurrogate(c) && i + 1 < n && u[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(u[i], u[i + 1]);
            ++i;
        } else if (QChar::isSurrogate(c)) {
            c = 0xFFFD; // a lone surrogate counts as the replacement character
        }
        if (c < 0x80) {
            mix(c);
        } else if (c < 0x800) {
            mix(0xC0 | c >> 6);
            mix(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            mix(0xE0 | c >> 12);
            mix(0x80 | (c >> 6 & 0x3F));
            mix(0x80 | (c & 0x3F));
        } else {
            mix(0xF0 | c >> 18);
            mix(0x80 | (c >> 12 & 0x3F));
            mix(0x80 | (c >> 6 & 0x3F));
            mix(0x80 | (c & 0x3F));
        }
    }
    uint8_t b[5];
    put32(b, static_cast<uint32_t>(Height));
    b[4] = Style;
    for (uint8_t byte : b)
        h = ((h << 5) | (h >> 27)) ^ byte;
    return h;
}

TDrawObject::TDrawObject() = default;
TDrawObject::~TDrawObject() = default;

void TDrawObject::SetCanvas(plat::Canvas* canvas) {
    // The old surface is destroyed before a new one is built, so two never exist at once, even
    // when the same canvas is set again. With the flag off or a null canvas none follows.
    surface_.reset();
    if (UseGDIPlus && canvas != nullptr) {
        surface_ = std::make_unique<gp::Graphics>(*canvas);
        surface_->SetSmoothingMode(SmoothingMode);
    }
    canvas_ = canvas;
}

void TDrawObject::SetUseGDIPlus(bool flag) {
    UseGDIPlus = flag;
}

void TDrawObject::SetSmoothingMode(int32_t mode) {
    SmoothingMode = mode;
    if (surface_) surface_->SetSmoothingMode(mode);
}

int32_t TDrawObject::GdiPlusFontSize(int32_t fontHeight, int32_t dpi) {
    // Height 20 at 96 dpi: 20 x 73 / 96 = 15.2, rounded to 15, plus 1 gives 16. The 73.0 makes the
    // division a floating one; dpi must not be 0.
    return static_cast<int32_t>(plat::Round(fontHeight * 73.0 / dpi)) + 1;
}

namespace {

// A GDI+ pen for the cached key, made over `pen` in place.
void setGPPen(QPen& pen, const TGPPenKey& k) {
    gp::DashStyle dash = gp::DashStyleSolid;
    // The cast relies on both sets of styles numbering their patterns alike up to this one; a
    // style that matches neither test stays solid.
    if (k.Style <= plat::psDashDotDot)
        dash = static_cast<gp::DashStyle>(k.Style);
    else if (k.Style == plat::psClear || k.Style == plat::psInsideFrame)
        dash = gp::DashStyleCustom; // no pattern: draws solid
    const QColor color = gp::ARGB(k.Opacity, k.Color);
    if (k.SquareCaps == 1)
        gp::SetPen(pen, color, k.Width, dash, gp::LineCap::Square, gp::LineCap::Flat, gp::LineJoin::Miter);
    else
        gp::SetPen(pen, color, k.Width, dash, gp::LineCap::Round, gp::LineCap::Round, gp::LineJoin::Round);
}

void setGPBrush(QBrush& brush, const TGPBrushKey& k, const QImage& pattern) {
    if (k.Pattern != 0)
        brush = gp::CreateTexture(pattern);
    else if (k.Style == plat::bsSolid)
        gp::SetSolidFill(brush, gp::ARGB(k.Opacity, k.Color));
    else if (k.Style >= plat::bsHorizontal && k.Style <= plat::bsDiagCross)
        gp::SetHatchBrush(brush, static_cast<gp::HatchStyle>(k.Style - plat::bsHorizontal),
                          gp::ARGB(k.Opacity, k.Color));
    else
        brush = QBrush(Qt::NoBrush);
}

// An entry the painter still holds (the pen or brush it drew with last) would copy
// itself when changed: it trades places with a spare the painter has let go of.
template <class T, size_t N> void takeUnshared(T& value, std::array<T, N>& spares) {
    if (value.isDetached()) return;
    for (T& spare : spares)
        if (spare.isDetached()) {
            // The painter keeps sharing the old data, now in the spare, and the caller changes
            // data that nobody else holds.
            std::swap(value, spare);
            return;
        }
    // No spare is unshared either; a change to the value may then copy its data, which costs an
    // allocation but leaves the painter's pen or brush alone.
    std::swap(value, spares[0]);
}

} // namespace

// A miss on a full cache recolours the evicted entry's pen or brush, so a town
// with more colours than entries paints without allocating.
const QPen& TDrawObject::SelectGPPen() {
    // Callers make sure of canvas_ first, by gdiPlusReady. The reference returned points into the
    // cache, and a later lookup may recolour that entry, so it is for use at once.
    const plat::TPen& pen = canvas_->Pen;
    const TGPPenKey key{plat::ColorToRGB(pen.Color), static_cast<int16_t>(pen.Width), pen.Style, Opacity,
                        SquareCaps};
    return gpPenCache_.Lookup(
        key,
        [](const TGPPenKey& k) {
            QPen made;
            setGPPen(made, k);
            return made;
        },
        [this](const TGPPenKey& k, QPen& reused) {
            takeUnshared(reused, sparePens_);
            setGPPen(reused, k);
        });
}

const QBrush& TDrawObject::SelectGPBrush() {
    const plat::TBrush& brush = canvas_->Brush;
    TGPBrushKey key;
    // setGPBrush ignores colour, style and opacity for a pattern, so the key holds constants there
    // and one image takes one entry whatever the brush and Opacity say.
    if (!brush.Bitmap.isNull())
        key = TGPBrushKey{0xFF0000, 0, 255, brush.Bitmap.cacheKey()};
    else
        key = TGPBrushKey{plat::ColorToRGB(brush.Color), brush.Style, Opacity, 0};
    return gpBrushCache_.Lookup(
        key,
        [&brush](const TGPBrushKey& k) {
            QBrush made;
            setGPBrush(made, k, brush.Bitmap);
            return made;
        },
        [this, &brush](const TGPBrushKey& k, QBrush& reused) {
            takeUnshared(reused, spareBrushes_);
            setGPBrush(reused, k, brush.Bitmap);
        });
}

const TGPFontEntry& TDrawObject::SelectGPFont() {
    const TGPFontKey key{FontName.left(30), FontHeight, FontStyle};
    return gpFontCache_.Lookup(key, [this](const TGPFontKey& k) {
        // Each font keeps its own family, so outlines never use another text's face.
        const gp::FontFamily family(k.Name);
        const double size = GdiPlusFontSize(k.Height, screenResolution_);
        const gp::Font font = gp::CreateFont(family, size, k.Style == plat::fsBold ? plat::fsBold : 0);
        // Scales the descent from the family's design units to pixels: size 16, descent 434 and em
        // height 2048 give 16 x 434 / 2048 = 3.39.
        return TGPFontEntry{font, size * family.CellDescent() / family.EmHeight()};
    });
}

void TDrawObject::Polygon(std::span<const QPoint> points) {
    if (!UseGDIPlus) {
        if (canvas_ != nullptr) canvas_->Polygon(points);
        return;
    }
    if (!gdiPlusReady()) return;
    // The fill goes first so that the outline lies over its edge.
    surface_->FillPolygon(SelectGPBrush(), points);
    // setGPPen turns psClear into a pen that draws solid, so a clear pen has to be caught here and
    // in the other GDI+ outlines.
    if (canvas_->Pen.Style != plat::psClear) surface_->DrawPolygon(SelectGPPen(), points);
}

void TDrawObject::Polyline(std::span<const QPoint> points) {
    if (!UseGDIPlus) {
        if (canvas_ != nullptr) canvas_->Polyline(points);
        return;
    }
    if (!gdiPlusReady() || canvas_->Pen.Style == plat::psClear) return;
    surface_->DrawLines(SelectGPPen(), points);
}

void TDrawObject::PolyBezier(std::span<const QPoint> points) {
    if (!UseGDIPlus) {
        if (canvas_ != nullptr) canvas_->PolyBezier(points);
        return;
    }
    if (!gdiPlusReady() || canvas_->Pen.Style == plat::psClear) return;
    surface_->DrawBeziers(SelectGPPen(), points);
}

void TDrawObject::PolyBezierFill(std::span<const QPoint> points) {
    if (!UseGDIPlus) {
        if (canvas_ == nullptr) return;
        canvas_->BeginPath();
        canvas_->PolyBezier(points);
        canvas_->EndPath();
        canvas_->CloseFigure();
        canvas_->StrokeAndFillPath();
        return;
    }
    if (!gdiPlusReady()) return;
    QPainterPath path = gp::Graphics::BezierPath(points, surface_->PixelOffset());
    if (path.isEmpty()) return;
    path.closeSubpath();
    path.setFillRule(Qt::OddEvenFill);
    surface_->FillPath(SelectGPBrush(), path);
    if (canvas_->Pen.Style != plat::psClear) surface_->DrawPath(SelectGPPen(), path);
}

void TDrawObject::Ellipse(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
    if (!UseGDIPlus) {
        if (canvas_ != nullptr) canvas_->Ellipse(X1, Y1, X2, Y2);
        return;
    }
    if (!gdiPlusReady()) return;
    const QPen& pen = SelectGPPen();
    const QBrush& brush = SelectGPBrush();
    // (X1, Y1) stays the top-left even for reversed corners: X1 = 50 and X2 = 10 give an ellipse
    // from 50 to 90, since only the size takes the absolute value.
    const double o = surface_->PixelOffset();
    QPainterPath path;
    // In doubles: the difference of two extreme coordinates does not fit an int.
    path.addEllipse(QRectF(X1 + o, Y1 + o, std::abs(double(X2) - X1), std::abs(double(Y2) - Y1)));
    surface_->FillPath(brush, path);
    if (canvas_->Pen.Style != plat::psClear) surface_->DrawPath(pen, path);
}

void TDrawObject::TextOut(int32_t X, int32_t Y, int32_t Angle, const QString& Text, bool Halo) {
    if (!UseGDIPlus) {
        if (canvas_ == nullptr) return;
        plat::TFont& font = canvas_->Font;
        font.Name = FontName;
        font.Height = FontHeight;
        font.Escapement = Angle;
        font.Color = FontColor;
        font.Style = FontStyle;
        if (Halo) {
            canvas_->BeginPath();
            canvas_->TextOut(X, Y, Text);
            canvas_->EndPath();
            // The halo borrows the canvas pen, which the caller's next shape still needs, so it is
            // saved here and put back after the stroke.
            const plat::TPen saved = canvas_->Pen;
            canvas_->Pen.Width = 3;
            canvas_->Pen.Style = plat::psSolid;
            canvas_->Pen.Color = canvas_->Brush.Color;
            canvas_->StrokePath();
            canvas_->Pen = saved;
        }
        canvas_->TextOut(X, Y, Text);
        return;
    }
    if (!gdiPlusReady() || Text.isEmpty()) return;
    WorldReset reset(*surface_);
    // Moving the origin to (X, Y) and then turning makes the text rotate about that point; the
    // positions below are relative to it. Angle 900 becomes a rotation of -90, because
    // counter-clockwise is negative where y points down.
    surface_->TranslateWorldTransform(X, Y);
    if (Angle != 0) surface_->RotateWorldTransform(-(Angle / 10.0)); // in double: -INT_MIN overflows
    const TGPFontEntry& entry = SelectGPFont();
    const double d = entry.Descent;
    const plat::TBrush& brush = canvas_->Brush;
    // Opaque halo: four copies one pixel left, up, right and down, with the text on top. With
    // Opacity below 255 overlapping copies would add up to a denser colour, so the next branch
    // strokes the outline once instead.
    if (Halo && Opacity == 255) {
        const QColor halo = gp::ARGB(255, brush.Color);
        surface_->DrawString(Text, entry.Font, QPointF(-1, d), halo);
        surface_->DrawString(Text, entry.Font, QPointF(0, d - 1), halo);
        surface_->DrawString(Text, entry.Font, QPointF(1, d), halo);
        surface_->DrawString(Text, entry.Font, QPointF(0, d + 1), halo);
        surface_->DrawString(Text, entry.Font, QPointF(0, d), gp::ARGB(255, FontColor));
    } else if (Halo) {
        const QPainterPath path = gp::StringPath(Text, entry.Font, QPointF(0, d));
        surface_->DrawPath(gp::CreatePen(gp::ARGB(Opacity, brush.Color), 3, gp::DashStyleSolid,
                                         gp::LineCap::Round, gp::LineCap::Round, gp::LineJoin::Round),
                           path);
        surface_->FillPath(QBrush(gp::ARGB(Opacity, FontColor)), path);
    } else {
        if (brush.Style == plat::bsSolid && brush.Bitmap.isNull())
            surface_->FillRectangle(SelectGPBrush(), gp::MeasureString(Text, entry.Font, QPointF(0, 0)));
        surface_->DrawString(Text, entry.Font, QPointF(0, d), gp::ARGB(Opacity, FontColor));
    }
}

void TDrawObject::drawImageGP(const plat::Bitmap& bitmap, const QPointF dest[3], bool withOpacity) {
    gp::ImageAttributes attributes;
    // Opacity 51 gives 51 / 255.0 = 0.2; integer division would give 0 for every value below 255.
    attributes.opacity = withOpacity ? Opacity / 255.0 : 1.0;
    surface_->DrawImagePoints(bitmap.Keyed(), dest, attributes);
}

void TDrawObject::Draw(int32_t X, int32_t Y, const plat::Bitmap* Graphic) {
    if (canvas_ == nullptr || Graphic == nullptr || Graphic->Empty()) return;
    if (!UseGDIPlus) {
        canvas_->Draw(X, Y, *Graphic);
        return;
    }
    if (!gdiPlusReady()) return;
    const QPointF dest[3] = {QPointF(X, Y), QPointF(X + Graphic->Width(), Y),
                             QPointF(X, Y + Graphic->Height())};
    drawImageGP(*Graphic, dest, true);
}

void TDrawObject::StretchDraw(const plat::TRect& Rect, const plat::Bitmap* Bitmap) {
    if (canvas_ == nullptr || Bitmap == nullptr || Bitmap->Empty()) return;
    if (!UseGDIPlus) {
        // The brush is not put back: after this call the canvas fills with the bitmap's
        // transparent colour until the caller sets a brush again.
        canvas_->Brush.Color = Bitmap->EffectiveTransparentColor();
        canvas_->Brush.Style = plat::bsSolid;
        canvas_->Brush.Bitmap = QImage();
        canvas_->StretchDraw(Rect, *Bitmap);
        return;
    }
    if (!gdiPlusReady()) return;
    // Not normalised: a reversed rectangle lands right of / below Left, Top, unmirrored.
    const double w = std::abs(Rect.Right - Rect.Left);
    const double h = std::abs(Rect.Bottom - Rect.Top);
    const QPointF dest[3] = {QPointF(Rect.Left, Rect.Top), QPointF(Rect.Left + w, Rect.Top),
                             QPointF(Rect.Left, Rect.Top + h)};
    drawImageGP(*Bitmap, dest, true);
}

void TDrawObject::DrawTransformed(int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2,
                                  int32_t X3, int32_t Y3, const plat::Bitmap* Bitmap) {
    if (canvas_ == nullptr || Bitmap == nullptr || Bitmap->Empty()) return;
    const double angle = DirectionAngle(X0, Y0, X1, Y1);
    // A reversed box would be displaced by the GDI+ rectangle call; the
    // parallelogram maps it correctly.
    const bool upright = std::abs(angle) <= 0.0001 && (!UseGDIPlus || (X2 >= X0 && Y2 >= Y0));
    // The angle is that of the top edge alone, so in this branch corners 1 and 3 are not used for
    // the box, and the plain route hands a reversed box straight to the canvas.
    if (upright) {
        if (!UseGDIPlus)
            canvas_->StretchDraw(plat::Rect(X0, Y0, X2, Y2), *Bitmap);
        else
            StretchDraw(plat::Rect(X0, Y0, X2, Y2), Bitmap);
        return;
    }
    // (X2, Y2) is left out: corners (0, 0), (10, 5) and (-5, 10) put the fourth at (5, 15),
    // wherever the caller has it.
    const QPointF dest[3] = {QPointF(X0, Y0), QPointF(X1, Y1), QPointF(X3, Y3)};
    if (!UseGDIPlus) {
        // A surface made for this one call draws the slanted image, with default attributes, so
        // Opacity has no effect on this route.
        gp::Graphics temporary(*canvas_);
        temporary.SetSmoothingMode(gp::SmoothingModeNone);
        temporary.DrawImagePoints(Bitmap->Keyed(), dest, gp::ImageAttributes{});
        return;
    }
    if (!gdiPlusReady()) return;
    WorldReset reset(*surface_);
    drawImageGP(*Bitmap, dest, true);
}

void DrawBitmapPlaceholder(plat::Canvas& canvas, const QPoint corners[4]) {
    const plat::TPen saved = canvas.Pen;
    canvas.Pen = plat::TPen{};
    canvas.Pen.Color = plat::clWhite;
    canvas.Pen.Style = plat::psDashDot;
    // The first corner comes again at the end because a polyline does not close itself.
    const QPoint outline[5] = {corners[0], corners[1], corners[2], corners[3], corners[0]};
    canvas.Polyline(outline);
    const QPoint diagonal1[2] = {corners[0], corners[2]};
    const QPoint diagonal2[2] = {corners[1], corners[3]};
    canvas.Polyline(diagonal1);
    canvas.Polyline(diagonal2);
    canvas.Pen = saved;
}
