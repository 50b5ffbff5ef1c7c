// Fuzzes the map field of a town's settings table: its validation and decoding.
#include "tests/fuzz/fuzz_input.h"
#include "townbuilder/map_stream.h"
#include "townbuilder/town_db.h"
#include "towndata/map_blob.h"

#include <stdexcept>

namespace {

std::vector<QByteArray> seeds;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const QByteArray stream = townbuilder::mapStreamBytes(townbuilder::allKindsMap(14));
    seeds = {townbuilder::mapFieldBytes(stream, 512), townbuilder::mapFieldBytes(stream, 64, 3, 2),
             townbuilder::mapFieldBytes("abc", 8)};
    fuzz::OfferSeeds(seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray field = fuzz::Input(data, size, seeds);
    bool valid = true;
    try {
        ValidateMapField(field);
    } catch (const std::runtime_error&) {
        valid = false;
    }
    try {
        const QByteArray stream = DecodeMapField(field);
        // A field that decodes is one that validates, and no longer than itself.
        if (!valid || stream.size() > field.size()) __builtin_trap();
    } catch (const std::runtime_error&) {
        if (valid) __builtin_trap();
    }
    return 0;
}
