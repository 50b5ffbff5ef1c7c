// RAR 4 archives with stored (uncompressed) entries, as module updates arrive,
// and hostile variants: names with "..", absolute names, links, folders.
#pragma once

#include <QByteArray>

#include <vector>

namespace townbuilder {

struct RarEntry {
    QByteArray Name;    // as stored: code page 866 bytes, or UTF-8 when Unicode is set
    QByteArray Data;    // the file's bytes, or a link's target
    bool Unicode = false;
    bool Link = false;      // a Unix symbolic link to Data
    bool Directory = false; // a folder entry (Data is ignored)
};

// Marker, main header, one file header with its data per entry, and the end
// block unless withEnd is false.
QByteArray rar4StoredBytes(const std::vector<RarEntry>& entries, bool withEnd = true);
void writeRar4Stored(const QString& path, const std::vector<RarEntry>& entries);
// The same in the RAR 5 layout (names always UTF-8; Unicode and Link are ignored).
QByteArray rar5StoredBytes(const std::vector<RarEntry>& entries, bool withEnd = true);

} // namespace townbuilder
