// The GDI+ subset the map draws with, over a canvas's painter: a graphics
// surface with smoothing modes and world transforms; pens with dash styles,
// caps and joins; solid, hatch and texture brushes; font families, fonts and
// string measuring with GDI+'s layout (em-sized fonts, cell descent, the default
// format's side padding); images drawn onto three points with an opacity and a
// colour key.
//
// GDI+ puts pixel centres on integer coordinates; Qt at +0.5. Shapes drawn with
// smoothing are shifted by half a pixel so that a 1-pixel line at an integer y
// stays one row, as in GDI+. Shapes are smoothed only in modes 2 and 4; text and
// image scaling are smooth in every mode.
#pragma once

#include "platform/canvas.h"
#include "platform/color.h"
#include "platform/fonts.h"

#include <QBrush>
#include <QPainterPath>
#include <QPen>
#include <QTransform>

#include <span>
#include <vector>

namespace plat::gdiplus {

enum SmoothingMode : int32_t {
    SmoothingModeDefault = 0,
    SmoothingModeHighSpeed = 1,
    SmoothingModeHighQuality = 2,
    SmoothingModeNone = 3,
    SmoothingModeAntiAlias = 4,
};
constexpr bool SmoothsShapes(int32_t mode) {
    return mode == SmoothingModeHighQuality || mode == SmoothingModeAntiAlias;
}

enum DashStyle : int32_t {
    DashStyleSolid,
    DashStyleDash,
    DashStyleDot,
    DashStyleDashDot,
    DashStyleDashDotDot,
    DashStyleCustom
};
enum HatchStyle : int32_t {
    HatchStyleHorizontal,
    HatchStyleVertical,
    HatchStyleForwardDiagonal,
    HatchStyleBackwardDiagonal,
    HatchStyleCross,
    HatchStyleDiagonalCross
};
enum class LineCap { Flat, Square, Round };
enum class LineJoin { Miter, Bevel, Round };

// ARGB from an alpha and a Windows colour (system colours resolved).
QColor ARGB(int alpha, TColor color);

// A pen as GDI+ makes it: width 0 draws 1 pixel; dashes are in units of the
// width. Qt caps every dash, so round dash caps get patterns shortened by one
// width per dash; with flat dash caps the exact GDI+ patterns are used.
QPen CreatePen(const QColor& color, double width, DashStyle dash, LineCap lineCap, LineCap dashCap,
               LineJoin join);
QBrush CreateSolidFill(const QColor& color);
// Lines in the fore colour, 8x8 patterns aligned to the device origin; the
// background is transparent (the callers' background is the colour at alpha 0).
QBrush CreateHatchBrush(HatchStyle style, const QColor& fore);
QBrush CreateTexture(const QImage& image);

// The same pens and brushes made over an existing one in place: an unshared pen
// or brush keeps its storage, so a cache can reuse its entries without allocating.
void SetPen(QPen& pen, const QColor& color, double width, DashStyle dash, LineCap lineCap, LineCap dashCap,
            LineJoin join);
void SetSolidFill(QBrush& brush, const QColor& color);
void SetHatchBrush(QBrush& brush, HatchStyle style, const QColor& fore);

// A family with the design metrics GDI+ reports for it.
class FontFamily {
public:
    FontFamily() = default;
    explicit FontFamily(const QString& name);
    const QString& Name() const { return name_; }
    const QString& Resolved() const { return resolved_; }
    double EmHeight() const { return metrics_->unitsPerEm; }
    double CellAscent() const { return metrics_->winAscent; }
    double CellDescent() const { return metrics_->winDescent; }
    double LineSpacing() const { return metrics_->winAscent + metrics_->winDescent; }

private:
    QString name_;
    QString resolved_ = QStringLiteral("DejaVu Sans");
    const FaceMetrics* metrics_ = &FaceMetricsOf(resolved_);
};

// A font of an em size in pixels.
struct Font {
    FontFamily family;
    double size = 0;
    TFontStyles style = 0;
    FontRef real;
};
Font CreateFont(const FontFamily& family, double emPx, TFontStyles style);

// The default string format: the layout box of a line starts at the origin; the
// glyphs start 1/6 em right of it; the measured box includes that pad on both
// sides and the family's line spacing as its height.
QRectF MeasureString(const QString& text, const Font& font, QPointF origin);
// The glyph outlines of a text laid out at origin.
QPainterPath StringPath(const QString& text, const Font& font, QPointF origin);

struct ImageAttributes {
    double opacity = 1.0;  // the colour matrix's alpha factor
    bool colorKey = false; // pixels of keyColor become transparent
    TColor keyColor = clNone;
};

// A drawing surface on a canvas. It holds no pixels: it draws through the
// canvas's painter, and lives from one SetCanvas of the back-end to the next.
class Graphics {
public:
    explicit Graphics(Canvas& canvas);

    Canvas& GetCanvas() const { return *canvas_; }
    void SetSmoothingMode(int32_t mode) { smoothing_ = mode; }
    int32_t GetSmoothingMode() const { return smoothing_; }

    void TranslateWorldTransform(double dx, double dy);
    void RotateWorldTransform(double degrees);
    void ResetWorldTransform();
    const QTransform& WorldTransform() const { return world_; }

    void FillPolygon(const QBrush& brush, std::span<const QPoint> points);
    void DrawPolygon(const QPen& pen, std::span<const QPoint> points);
    void DrawLines(const QPen& pen, std::span<const QPoint> points);
    void DrawBeziers(const QPen& pen, std::span<const QPoint> points);
    void FillPath(const QBrush& brush, const QPainterPath& path);
    void DrawPath(const QPen& pen, const QPainterPath& path);
    void FillRectangle(const QBrush& brush, const QRectF& rect);
    void DrawString(const QString& text, const Font& font, QPointF origin, const QColor& color);
    // The image's whole source onto the parallelogram of the three points
    // (top-left, top-right, bottom-left); bilinear.
    void DrawImagePoints(const QImage& image, const QPointF dest[3], const ImageAttributes& attributes);
    void DrawImageRect(const QImage& image, const QRectF& dest, const ImageAttributes& attributes);

    // Half a pixel while shapes are smoothed, else 0 (see the file comment).
    double PixelOffset() const { return SmoothsShapes(smoothing_) ? 0.5 : 0.0; }

    // Bezier points 1 + 3n as a path (empty for other counts).
    static QPainterPath BezierPath(std::span<const QPoint> points, double offset = 0);

private:
    QPainter* begin(bool shape);
    const QPointF* shifted(std::span<const QPoint> points);

    Canvas* canvas_;
    int32_t smoothing_ = SmoothingModeDefault;
    QTransform world_;
    std::vector<QPointF> scratch_;
};

} // namespace plat::gdiplus
