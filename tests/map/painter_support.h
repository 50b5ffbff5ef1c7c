// A map at Scale 100 (one pixel per world unit, origin at the top-left) painting
// onto a white QImage, in either back-end variant, aliased.
#pragma once

#include "drawing_support.h"
#include "map/cartorix.h"
#include "map/draw_object.h"
#include "map_test_util.h"

#include <QColor>

namespace painter_test {

struct Variant {
    const char* name;
    bool gdiPlus;
};
inline constexpr Variant kVariants[] = {{"GDI", false}, {"GDI+", true}};

struct Painter {
    explicit Painter(bool gdiPlus, int w = 200, int h = 200, double scale = 100)
        : map(makeMap(w, h)), image(drawing_test::WhiteImage(w, h)), canvas(&image) {
        map->Options().NotifyOwner = false;
        map->SetScale(scale);
        map->SetXWind(0);
        map->SetYWind(0);
        map->DrawObject().SetUseGDIPlus(gdiPlus);
        map->DrawObject().SetSmoothingMode(3);
        map->SetClipWindow(0, 0, float(w * 100 / scale), float(h * 100 / scale));
    }
    void Paint(const TZEVMapObjectMem& o, int pass = 0) { map->PaintObject(o, canvas, pass); }
    // Both passes, as the redraw does for an object flagged for two.
    void PaintBoth(const TZEVMapObjectMem& o) {
        Paint(o, 0);
        Paint(o, 1);
    }
    const QImage& Done() {
        canvas.End();
        return image;
    }
    QColor At(int x, int y) {
        canvas.End();
        return image.pixelColor(x, y);
    }

    std::unique_ptr<TCartorix> map;
    QImage image;
    plat::Canvas canvas;
};

// TColor of a QColor (red in the low byte).
inline TColor tc(const QColor& c) { return plat::RGB(c.red(), c.green(), c.blue()); }

inline TZEVMapObjectMem shape(TCartorix& map, uint8_t kind, const std::vector<TMapPoint>& points, QColor pen,
                              QColor brush, float width = 0, uint32_t flags = 0) {
    TZEVMapObjectMem o = pointObject(kind, points, width);
    o.PenColor = tc(pen);
    o.BrushColor = tc(brush);
    o.BrushStyle = plat::bsSolid;
    o.Flags = flags;
    map.CalcObjectBounds(o);
    return o;
}

inline std::vector<TMapPoint> rect(float x0, float y0, float x1, float y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Number of pixels of the colour in column x (or row y).
inline int RunInColumn(const QImage& image, int x, QColor color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        n += (image.pixel(x, y) & 0xFFFFFF) == (color.rgb() & 0xFFFFFF);
    return n;
}

// The pixels of a white label (anti-aliased glyphs included).
inline QRect LightBox(const QImage& image) {
    return drawing_test::BoundingBox(image, [](QRgb c) { return qRed(c) > 180 && qGreen(c) > 180 && qBlue(c) > 180; });
}

inline bool Same(const QColor& a, const QColor& b) { return (a.rgb() & 0xFFFFFF) == (b.rgb() & 0xFFFFFF); }

} // namespace painter_test
