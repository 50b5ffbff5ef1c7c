// Fuzzes the icon library reader (pict.lib) and the BMP decoding of its icons.
#include "map/icon_library.h"
#include "tests/fuzz/fuzz_input.h"
#include "townbuilder/pict_lib.h"

#include <QGuiApplication>

namespace {

std::vector<QByteArray> seeds;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::StartApplication<QGuiApplication>();
    // The second seed is at most the first 40000 bytes of the default library, so mutation can
    // also start from a library that may break off in mid-icon.
    seeds = {townbuilder::pictLibBytes(townbuilder::townIconLibrary({1})),
             townbuilder::pictLibBytes(townbuilder::defaultIconLibrary()).left(40000)};
    fuzz::OfferSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = fuzz::Input(data, size, seeds);
    TZevIconList list;
    try {
        list.LoadIconLibrary(bytes);
    } catch (const EZevIconError&) {
        return 0;
    }
    // Stopping at 64 icons bounds the work of one input, however large the count it claims.
    for (int i = 0; i < list.Count() && i < 64; ++i) {
        const QImage image = list.GetBitmapByIndex(i);
        // A null image is an accepted answer for an icon.
        if (!image.isNull() && (image.width() <= 0 || image.height() <= 0)) __builtin_trap();
    }
    return 0;
}
