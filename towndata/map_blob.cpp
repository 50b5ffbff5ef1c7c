#include "towndata/map_blob.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// dst[j] = src[j] ^ key[j mod 10]; dst may be src. Forty bytes (four keys, five words)
// at a time, word by word, so a block of the map costs about one pass over memory.
void descrambleInto(uint8_t* dst, const uint8_t* src, size_t size) {
    constexpr size_t kRun = 40;
    static_assert(kRun % kMapBlobKey.size() == 0 && kRun % sizeof(uint64_t) == 0);
    static const std::array<uint64_t, kRun / 8> words = [] {
        std::array<uint8_t, kRun> bytes{};
        for (size_t j = 0; j < kRun; ++j) bytes[j] = kMapBlobKey[j % kMapBlobKey.size()];
        std::array<uint64_t, kRun / 8> w{};
        std::memcpy(w.data(), bytes.data(), kRun);
        return w;
    }();
    size_t j = 0;
    for (; j + kRun <= size; j += kRun) {
        uint64_t v[kRun / 8];
        std::memcpy(v, src + j, kRun);
        for (size_t i = 0; i < kRun / 8; ++i) v[i] ^= words[i];
        std::memcpy(dst + j, v, kRun);
    }
    for (; j < size; ++j) dst[j] = src[j] ^ kMapBlobKey[j % kMapBlobKey.size()];
}

int32_t int32At(const QByteArray& b, qsizetype offset) {
    if (offset < 0 || offset + 4 > b.size()) throw std::runtime_error("map field is cut short");
    const auto* p = reinterpret_cast<const uint8_t*>(b.constData() + offset);
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

} // namespace

void MapBlobDescramble(uint8_t* block, int size) {
    if (size > 0) descrambleInto(block, block, static_cast<size_t>(size));
}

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
    // Each block is descrambled on its way to its place in the stream: one pass.
    QByteArray out(static_cast<qsizetype>(n) * s, Qt::Uninitialized);
    auto* dst = reinterpret_cast<uint8_t*>(out.data());
    const auto* src = reinterpret_cast<const uint8_t*>(field.constData());
    for (int32_t e = 0; e < n; ++e) {
        const int32_t number = int32At(field, kMapFieldHeaderSize + qsizetype{e} * 5 + 1) % 1000;
        const qsizetype at = blocksAt + static_cast<qsizetype>(number - 1) * s;
        descrambleInto(dst + static_cast<qsizetype>(e) * s, src + at, static_cast<size_t>(s));
    }
    return out;
}
