// RAR archives (RAR 4 and RAR 5) over libarchive, in the shape of the five calls
// the guide's module updates use: open, progress callback, next header, process
// the entry, close. RAR 4 names without the Unicode flag are code page 866.
// ExtractSafely is the whole unpacking of a module archive into a folder.
#pragma once

#include "platform/db.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace plat::rar {

// Results of ReadHeader and ProcessFile.
inline constexpr int kSuccess = 0;
inline constexpr int kEndArchive = 10;
inline constexpr int kBadData = 12;    // damaged or truncated
inline constexpr int kBadArchive = 13; // not an archive of a known kind
inline constexpr int kCreate = 16;     // the output file cannot be made
inline constexpr int kWrite = 19;
inline constexpr int kRefused = 24; // an entry that is not a plain file with a bare name, or over a cap
inline constexpr int kAborted = 25; // the callback asked to stop

inline constexpr int kOpenList = 0;
inline constexpr int kOpenExtract = 1;
inline constexpr int kSkip = 0;
inline constexpr int kTest = 1;
inline constexpr int kExtract = 2;

inline constexpr int kCallbackProcessData = 1;

struct Limits {
    qint64 maxTotalBytes = qint64(4) << 30; // unpacked bytes over all entries
    int maxEntries = 256;
};

struct HeaderData {
    QString FileName; // "/" between folders
    qint64 UnpSize = -1;
    bool PlainFile = false; // a regular file, not a folder, link or device
};

class Archive;
struct ArchiveCloser {
    void operator()(Archive* a) const;
};
using Handle = std::unique_ptr<Archive, ArchiveCloser>;

// Null when the file cannot be opened or is not a RAR archive.
Handle OpenArchive(const QString& path, int openMode, const Limits& limits = {});
// Receives (kCallbackProcessData, bytes just written); a non-zero answer stops.
void SetCallback(Archive& archive, std::function<int(int message, qint64 bytes)> callback);
int ReadHeader(Archive& archive, HeaderData& header);
// Extracts the current entry into destFolder under its own name, which must be a
// bare file name; the file must not exist yet. kSkip and kTest write nothing.
int ProcessFile(Archive& archive, int operation, const QString& destFolder);
void CloseArchive(Handle& archive);

// A file an archive may bring into the folder: its name (compared ignoring
// case) and, for a database, the tables the program reads from it, or the
// whole shape its readers trust.
struct AcceptedFile {
    QString Name;
    std::vector<QString> Tables;         // not empty: an SQLite database that must hold them
    std::vector<db::TableSchema> Schema; // not empty: an SQLite database of this shape (db::SchemaMismatch)
    qint64 MaxBytes = 0;                 // not 0: the most the file may unpack to
};

// Unpacks every entry of archivePath into a private folder inside destFolder,
// then moves the files into destFolder by rename, replacing files of the same
// name (ignoring case). All or nothing: refused when an entry is not a plain
// file with a bare name, names repeat, a cap is passed, the archive is damaged
// or does not reach its end, or an entry named "*.db" is not a sound SQLite
// database (it opens, passes quick_check and holds a table); destFolder is then
// unchanged, and a rename that fails puts back the files already replaced.
// error receives why.
bool ExtractSafely(const QString& archivePath, const QString& destFolder, const Limits& limits = {},
                   QString* error = nullptr);
// The same for an archive that may bring only the accepted files: any other
// name refuses it whole, and each accepted database must hold its tables.
bool ExtractSafely(const QString& archivePath, const QString& destFolder, const std::vector<AcceptedFile>& accepted,
                   const Limits& limits = {}, QString* error = nullptr);

} // namespace plat::rar
