/*
 * Assembles archives in memory in two layouts, RAR 4 and RAR 5, with file data copied in
 * uncompressed. Both follow one pattern: marker, main header, then a header and its data for each
 * entry, then an optional end block. The layouts differ in how numbers and header checksums are
 * stored, so each has its own block helper. Data is appended after a finished block and is covered
 * by a separate CRC inside the header fields.
 */
#include "townbuilder/rar_archive.h"

#include <QFile>
#include <QString>

#include <stdexcept>

#include <zlib.h>

namespace townbuilder {

namespace {

uint32_t crc32Of(const QByteArray& bytes) {
    return static_cast<uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), static_cast<uInt>(bytes.size())));
}

void put16(QByteArray& out, uint32_t v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
}

// Low half first, and low byte first within each half, which gives little-endian order on any
// host.
void put32(QByteArray& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A block: HEAD_CRC, then type, flags, size and the fields.
QByteArray block(uint8_t type, uint16_t flags, const QByteArray& fields) {
    QByteArray body;
    body.append(static_cast<char>(type));
    put16(body, flags);
    // The 7 counts the CRC, type, flags and size fields: 2 + 1 + 2 + 2. The main header's 6 bytes
    // of fields therefore give a size of 13.
    put16(body, static_cast<uint32_t>(7 + fields.size()));
    body += fields;
    QByteArray out;
    put16(out, crc32Of(body) & 0xFFFF);
    return out + body;
}

// Packed DOS time: years since 1980 from bit 25, then month, day and hour from bits 21, 16 and 11.
// Being constant, it keeps the output the same for the same entries.
constexpr uint32_t kDosTime = ((2009u - 1980u) << 25) | (7u << 21) | (1u << 16) | (12u << 11);

} // namespace

QByteArray rar4StoredBytes(const std::vector<RarEntry>& entries, bool withEnd) {
    // The marker contains a zero byte, so its length is given; otherwise the string would end
    // there.
    QByteArray out("Rar!\x1A\x07\x00", 7);
    QByteArray mainFields;
    put16(mainFields, 0);
    put32(mainFields, 0);
    out += block(0x73, 0, mainFields);
    for (const RarEntry& e : entries) {
        const QByteArray data = e.Directory ? QByteArray() : e.Data;
        uint16_t flags = 0x8000;
        if (e.Unicode) flags |= 0x0200;
        if (e.Directory) flags |= 0x00E0; // the dictionary bits of a folder
        // Links and folders are described the Unix way; files as DOS archives do.
        const bool unix = e.Link || e.Directory;
        // The Unix values are octal modes, file type plus permissions; the host byte written below
        // tells a reader which kind of attribute this is. A link wins over a folder when both are
        // set.
        const uint32_t attr = e.Link ? 0120777u : e.Directory ? 040755u : 0x20u;
        QByteArray fields;
        put32(fields, static_cast<uint32_t>(data.size()));
        put32(fields, static_cast<uint32_t>(data.size()));
        fields.append(static_cast<char>(unix ? 3 : 0));
        put32(fields, crc32Of(data));
        put32(fields, kDosTime);
        fields.append(static_cast<char>(20));
        fields.append(static_cast<char>(0x30));
        put16(fields, static_cast<uint32_t>(e.Name.size()));
        put32(fields, attr);
        fields += e.Name;
        out += block(0x74, flags, fields) + data;
    }
    if (withEnd) out += block(0x7B, 0x4000, {});
    return out;
}

namespace {

// Seven bits per byte, lowest first, with the top bit set while more follow: 300 becomes 0xAC
// 0x02. The loop tests at the end so that zero still gets its one byte.
void putVint(QByteArray& out, uint64_t v) {
    do {
        const uint8_t low = v & 0x7F;
        v >>= 7;
        out.append(static_cast<char>(low | (v != 0 ? 0x80 : 0)));
    } while (v != 0);
}

// CRC32 of the header (size field included), the size, then type, flags and fields.
QByteArray block5(uint64_t type, uint64_t flags, const QByteArray& fields) {
    QByteArray rest;
    putVint(rest, type);
    putVint(rest, flags);
    rest += fields;
    QByteArray sized;
    // The size leaves out the CRC and itself. The main header has one byte each of type, flags and
    // archive flags, so its size is 3.
    putVint(sized, static_cast<uint64_t>(rest.size()));
    sized += rest;
    QByteArray out;
    put32(out, crc32Of(sized));
    return out + sized;
}

} // namespace

QByteArray rar5StoredBytes(const std::vector<RarEntry>& entries, bool withEnd) {
    QByteArray out("Rar!\x1A\x07\x01\x00", 8);
    QByteArray mainFields;
    putVint(mainFields, 0); // archive flags
    out += block5(1, 0, mainFields);
    for (const RarEntry& e : entries) {
        const QByteArray data = e.Directory ? QByteArray() : e.Data;
        QByteArray fields;
        putVint(fields, static_cast<uint64_t>(data.size())); // data size (header flag 0x0002)
        putVint(fields, e.Directory ? 0x0001 | 0x0004 : 0x0004); // file flags: CRC32 present
        putVint(fields, static_cast<uint64_t>(data.size()));  // unpacked size
        putVint(fields, e.Directory ? 0x10 : 0x20);            // attributes
        put32(fields, crc32Of(data));
        putVint(fields, 0); // compression: version 0, stored
        putVint(fields, 0); // host OS: Windows
        putVint(fields, static_cast<uint64_t>(e.Name.size()));
        fields += e.Name;
        out += block5(2, 0x0002, fields) + data;
    }
    if (withEnd) {
        QByteArray endFields;
        putVint(endFields, 0);
        out += block5(5, 0, endFields);
    }
    return out;
}

void writeRar4Stored(const QString& path, const std::vector<RarEntry>& entries) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(rar4StoredBytes(entries)) < 0)
        throw std::runtime_error("cannot write " + path.toStdString());
}

} // namespace townbuilder
