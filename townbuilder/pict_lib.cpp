/*
 * Serialises an icon library field by field into one byte string, and fills two ready-made
 * libraries with drawn icons. The library builders only set names and pictures; lengths, counts
 * and padding are settled when the bytes are written. An override replaces just the written number
 * and leaves the data around it alone, so a file can contradict itself on request. Truncation
 * comes last and works on the finished bytes.
 */
#include "townbuilder/pict_lib.h"

#include "platform/binio.h"
#include "platform/cp1251.h"
#include "townbuilder/bmp.h"
#include "townbuilder/icon_art.h"
#include "townbuilder/parallel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace townbuilder {

namespace {

constexpr int kNameCapacity = 30;

// Writes one length byte and then exactly capacity bytes, so the fields after it keep their
// offsets whatever the input. With capacity 30, a 3-byte text and a 5-byte tail give length 3,
// eight bytes and 22 zeros: the tail is stored but not counted.
void shortStringField(plat::BinWriter& w, const QByteArray& text, std::optional<uint8_t> lengthByte,
                      const QByteArray& tail, int capacity) {
    const QByteArray stored = text.left(capacity);
    w.u8(lengthByte.value_or(static_cast<uint8_t>(stored.size())));
    QByteArray field = stored + tail;
    field = field.left(capacity);
    w.bytes(field).zeros(capacity - field.size());
}

} // namespace

QByteArray pictLibBytes(const PictLib& library) {
    plat::BinWriter w;
    shortStringField(w, library.Signature, std::nullopt, {}, 70);
    w.i32(library.Version);
    shortStringField(w, plat::toCp1251(library.Name), library.NameLengthByte, {}, kNameCapacity);
    // With the 71 + 4 + 31 bytes before it and the 4-byte count after it, this padding completes
    // the 181-byte header.
    w.zeros(71);
    w.i32(library.CountOverride.value_or(static_cast<int32_t>(library.Icons.size())));
    for (const PictLibIcon& icon : library.Icons) {
        shortStringField(w, icon.RawName.value_or(plat::toCp1251(icon.Name)), icon.NameLengthByte,
                         icon.NameFieldTail, kNameCapacity);
        w.i32(icon.TransparentColor).u8(icon.TransparentFlag);
        w.i32(icon.SizeOverride.value_or(static_cast<int32_t>(icon.Picture.size())));
        w.bytes(icon.Picture);
    }
    QByteArray bytes = w.take();
    if (library.TruncateTo) bytes.truncate(*library.TruncateTo);
    return bytes;
}

void writePictLib(const QString& path, const PictLib& library) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    const QByteArray bytes = pictLibBytes(library);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

PictLib defaultIconLibrary() {
    PictLib lib;
    lib.Name = "Default";
    for (int i = 0; i < kBuiltInIconCount; ++i)
        lib.Icons.append({.Name = QString::number(i), .Picture = bmp8Bytes(drawBuiltInIcon(i))});
    return lib;
}

PictLib townIconLibrary(const QList<int>& logoNumbers) {
    PictLib lib;
    lib.Name = "tar-vin";
    for (const QString& name : townMarkerNames())
        lib.Icons.append({.Name = name, .Picture = bmp8Bytes(drawTownMarker(name))});
    // A big town has a logo for every tenth card.
    std::vector<QByteArray> logos(size_t(logoNumbers.size()));
    // The vector already has its full size, so each call fills its own element and none moves; the
    // pictures are read only after all threads have joined.
    forEachParallel(logos.size(),
                    [&](size_t k) { logos[k] = bmp24Bytes(drawLogo(logoNumbers[qsizetype(k)])); });
    for (qsizetype k = 0; k < logoNumbers.size(); ++k)
        lib.Icons.append(
            {.Name = "logo_" + QString::number(logoNumbers[k]), .Picture = std::move(logos[size_t(k)])});
    return lib;
}

} // namespace townbuilder
