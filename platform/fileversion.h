// Program-file versions. ELF files carry no version resource, so our programs
// hold their version text in a section ".fileversion", written at build time
// (velmora_embed_file_version in cmake/VelmoraHelpers.cmake). The update centre
// reads it from the file without running it.
#pragma once

#include <QString>

namespace plat {

// The printable text of the ".fileversion" section of an ELF file (32 or 64 bit,
// either byte order), cut at the first NUL and at 256 bytes. "0.0.0.0" for a
// missing or unreadable file, a file that is not ELF, a damaged header or section
// table, a missing section, or a text shorter than two characters.
QString readFileVersion(const QString& path);

} // namespace plat
