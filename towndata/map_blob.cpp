#include "towndata/map_blob.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

void MapBlobDescramble(uint8_t* block, int size) {
    size_t k = 0;
    for (int j = 0; j < size; ++j) {
        block[j] ^= kMapBlobKey[k];
        if (++k == kMapBlobKey.size()) k = 0;
    }
}

namespace {

int32_t int32At(const QByteArray& b, qsizetype offset) {
    if (offset < 0 || offset + 4 > b.size()) throw std::runtime_error("map field is cut short");
    const auto* p = reinterpret_cast<const uint8_t*>(b.constData() + offset);
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

} // namespace

void ValidateMapField(const QByteArray& field) {
    const int64_t n = int32At(field, 5);
    const int64_t s = int32At(field, 14);
    if (n <= 0 || s <= 0) throw std::runtime_error("map field has no blocks");
    const int64_t blocksAt = kMapFieldHeaderSize + 5 * n;
    if (blocksAt + n * s > field.size()) throw std::runtime_error("map field blocks lie outside the field");
    for (int64_t e = 0; e < n; ++e) {
        const int32_t number = int32At(field, kMapFieldHeaderSize + 5 * e + 1) % 1000;
        if (number < 1 || number > n) throw std::runtime_error("map field block number out of range");
    }
}

QByteArray DecodeMapField(const QByteArray& field) {
    ValidateMapField(field);
    const int32_t n = int32At(field, 5);
    const int32_t s = int32At(field, 14);
    const qsizetype blocksAt = kMapFieldHeaderSize + static_cast<qsizetype>(n) * 5;
    // Each block is copied once, straight to its place in the stream, and
    // descrambled there.
    QByteArray out(static_cast<qsizetype>(n) * s, Qt::Uninitialized);
    auto* dst = reinterpret_cast<uint8_t*>(out.data());
    for (int32_t e = 0; e < n; ++e) {
        const int32_t number = int32At(field, kMapFieldHeaderSize + qsizetype{e} * 5 + 1) % 1000;
        const qsizetype at = blocksAt + static_cast<qsizetype>(number - 1) * s;
        uint8_t* block = dst + static_cast<qsizetype>(e) * s;
        std::memcpy(block, field.constData() + at, static_cast<size_t>(s));
        MapBlobDescramble(block, s);
    }
    return out;
}
