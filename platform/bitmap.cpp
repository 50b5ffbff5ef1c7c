/*
 * Holds an image with a canvas, made on first use, that draws straight into it, and derives a
 * colour-keyed copy on demand. The canvas points at the image member, so painting is ended before
 * the pixels are copied, replaced or keyed. The keyed copy is cached; handing out the canvas or
 * replacing the image marks it stale. DecodeImage stands apart and turns encoded bytes into an
 * image.
 */
#include "platform/bitmap.h"

#include "platform/canvas.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

namespace plat {

Bitmap::Bitmap() = default;

Bitmap::Bitmap(QImage image) : image_(std::move(image)) {}

Bitmap::Bitmap(int width, int height) : image_(width, height, QImage::Format_RGB32) {
    image_.fill(Qt::white);
}

Bitmap::~Bitmap() {
    endCanvas();
}

// The copy starts without a canvas or a keyed image and makes its own when asked.
Bitmap::Bitmap(const Bitmap& other)
    : Transparent(other.Transparent), TransparentColor(other.TransparentColor) {
    other.endCanvas();
    image_ = other.image_;
}

Bitmap& Bitmap::operator=(const Bitmap& other) {
    if (this == &other) return *this;
    other.endCanvas();
    SetImage(other.image_);
    Transparent = other.Transparent;
    TransparentColor = other.TransparentColor;
    return *this;
}

void Bitmap::endCanvas() const {
    if (canvas_) canvas_->End();
}

// Only the contents of image_ change, not its address, so an existing canvas keeps a valid
// pointer.
void Bitmap::SetImage(QImage image) {
    endCanvas();
    image_ = std::move(image);
    keyedFor_ = -1;
}

void Bitmap::SetSize(int width, int height) {
    if (width == Width() && height == Height()) return;
    QImage sized(std::max(0, width), std::max(0, height),
                 image_.isNull() ? QImage::Format_RGB32 : image_.format());
    sized.fill(Qt::white);
    if (!image_.isNull()) {
        endCanvas();
        // Rows can be copied as raw bytes because the new image has the old format: 10 common
        // pixels at 32 bits are 40 bytes.
        for (int y = 0; y < std::min(height, image_.height()); ++y)
            std::copy_n(image_.constScanLine(y), std::min(width, image_.width()) * image_.depth() / 8,
                        sized.scanLine(y));
    }
    SetImage(std::move(sized));
}

Canvas& Bitmap::GetCanvas() {
    if (!canvas_) canvas_ = std::make_unique<Canvas>(&image_);
    // The caller may draw at any time from here on, so the keyed copy is given up in advance.
    keyedFor_ = -1;
    return *canvas_;
}

TColor Bitmap::EffectiveTransparentColor() const {
    if (TransparentColor != clDefault) return ColorToRGB(TransparentColor);
    // An empty image has no bottom-left pixel to read.
    if (Empty()) return clWhite;
    return fromQColor(QColor(image_.pixel(0, image_.height() - 1)));
}

const QImage& Bitmap::Keyed() const {
    // Drawing through the bitmap's own canvas may have changed it since.
    if (canvas_ && canvas_->IsActive()) {
        canvas_->End();
        keyedFor_ = -1;
    }
    // Without transparency the key is a fixed 0, so a changed TransparentColor alone does not
    // force a rebuild.
    const TColor key = Transparent ? EffectiveTransparentColor() : 0;
    if (keyedFor_ == image_.cacheKey() && keyedTransparent_ == Transparent && keyedColor_ == key)
        return keyed_;
    QImage out = image_.convertToFormat(QImage::Format_ARGB32);
    if (Transparent) {
        // Alpha is masked off on both sides, so pixels match by colour alone; matches become 0 and
        // the rest fully opaque.
        const QRgb keyRgb = qRgb(GetRValue(key), GetGValue(key), GetBValue(key)) & 0xFFFFFF;
        for (int y = 0; y < out.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < out.width(); ++x)
                line[x] = (line[x] & 0xFFFFFF) == keyRgb ? 0 : (line[x] | 0xFF000000u);
        }
    } else {
        for (int y = 0; y < out.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < out.width(); ++x)
                line[x] |= 0xFF000000u;
        }
    }
    keyed_ = out.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    keyedFor_ = image_.cacheKey();
    keyedTransparent_ = Transparent;
    keyedColor_ = key;
    return keyed_;
}

std::optional<QImage> DecodeImage(const QByteArray& bytes, int scaleDenominator) {
    if (bytes.isEmpty()) return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Orientation stored in the file is ignored, so the pixels come out as they are laid out in
    // it.
    reader.setAutoTransform(false);
    if (scaleDenominator > 1) {
        const QSize full = reader.size();
        // Adding the denominator less one rounds up: a width of 101 at 4 gives 104 / 4 = 26. If
        // the reader cannot tell the size beforehand, the image is decoded at full size.
        if (full.isValid() && !full.isEmpty())
            reader.setScaledSize(QSize((full.width() + scaleDenominator - 1) / scaleDenominator,
                                       (full.height() + scaleDenominator - 1) / scaleDenominator));
    }
    QImage image;
    if (!reader.read(&image) || image.isNull() || image.width() == 0 || image.height() == 0)
        return std::nullopt;
    return image;
}

} // namespace plat
