/*
 * Builds Windows BMP files in memory: file and info headers, a palette for the 8-bit kind, then
 * pixel rows padded to four bytes. An 8-bit picture is first turned into colour indices and a
 * palette, which the second overload checks and writes out; the 24-bit form writes its pixels
 * straight away. Both kinds start with writeHeaders, and the image size passed to it has to equal
 * the row bytes written afterwards.
 */
#include "townbuilder/bmp.h"

#include "platform/binio.h"

#include <QHash>

#include <stdexcept>

namespace townbuilder {

namespace {

constexpr int kFileHeader = 14;
constexpr int kInfoHeader = 40;

void writeHeaders(plat::BinWriter& w, int width, int height, int bitCount, int paletteEntries,
                  int imageSize) {
    // A 32 x 32 8-bit picture has its pixels at 14 + 40 + 4 * 256 = 1078; with 1024 pixel bytes
    // the file is 2102 long.
    const int offBits = kFileHeader + kInfoHeader + 4 * paletteEntries;
    w.bytes("BM")
        .u32(static_cast<uint32_t>(offBits + imageSize))
        .u16(0)
        .u16(0)
        .u32(static_cast<uint32_t>(offBits));
    w.u32(kInfoHeader).i32(width).i32(height).u16(1).u16(static_cast<uint16_t>(bitCount)).u32(0);
    w.u32(static_cast<uint32_t>(imageSize)).i32(0).i32(0).u32(static_cast<uint32_t>(paletteEntries)).u32(0);
}

int paddedRow(int bytes) {
    // Adding 3 and clearing the two low bits rounds up: 5 gives 8, and 8 stays 8.
    return (bytes + 3) & ~3;
}

} // namespace

QByteArray bmp8Bytes(int width, int height, const QList<uint8_t>& indices, const QList<QRgb>& palette) {
    if (width <= 0 || height <= 0 || indices.size() != qsizetype(width) * height)
        throw std::invalid_argument("bmp8Bytes: indices do not match the size");
    if (palette.size() > 256) throw std::invalid_argument("bmp8Bytes: more than 256 colours");
    const int row = paddedRow(width);
    plat::BinWriter w;
    writeHeaders(w, width, height, 8, 256, row * height);
    for (int i = 0; i < 256; ++i) {
        const QRgb c = i < palette.size() ? palette[i] : qRgb(0, 0, 0);
        w.u8(static_cast<uint8_t>(qBlue(c)))
            .u8(static_cast<uint8_t>(qGreen(c)))
            .u8(static_cast<uint8_t>(qRed(c)))
            .u8(0);
    }
    // The height in the header is positive, which means bottom-up rows, while indices start with
    // the top row.
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x)
            w.u8(indices[qsizetype(y) * width + x]);
        w.zeros(row - width);
    }
    return w.take();
}

QByteArray bmp8Bytes(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QList<QRgb> palette;
    QHash<QRgb, uint8_t> slot;
    QList<uint8_t> indices;
    indices.reserve(qsizetype(rgb.width()) * rgb.height());
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb c = rgb.pixel(x, y) | 0xFF000000u;
            auto it = slot.constFind(c);
            if (it == slot.constEnd()) {
                // Checked before the insert, so slot numbers stay within 0 to 255 and fit a
                // uint8_t.
                if (palette.size() == 256) throw std::invalid_argument("bmp8Bytes: more than 256 colours");
                it = slot.insert(c, static_cast<uint8_t>(palette.size()));
                palette.append(c);
            }
            indices.append(*it);
        }
    }
    // An empty image arrives here with size 0 and is refused by the size check.
    return bmp8Bytes(rgb.width(), rgb.height(), indices, palette);
}

QByteArray bmp24Bytes(const QImage& image, bool topDown) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const int width = rgb.width();
    const int height = rgb.height();
    const int row = paddedRow(3 * width);
    plat::BinWriter w;
    writeHeaders(w, width, topDown ? -height : height, 24, 0, row * height);
    for (int i = 0; i < height; ++i) {
        const int y = topDown ? i : height - 1 - i;
        for (int x = 0; x < width; ++x) {
            const QRgb c = rgb.pixel(x, y);
            w.u8(static_cast<uint8_t>(qBlue(c)))
                .u8(static_cast<uint8_t>(qGreen(c)))
                .u8(static_cast<uint8_t>(qRed(c)));
        }
        w.zeros(row - 3 * width);
    }
    return w.take();
}

} // namespace townbuilder
