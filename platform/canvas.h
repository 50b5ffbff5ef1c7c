// The GDI drawing the map engine asks for, over one QPainter per target: a
// canvas holds the pen, brush and font as plain data (written by the caller
// before each call) and realises them on its painter only when they change.
// Qt allows one active painter per image, so every drawer of a target (GDI calls,
// the GDI+ layer, the map's back-end) goes through that target's canvas.
//
// Coordinates are the target's pixels: on an image that carries a device pixel
// ratio (a back buffer for a HiDPI screen) each holds ratio x ratio device pixels,
// and a 1-pixel pen is one such pixel wide. Rectangles and ellipses exclude their
// right and bottom edges as GDI does; a 1-pixel pen leaves out the last pixel of a line.
#pragma once

#include "platform/color.h"
#include "platform/fonts.h"
#include "platform/rect.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPoint>
#include <QRegion>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace plat {

class Bitmap;

enum TPenStyle : uint8_t {
    psSolid,
    psDash,
    psDot,
    psDashDot,
    psDashDotDot,
    psClear,
    psInsideFrame,
    psUserStyle,
    psAlternate
};
enum TPenMode : uint8_t {
    pmBlack,
    pmWhite,
    pmNop,
    pmNot,
    pmCopy,
    pmNotCopy,
    pmMergePenNot,
    pmMaskPenNot,
    pmMergeNotPen,
    pmMaskNotPen,
    pmMerge,
    pmNotMerge,
    pmMask,
    pmNotMask,
    pmXor,
    pmNotXor
};
enum TBrushStyle : uint8_t {
    bsSolid,
    bsClear,
    bsHorizontal,
    bsVertical,
    bsFDiagonal,
    bsBDiagonal,
    bsCross,
    bsDiagCross
};
enum class TPenCap : uint8_t { Round, Square, Flat };
enum class TPenJoin : uint8_t { Round, Bevel, Miter };
enum class TFillMode : uint8_t { Alternate, Winding };
enum class TCopyMode : uint8_t {
    SrcCopy,
    SrcInvert,
    SrcAnd,
    SrcPaint,
    NotSrcCopy,
    DstInvert,
    Blackness,
    Whiteness
};

// A cosmetic pen (width 0 or 1) draws 1-pixel lines with the pixel dash patterns;
// a wider one draws solid with round caps and joins. A geometric pen (as made by
// ExtCreatePen) keeps its dashes at any width, in units of its width, with the
// given caps and join.
struct TPen {
    TColor Color = clBlack;
    int32_t Width = 1;
    TPenStyle Style = psSolid;
    TPenMode Mode = pmCopy;
    bool Geometric = false;
    TPenCap Cap = TPenCap::Round;
    TPenJoin Join = TPenJoin::Round;
    friend bool operator==(const TPen&, const TPen&) = default;
};

// A pattern bitmap, when set, wins over the style and tiles from the origin.
struct TBrush {
    TColor Color = clWhite;
    TBrushStyle Style = bsSolid;
    QImage Bitmap;
    friend bool operator==(const TBrush& a, const TBrush& b) {
        return a.Color == b.Color && a.Style == b.Style && a.Bitmap.cacheKey() == b.Bitmap.cacheKey();
    }
};

// Height > 0: cell height in pixels; < 0: em height (what a point size gives).
// Escapement: tenths of a degree, counter-clockwise on the screen.
struct TFont {
    QString Name = QStringLiteral("Arial");
    int32_t Height = -11;
    TColor Color = clBlack;
    TFontStyles Style = 0;
    int32_t Escapement = 0;
    void SetSize(int32_t points) { Height = -MulDiv(points, kMapDpi, 72); }
    friend bool operator==(const TFont&, const TFont&) = default;
};

class Canvas {
public:
    // A canvas on a device (usually a QImage) that it paints on; not owned.
    explicit Canvas(QPaintDevice* device = nullptr);
    // A canvas over a painter someone else began (a widget's paint event).
    explicit Canvas(QPainter& external);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Ends the painter on the old device; the next drawing begins one on the new.
    void SetDevice(QPaintDevice* device);
    QPaintDevice* Device() const { return device_; }
    bool HasTarget() const { return device_ != nullptr || external_ != nullptr; }
    // Ends the painter; call before the target image is reallocated or read whole.
    void End();
    bool IsActive() const;

    TPen Pen;
    TBrush Brush;
    TFont Font;
    TCopyMode CopyMode = TCopyMode::SrcCopy;
    TFillMode FillMode = TFillMode::Alternate;

    // The target's size in its drawing pixels (LogicalSize of an image).
    int Width() const;
    int Height() const;

    // GDI figures, drawn with Pen and Brush.
    void FillRect(const TRect& rect);  // brush only, right and bottom excluded
    void FrameRect(const TRect& rect); // 1-pixel frame in the brush colour
    void Rectangle(int x1, int y1, int x2, int y2);
    void Ellipse(int x1, int y1, int x2, int y2);
    void RoundRect(int x1, int y1, int x2, int y2, int cornerWidth, int cornerHeight);
    void Polygon(std::span<const QPoint> points);
    void Polyline(std::span<const QPoint> points);
    // 1 + 3n points; any other count draws nothing.
    void PolyBezier(std::span<const QPoint> points);
    void MoveTo(int x, int y);
    void LineTo(int x, int y);
    QPoint PenPos() const { return penPos_; }

    // Text with Font at its cell's top-left (x, y), turned by Font.Escapement
    // about that point; a solid brush fills the cell behind it.
    void TextOut(int x, int y, const QString& text);
    QSize TextExtent(const QString& text);
    int TextWidth(const QString& text) { return TextExtent(text).width(); }
    int TextHeight(const QString& text) { return TextExtent(text).height(); }
    FontRef RealizedFont();

    // Bitmaps at their own size or stretched (nearest neighbour); masked when
    // the bitmap is transparent, else combined by CopyMode.
    void Draw(int x, int y, const Bitmap& bitmap);
    void StretchDraw(const TRect& rect, const Bitmap& bitmap);
    // BitBlt/StretchBlt from an image by CopyMode.
    void CopyRect(const TRect& dest, const QImage& source, const TRect& sourceRect);

    // The colour at a drawing pixel (its top-left device pixel).
    QRgb Pixel(int x, int y);

    // Clipping, in device pixels.
    void SetClipRect(const TRect& rect);
    void SetClipRegion(const QRegion& region);
    void RemoveClip();
    std::optional<QRegion> ClipRegion() const { return clip_; }

    // Paths: between BeginPath and EndPath the figures and texts are recorded
    // instead of drawn.
    void BeginPath();
    void EndPath();
    void AbortPath();
    void CloseFigure();
    void StrokePath();
    void FillPath();
    void StrokeAndFillPath();
    bool InPath() const { return inPath_; }

    // For drawing layers built on the canvas: the begun painter and the state
    // switches they share with the GDI calls. A null painter means no target.
    QPainter* ActivePainter();
    void SetAntialiasing(bool on);
    void SetSmoothPixmapTransform(bool on);
    void SetComposition(QPainter::CompositionMode mode);
    void ApplyGdiPen();   // Pen (or no pen for psClear/pmNop) on the painter
    void ApplyGdiBrush(); // Brush on the painter
    const QBrush& GdiBrush();
    // A pen of the canvas pen's kind in another colour (text halos, dash gaps).
    QPen GdiPenWithColor(const QColor& color, int width) const;
    // A plain pen of a colour for text, kept for the next texts of that colour:
    // a label and its halo switch colours for every object.
    const QPen& TextPen(const QColor& color);
    // The shaped glyphs of a text drawn with the painter's pen, the start of their
    // baseline at origin.
    void DrawGlyphs(QPainter& painter, const RealFont& font, QPointF origin, const QString& text);

private:
    bool begin();
    const QPaintDevice* target() const; // the device drawn on, own or the external painter's
    qreal pixelRatio() const;           // the target's device pixels per drawing pixel
    static QPen hairline(const QColor& color, qreal ratio);
    void applyClip();
    void prepareShape(); // hints and composition of GDI figures
    bool penVisible() const { return Pen.Style != psClear && Pen.Mode != pmNop; }
    void strokeGaps(const std::function<void()>& draw);
    QPainterPath& path() { return path_; }

    QPaintDevice* device_ = nullptr;
    QPainter* external_ = nullptr;
    QPainter own_;
    QPoint penPos_;
    std::optional<QRegion> clip_;
    bool inPath_ = false;
    QPainterPath path_;
    QPainterPath finishedPath_;

    // Realised state, rebuilt only when the plain data changes.
    TPen pennedFor_;
    qreal pennedRatio_ = 1;
    QPen qpen_;
    bool penValid_ = false;
    TBrush brushedFor_;
    QBrush qbrush_;
    bool brushValid_ = false;
    TFont fontFor_;
    FontRef font_;
    bool antialias_ = false;
    bool smoothPixmap_ = false;
    QPainter::CompositionMode composition_ = QPainter::CompositionMode_SourceOver;
    bool hintsKnown_ = false;
    struct TextPenEntry {
        QRgb Rgba = 0;
        QPen Pen;
    };
    std::array<TextPenEntry, 8> textPens_;
    int textPenCount_ = 0;
    int nextTextPen_ = 0;
};

// An image for a picture of width x height pixels drawn at ratio device pixels per
// pixel (rounded up), carrying that ratio; its pixels are not filled.
QImage MakeImage(int width, int height, qreal ratio, QImage::Format format);
// The size of an image in the pixels it is drawn in: its device pixels over its ratio.
QSize LogicalSize(const QImage& image);

// GDI's LineDDA: every pixel of the line from (x1, y1) towards (x2, y2), the end
// point excluded, in order.
void LineDDA(int x1, int y1, int x2, int y2, const std::function<void(int x, int y)>& visit);

// The composition mode that stands for a pen mode or copy mode.
QPainter::CompositionMode CompositionFor(TPenMode mode);
QPainter::CompositionMode CompositionFor(TCopyMode mode);

} // namespace plat
