// Windows BMP files as the icon libraries and bitmap objects carry them.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRgb>

namespace townbuilder {

// An 8-bit BI_RGB BMP, bottom-up, with a full 256-entry palette: a 32 x 32
// picture is exactly 2,102 bytes. The palette holds the image's colours in the
// order they first appear (scanning from the top row), then black up to 256
// entries. Throws std::invalid_argument when the image has more than 256 colours.
QByteArray bmp8Bytes(const QImage& image);

// The same from palette indices (width x height, top row first) and a palette
// of at most 256 colours.
QByteArray bmp8Bytes(int width, int height, const QList<uint8_t>& indices, const QList<QRgb>& palette);

// A 24-bit BI_RGB BMP, rows padded to 4 bytes; topDown writes a negative height.
QByteArray bmp24Bytes(const QImage& image, bool topDown = false);

} // namespace townbuilder
