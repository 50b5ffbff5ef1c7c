// Icon library files (the town's pict.lib and the built-in library): a 181-byte
// header, then per icon a 40-byte entry and a complete BMP file. The writer can
// also produce damaged variants for the reader's failure tests.
#pragma once

#include "platform/color.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace townbuilder {

struct PictLibIcon {
    QString Name; // written in code page 1251
    plat::TColor TransparentColor = plat::clAqua;
    uint8_t TransparentFlag = 1;
    QByteArray Picture; // a complete BMP file

    // Damaged variants: raw name bytes instead of Name, a forced length byte,
    // bytes filling the rest of the name field, a forced picture size.
    std::optional<QByteArray> RawName;
    std::optional<uint8_t> NameLengthByte;
    QByteArray NameFieldTail;
    std::optional<int32_t> SizeOverride;
};

struct PictLib {
    QString Name;
    int32_t Version = 1;
    QByteArray Signature = "icon library";
    QList<PictLibIcon> Icons;

    std::optional<int32_t> CountOverride;
    std::optional<uint8_t> NameLengthByte;
    std::optional<qsizetype> TruncateTo; // cut the whole file to this many bytes
};

QByteArray pictLibBytes(const PictLib& library);
// Writes the file, creating its folder; throws std::runtime_error on failure.
void writePictLib(const QString& path, const PictLib& library);

// The built-in library: "Default", 62 icons "0".."61" of 32 x 32 at 8 bits per
// pixel, aqua transparent (132,985 bytes).
PictLib defaultIconLibrary();

// A town library "tar-vin" with the result markers ("F-1", "I-1", "!-1", their
// "-B" highlighted forms), "NDV", "36", "37", "38" and "logo_<n>" for each number.
PictLib townIconLibrary(const QList<int>& logoNumbers = {1, 2});

} // namespace townbuilder
