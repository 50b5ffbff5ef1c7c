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

QByteArray DecodeMapField(const QByteArray& field) {
    const int32_t n = int32At(field, 5);
    const int32_t s = int32At(field, 14);
    if (n < 0 || s < 0) throw std::runtime_error("map field has a negative size");
    const qsizetype blocksAt = kMapFieldHeaderSize + static_cast<qsizetype>(n) * 5;
    if (blocksAt > field.size()) throw std::runtime_error("map field table is cut short");
    if (static_cast<qsizetype>(n) * s > (qsizetype{1} << 31))
        throw std::runtime_error("map field is too large");
    std::vector<uint8_t> buffer(static_cast<size_t>(s), 0);
    QByteArray out;
    out.reserve(static_cast<qsizetype>(n) * s);
    for (int32_t e = 0; e < n; ++e) {
        const int32_t number = int32At(field, kMapFieldHeaderSize + qsizetype{e} * 5 + 1) % 1000;
        const qsizetype at = blocksAt + static_cast<qsizetype>(number - 1) * s;
        if (number >= 1 && at < field.size()) {
            const qsizetype count = std::min<qsizetype>(s, field.size() - at);
            std::memcpy(buffer.data(), field.constData() + at, static_cast<size_t>(count));
        }
        MapBlobDescramble(buffer.data(), s);
        out.append(reinterpret_cast<const char*>(buffer.data()), s);
    }
    return out;
}
