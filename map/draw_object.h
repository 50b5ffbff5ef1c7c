// The drawing back-end each map owns: nine drawing operations in a GDI-like and a
// GDI+-like variant, switched as a whole by UseGDIPlus. Both variants draw on the
// canvas given by SetCanvas and take pen and brush from that canvas's state;
// the GDI+ variant adds Opacity, its smoothing modes, anti-aliased text and
// bilinear image scaling. Points are screen pixels; spans may be of any length.
#pragma once

#include "map/attribute_cache.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "platform/gdiplus.h"

#include <QPoint>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <span>

struct TGPPenKey {
    plat::TColor Color = 0;
    int16_t Width = 0;
    uint8_t Style = 0;
    uint8_t Opacity = 0;
    int32_t SquareCaps = 0;
    uint32_t Hash() const;
    friend bool operator==(const TGPPenKey&, const TGPPenKey&) = default;
};

struct TGPBrushKey {
    plat::TColor Color = 0;
    uint8_t Style = 0;
    uint8_t Opacity = 0;
    int64_t Pattern = 0; // the pattern image's cache key, 0 for none
    uint32_t Hash() const;
    friend bool operator==(const TGPBrushKey&, const TGPBrushKey&) = default;
};

// The text angle is not part of the key: GDI+ turns text by the world transform,
// so the font does not depend on it.
struct TGPFontKey {
    QString Name; // cut to 30 characters
    int32_t Height = 0;
    plat::TFontStyles Style = 0;
    uint32_t Hash() const;
    friend bool operator==(const TGPFontKey&, const TGPFontKey&) = default;
};

struct TGPFontEntry {
    plat::gdiplus::Font Font;
    double Descent = 0; // the layout offset D in pixels
};

class TDrawObject {
public:
    TDrawObject();
    ~TDrawObject();
    TDrawObject(const TDrawObject&) = delete;
    TDrawObject& operator=(const TDrawObject&) = delete;

    bool UseGDIPlus = false;
    int32_t SmoothingMode = plat::gdiplus::SmoothingModeHighSpeed; // 0 default, 1 high speed, 2 high quality,
                                                                   // 3 none, 4 anti-alias
    uint8_t Opacity = 255;
    int32_t SquareCaps = 0; // 0 round joins and caps, 1 mitre joins and square caps

    // The font of the next TextOut; written by the caller before each call.
    QString FontName = QStringLiteral("Arial Cyr");
    int32_t FontHeight = 0; // pixels
    plat::TColor FontColor = plat::clBlack;
    plat::TFontStyles FontStyle = 0;

    // With GDI+ on, a new surface on the canvas (none for nullptr: GDI+ drawing
    // then does nothing until a canvas is set again). The canvas is not owned.
    void SetCanvas(plat::Canvas* canvas);
    plat::Canvas* Canvas() const { return canvas_; }
    // Selects the operation set; the surface comes with the next SetCanvas.
    void SetUseGDIPlus(bool flag);
    void SetSmoothingMode(int32_t mode);
    int32_t ScreenResolution() const { return screenResolution_; }

    void Polygon(std::span<const QPoint> points);
    void Polyline(std::span<const QPoint> points);
    void PolyBezier(std::span<const QPoint> points);     // 1 + 3n points
    void PolyBezierFill(std::span<const QPoint> points); // 1 + 3n points
    void Ellipse(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
    // Angle in tenths of a degree, counter-clockwise, about (X, Y), the top-left of the text.
    void TextOut(int32_t X, int32_t Y, int32_t Angle, const QString& Text, bool Halo);
    void Draw(int32_t X, int32_t Y, const plat::Bitmap* Graphic);
    void StretchDraw(const plat::TRect& Rect, const plat::Bitmap* Bitmap);
    // Corners top-left, top-right, bottom-right, bottom-left.
    void DrawTransformed(int32_t X0, int32_t Y0, int32_t X1, int32_t Y1, int32_t X2, int32_t Y2, int32_t X3,
                         int32_t Y3, const plat::Bitmap* Bitmap);

    // GDI+ font size for a FontHeight: Round(height x 73 / dpi) + 1 pixels.
    static int32_t GdiPlusFontSize(int32_t fontHeight, int32_t dpi);

    // The caches, for inspection.
    const TAttributeCache<TGPPenKey, QPen>& GPPenCache() const { return gpPenCache_; }
    const TAttributeCache<TGPBrushKey, QBrush>& GPBrushCache() const { return gpBrushCache_; }
    const TAttributeCache<TGPFontKey, TGPFontEntry>& GPFontCache() const { return gpFontCache_; }

private:
    const QPen& SelectGPPen();
    const QBrush& SelectGPBrush();
    const TGPFontEntry& SelectGPFont();
    bool gdiPlusReady() const { return surface_ != nullptr && canvas_ != nullptr; }
    void drawImageGP(const plat::Bitmap& bitmap, const QPointF dest[3], bool withOpacity);

    plat::Canvas* canvas_ = nullptr;
    std::unique_ptr<plat::gdiplus::Graphics> surface_;
    int32_t screenResolution_ = plat::kMapDpi;
    TAttributeCache<TGPPenKey, QPen> gpPenCache_{50};
    TAttributeCache<TGPBrushKey, QBrush> gpBrushCache_{50};
    TAttributeCache<TGPFontKey, TGPFontEntry> gpFontCache_{100};
    std::array<QPen, 3> sparePens_;
    std::array<QBrush, 3> spareBrushes_;
};

// The picture shown for a bitmap object without a usable image: a 1-pixel white
// dash-dot outline through the four corners and both diagonals.
void DrawBitmapPlaceholder(plat::Canvas& canvas, const QPoint corners[4]);
