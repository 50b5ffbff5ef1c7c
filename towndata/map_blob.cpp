#include "towndata/map_blob.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

void MapBlobDescramble(uint8_t* block, int size) {
    for (int j = 0; j < size; ++j)
        block[j] ^= kMapBlobKey[static_cast<size_t>(j) % kMapBlobKey.size()];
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
    std::vector<uint8_t> buffer(static_cast<size_t>(s), 0);
    QByteArray out;
    out.reserve(static_cast<qsizetype>(n) * s);
    for (int32_t e = 0; e < n; ++e) {
        const int32_t number = int32At(field, kMapFieldHeaderSize + qsizetype{e} * 5 + 1) % 1000;
        const qsizetype at = blocksAt + static_cast<qsizetype>(number - 1) * s;
        std::memcpy(buffer.data(), field.constData() + at, static_cast<size_t>(s));
        MapBlobDescramble(buffer.data(), s);
        out.append(reinterpret_cast<const char*>(buffer.data()), s);
    }
    return out;
}
