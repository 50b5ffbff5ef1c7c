#include "towndata/map_blob.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace {

// dst[j] = src[j] ^ key[j mod 10]; dst may be src. Eighty bytes (eight keys) at a time,
// in 16-byte registers where there are such, so a block costs about one pass over memory.
void descrambleInto(uint8_t* dst, const uint8_t* src, size_t size) {
    constexpr size_t kRun = 80;
    static_assert(kRun % kMapBlobKey.size() == 0 && kRun % 16 == 0);
    static const std::array<uint8_t, kRun> run = [] {
        std::array<uint8_t, kRun> bytes{};
        for (size_t j = 0; j < kRun; ++j) bytes[j] = kMapBlobKey[j % kMapBlobKey.size()];
        return bytes;
    }();
    size_t j = 0;
#if defined(__SSE2__)
    __m128i key[kRun / 16];
    for (size_t i = 0; i < kRun / 16; ++i)
        key[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(run.data() + 16 * i));
    for (; j + kRun <= size; j += kRun)
        for (size_t i = 0; i < kRun / 16; ++i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + j + 16 * i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + j + 16 * i), _mm_xor_si128(v, key[i]));
        }
#else
    uint64_t key[kRun / 8];
    std::memcpy(key, run.data(), kRun);
    for (; j + kRun <= size; j += kRun)
        for (size_t i = 0; i < kRun / 8; ++i) {
            uint64_t v;
            std::memcpy(&v, src + j + 8 * i, sizeof v);
            v ^= key[i];
            std::memcpy(dst + j + 8 * i, &v, sizeof v);
        }
#endif
    for (; j < size; ++j) dst[j] = src[j] ^ kMapBlobKey[j % kMapBlobKey.size()];
}

int32_t int32At(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// The header and block table of a field of `size` bytes, checked: `read(offset, count,
// dst)` gives bytes of the field. Returns the block numbers (1-based) in entry order.
template <typename Read>
std::vector<int32_t> readBlockTable(int64_t size, const Read& read, int32_t& n, int32_t& s) {
    if (size < kMapFieldHeaderSize) throw std::runtime_error("map field is cut short");
    uint8_t header[kMapFieldHeaderSize];
    read(0, kMapFieldHeaderSize, header);
    n = int32At(header + 5);
    s = int32At(header + 14);
    if (n <= 0 || s <= 0) throw std::runtime_error("map field has no blocks");
    const int64_t blocksAt = kMapFieldHeaderSize + 5 * int64_t(n);
    if (blocksAt + int64_t(n) * s > size) throw std::runtime_error("map field blocks lie outside the field");
    std::vector<uint8_t> table(static_cast<size_t>(n) * 5);
    read(kMapFieldHeaderSize, int64_t(n) * 5, table.data());
    std::vector<int32_t> numbers(static_cast<size_t>(n));
    for (size_t e = 0; e < numbers.size(); ++e) {
        const int32_t number = int32At(table.data() + 5 * e + 1) % 1000;
        if (number < 1 || number > n) throw std::runtime_error("map field block number out of range");
        numbers[e] = number;
    }
    return numbers;
}

// The stream of a checked field: block by block, each descrambled on its way to its
// place by `place(offset, count, dst)`. The stored blocks are taken in the order they
// are stored, so the field is read front to back.
template <typename Place>
QByteArray decodeBlocks(const std::vector<int32_t>& numbers, int32_t s, const Place& place) {
    const int64_t blocksAt = kMapFieldHeaderSize + 5 * int64_t(numbers.size());
    std::vector<uint32_t> entries(numbers.size());
    for (size_t e = 0; e < entries.size(); ++e) entries[e] = uint32_t(e);
    std::stable_sort(entries.begin(), entries.end(), [&](uint32_t a, uint32_t b) { return numbers[a] < numbers[b]; });
    QByteArray out = MapStreamBuffer(static_cast<qsizetype>(numbers.size()) * s);
    auto* dst = reinterpret_cast<uint8_t*>(out.data());
    for (const uint32_t e : entries)
        place(blocksAt + int64_t(numbers[e] - 1) * s, s, dst + static_cast<qsizetype>(e) * s);
    return out;
}

constexpr uintptr_t kMaxPopulateThreads = 4;

auto bytesOf(const QByteArray& field) {
    return [&field](int64_t offset, int64_t count, uint8_t* dst) {
        std::memcpy(dst, field.constData() + offset, static_cast<size_t>(count));
    };
}

} // namespace

QByteArray MapStreamBuffer(qsizetype size) {
    QByteArray buffer(size, Qt::Uninitialized);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr uintptr_t kHuge = uintptr_t{2} << 20;
    if (size < qsizetype(4 * kHuge)) return buffer;
    const auto at = reinterpret_cast<uintptr_t>(buffer.data());
    const uintptr_t from = (at + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t to = (at + uintptr_t(size)) & ~(kHuge - 1);
    // Only advice: where the kernel has no huge pages to give, the pages are small ones.
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#if defined(MADV_POPULATE_WRITE)
    // A fresh page costs the kernel more than the read that fills it: the pages of a
    // large stream are made beforehand, on several cores at once. Without threads or
    // without the call, they come as they are written.
    constexpr uintptr_t kPart = uintptr_t{32} << 20;
    const int parts = int(std::min<uintptr_t>(kMaxPopulateThreads, (to - from + kPart - 1) / kPart));
    if (to > from && parts > 1) {
        const uintptr_t step = ((to - from) / uintptr_t(parts) + kHuge - 1) & ~(kHuge - 1);
        std::vector<std::thread> threads;
        for (int p = 0; p < parts; ++p) {
            const uintptr_t begin = from + uintptr_t(p) * step, end = std::min(to, begin + step);
            if (begin >= end) break;
            try {
                threads.emplace_back([begin, end] {
                    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
                });
            } catch (const std::system_error&) {
                break;
            }
        }
        for (std::thread& t : threads)
            t.join();
    }
#endif
#endif
    return buffer;
}

void MapBlobDescramble(uint8_t* block, int size) {
    if (size > 0) descrambleInto(block, block, static_cast<size_t>(size));
}

void ValidateMapField(const QByteArray& field) {
    int32_t n = 0, s = 0;
    readBlockTable(field.size(), bytesOf(field), n, s);
}

QByteArray DecodeMapField(const QByteArray& field) {
    int32_t n = 0, s = 0;
    const std::vector<int32_t> numbers = readBlockTable(field.size(), bytesOf(field), n, s);
    const auto* src = reinterpret_cast<const uint8_t*>(field.constData());
    // One pass: each block is descrambled straight from the field.
    return decodeBlocks(numbers, s, [src](int64_t offset, int64_t count, uint8_t* dst) {
        descrambleInto(dst, src + offset, static_cast<size_t>(count));
    });
}

QByteArray DecodeMapField(const plat::db::Field& field, const std::atomic<bool>* stop) {
    try {
        const plat::db::BlobReader reader(field);
        const auto read = [&reader](int64_t offset, int64_t count, uint8_t* dst) { reader.Read(offset, count, dst); };
        int32_t n = 0, s = 0;
        const std::vector<int32_t> numbers = readBlockTable(reader.Size(), read, n, s);
        // A block is read in one piece where it is not larger than this, so SQLite reads
        // its whole pages straight into the stream, and is descrambled while it is still in
        // cache. A piece is a whole number of key lengths: each starts on the key's first byte.
        constexpr int64_t kPiece = 1000000;
        static_assert(kPiece % kMapBlobKey.size() == 0);
        return decodeBlocks(numbers, s, [&](int64_t offset, int64_t count, uint8_t* dst) {
            for (int64_t done = 0; done < count; done += kPiece) {
                if (stop != nullptr && stop->load(std::memory_order_relaxed))
                    throw std::runtime_error("map field read stopped");
                const int64_t piece = std::min(kPiece, count - done);
                read(offset + done, piece, dst + done);
                descrambleInto(dst + done, dst + done, static_cast<size_t>(piece));
            }
        });
    } catch (const plat::db::DbError& e) {
        throw std::runtime_error(e.what());
    }
}
