// Pixel probes for the drawing tests: colours at points, bounding boxes of a
// colour, distinct colours, all on a QImage.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <cstdlib>
#include <functional>
#include <set>

namespace drawing_test {

inline QImage WhiteImage(int w = 100, int h = 100) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

inline bool Near(QRgb a, QColor b, int tolerance = 2) {
    // The tolerance is inclusive and applies to each channel by itself: with 2, a red of 253
    // matches 255 but 252 does not. Alpha is ignored.
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

// Bounding box of the pixels the predicate accepts (null when none).
inline QRect BoundingBox(const QImage& image, const std::function<bool(QRgb)>& accept) {
    // The limits start inverted, so the first accepted pixel sets all four, and x1 still at -1
    // after the scan means that nothing matched.
    int x0 = image.width(), y0 = image.height(), x1 = -1, y1 = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (accept(image.pixel(x, y))) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    // Both corners are inclusive: a single hit at (5, 7) gives a box 1 wide and 1 high, not an
    // empty one.
    return x1 < 0 ? QRect() : QRect(QPoint(x0, y0), QPoint(x1, y1));
}

inline QRect BoxOfColor(const QImage& image, QColor color) {
    // pixel() returns an opaque alpha byte for RGB32, so both sides are masked to their 24 colour
    // bits before the exact comparison.
    return BoundingBox(image, [&](QRgb p) { return (p & 0xFFFFFF) == (color.rgb() & 0xFFFFFF); });
}

inline QRect BoxOfNonWhite(const QImage& image) {
    return BoundingBox(image, [](QRgb p) { return (p & 0xFFFFFF) != 0xFFFFFF; });
}

// The background counts as a colour too: a blank white image gives 1.
inline size_t DistinctColors(const QImage& image) {
    std::set<QRgb> colors;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colors.insert(image.pixel(x, y) & 0xFFFFFF);
    return colors.size();
}

inline int CountColor(const QImage& image, QColor color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += (image.pixel(x, y) & 0xFFFFFF) == (color.rgb() & 0xFFFFFF);
    return n;
}

} // namespace drawing_test
