// Fuzzes the decoding of pictures from database blobs (BMP, PNG, JPEG, GIF).
#include "platform/bitmap.h"
#include "tests/fuzz/fuzz_input.h"
#include "townbuilder/bmp.h"
#include "townbuilder/town_db.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>

namespace {

// Decodes mutated or raw picture bytes with plat::DecodeImage at a varying scale denominator,
// starting from small GIF, PNG, BMP and JPEG seeds made at startup.
std::vector<QByteArray> seeds;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartApplication<QGuiApplication>();
    QImage picture(12, 9, QImage::Format_RGB32);
    picture.fill(0x3366CC);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG");
    seeds = {townbuilder::minimalGif(), townbuilder::pngPicture(7, 5), townbuilder::bmp8Bytes(picture),
             townbuilder::bmp24Bytes(picture, true), jpeg};
    fuzz::OfferSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::Input(data, size, seeds);
    // The last input byte picks 1, 2, 4 or 8: a byte of 6 gives 6 % 4 = 2, so 1 << 2 = 4.
    const int denominator = size > 0 ? 1 << (data[size - 1] % 4) : 1;
    // Refusing the bytes is a valid answer, but an image that is returned must hold a picture.
    if (const auto image = plat::DecodeImage(bytes, denominator))
        if (image->isNull()) __builtin_trap();
    return 0;
}
