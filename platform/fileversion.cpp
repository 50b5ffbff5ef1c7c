#include "platform/fileversion.h"

#include <QByteArray>
#include <QFile>

#include <cstdint>
#include <optional>

namespace plat {

namespace {

constexpr char kSectionName[] = ".fileversion";
constexpr qint64 kMaxVersionBytes = 256;
constexpr qint64 kMaxSections = 1 << 20;
// Limits what a damaged size field can make the reader load into memory.
constexpr qint64 kMaxNameTable = 16 << 20;

// Bounded reads of the header fields in the file's byte order.
class Fields {
public:
    Fields(const QByteArray& data, bool bigEndian) : data_(data), big_(bigEndian) {}

    std::optional<uint64_t> get(qint64 offset, int size) const {
        if (offset < 0 || offset + size > data_.size()) return std::nullopt;
        uint64_t v = 0;
        for (int i = 0; i < size; ++i) {
            // Takes the most significant byte first in either order: the bytes 34 12 in a
            // little-endian file are read as 12, then 34, and give 0x1234.
            const uint64_t b = static_cast<unsigned char>(data_[offset + (big_ ? i : size - 1 - i)]);
            v = (v << 8) | b;
        }
        return v;
    }

private:
    // Only a reference: the buffer must outlive the reader, as the local buffers in sectionText
    // do.
    const QByteArray& data_;
    bool big_;
};

std::optional<QByteArray> readAt(QFile& f, uint64_t offset, uint64_t size) {
    // Subtracts instead of adding, because offset + size could wrap round in 64 bits and pass the
    // test; the first comparison keeps the subtraction from going below zero.
    if (offset > static_cast<uint64_t>(f.size()) || size > static_cast<uint64_t>(f.size()) - offset)
        return std::nullopt;
    if (!f.seek(static_cast<qint64>(offset))) return std::nullopt;
    QByteArray out = f.read(static_cast<qint64>(size));
    if (out.size() != static_cast<qsizetype>(size)) return std::nullopt;
    return out;
}

// Byte positions inside one section header. They differ between the two classes because offsets
// and sizes take 4 bytes in a 32-bit file and 8 in a 64-bit one.
struct Layout {
    bool is64;
    int shentsize; // minimum size of one section header
    int nameOff = 0, typeOff = 4, offsetOff, sizeOff, linkOff, wordSize;
};

std::optional<QString> sectionText(QFile& f) {
    const std::optional<QByteArray> ident = readAt(f, 0, 16);
    if (!ident || !ident->startsWith("\x7f"
                                     "ELF"))
        return std::nullopt;
    // Byte 4 gives the class, 1 for 32 bit and 2 for 64 bit; byte 5 the byte order, 1 for
    // little-endian and 2 for big-endian.
    const char cls = (*ident)[4];
    const char enc = (*ident)[5];
    if ((cls != 1 && cls != 2) || (enc != 1 && enc != 2)) return std::nullopt;
    const bool is64 = cls == 2;
    const Layout l = is64 ? Layout{true, 64, 0, 4, 24, 32, 40, 8} : Layout{false, 40, 0, 4, 16, 20, 24, 4};

    const std::optional<QByteArray> header = readAt(f, 0, is64 ? 64 : 52);
    if (!header) return std::nullopt;
    const Fields h(*header, enc == 2);
    const auto shoff = h.get(is64 ? 0x28 : 0x20, l.wordSize);
    const auto shentsize = h.get(is64 ? 0x3A : 0x2E, 2);
    const auto shnumField = h.get(is64 ? 0x3C : 0x30, 2);
    const auto shstrndxField = h.get(is64 ? 0x3E : 0x32, 2);
    if (!shoff || !shentsize || !shnumField || !shstrndxField) return std::nullopt;
    // Offset 0 means the file has no section table. Headers longer than the minimum are accepted,
    // so the table is stepped through by the file's own entry size.
    if (*shoff == 0 || *shentsize < static_cast<uint64_t>(l.shentsize)) return std::nullopt;

    // Section 0 holds the real count and name-table index when they overflow 16 bits.
    const std::optional<QByteArray> first = readAt(f, *shoff, *shentsize);
    if (!first) return std::nullopt;
    const Fields s0(*first, enc == 2);
    uint64_t shnum = *shnumField;
    uint64_t shstrndx = *shstrndxField;
    // With 70000 sections, for example, the header's count is 0 and the size field of section 0
    // holds 70000.
    if (shnum == 0) shnum = s0.get(l.sizeOff, l.wordSize).value_or(0);
    if (shstrndx == 0xFFFF) shstrndx = s0.get(l.linkOff, 4).value_or(0);
    if (shnum == 0 || shnum > kMaxSections || shstrndx >= shnum) return std::nullopt;

    // The product cannot overflow: the count is at most 1048576 and the entry size fits in 16
    // bits.
    const std::optional<QByteArray> table = readAt(f, *shoff, shnum * *shentsize);
    if (!table) return std::nullopt;
    const Fields t(*table, enc == 2);
    // With 64-byte entries, the field at 24 of section 3 is read at 3 * 64 + 24 = 216.
    auto field = [&](uint64_t index, int off, int size) { return t.get(index * *shentsize + off, size); };

    const auto strOff = field(shstrndx, l.offsetOff, l.wordSize);
    const auto strSize = field(shstrndx, l.sizeOff, l.wordSize);
    if (!strOff || !strSize || *strSize > static_cast<uint64_t>(kMaxNameTable)) return std::nullopt;
    const std::optional<QByteArray> names = readAt(f, *strOff, *strSize);
    if (!names) return std::nullopt;

    for (uint64_t i = 0; i < shnum; ++i) {
        const auto nameIndex = field(i, l.nameOff, 4);
        const auto type = field(i, l.typeOff, 4);
        // A section whose name lies outside the table is passed over; the search goes on with the
        // next.
        if (!nameIndex || !type || *nameIndex >= static_cast<uint64_t>(names->size())) continue;
        const char* name = names->constData() + *nameIndex;
        const qsizetype maxLen = names->size() - static_cast<qsizetype>(*nameIndex);
        // The length is measured only up to the table's end, as a damaged name may lack its NUL.
        // Comparing lengths makes the match exact: ".fileversion" has 12 characters, so
        // ".fileversion2" with 13 is refused.
        if (qstrnlen(name, static_cast<uint>(maxLen)) != sizeof(kSectionName) - 1 ||
            qstrncmp(name, kSectionName, sizeof(kSectionName) - 1) != 0)
            continue;
        constexpr uint64_t kNoBits = 8;
        // A section of this type takes up no bytes in the file, so its offset leads to no text.
        if (*type == kNoBits) return std::nullopt;
        const auto off = field(i, l.offsetOff, l.wordSize);
        const auto size = field(i, l.sizeOff, l.wordSize);
        if (!off || !size) return std::nullopt;
        const std::optional<QByteArray> raw =
            readAt(f, *off, std::min<uint64_t>(*size, static_cast<uint64_t>(kMaxVersionBytes)));
        if (!raw) return std::nullopt;
        QString text;
        for (char c : *raw) {
            if (c == '\0') break;
            // Bytes from 0x80 up fail this test whether char is signed or not: they are either
            // negative or above the upper bound.
            if (c >= 0x20 && c < 0x7F) text += QLatin1Char(c);
        }
        return text;
    }
    return std::nullopt;
}

} // namespace

QString readFileVersion(const QString& path) {
    const QString none = QStringLiteral("0.0.0.0");
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return none;
    const std::optional<QString> text = sectionText(f);
    if (!text || text->size() < 2) return none;
    return *text;
}

} // namespace plat
