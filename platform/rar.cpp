/*
 * Reads RAR 4 and RAR 5 archives through libarchive and unpacks them into a folder by way of a
 * temporary one. OpenArchive also walks the archive's blocks itself; that result later decides
 * whether the end of the archive is accepted and which checksum an entry must have. Callers
 * alternate ReadHeader and ProcessFile, which share the pending flag and the counters in Archive.
 * ExtractSafely runs that loop, checks the databases among the unpacked files, and only then
 * renames the files into place, moving old ones aside so that a failure can be undone.
 */
#include "platform/rar.h"

#include "platform/fs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <clocale>
#include <cstdio>
#include <locale.h>
#include <optional>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

namespace plat::rar {

namespace {

// libarchive converts names into the locale's character set: make it UTF-8 for
// the duration of a call, whatever the process locale is.
class Utf8Locale {
public:
    // uselocale switches the calling thread only, and the locale object is made once and kept.
    // When the system has no C.UTF-8, previous_ stays null and the destructor has nothing to
    // restore.
    Utf8Locale() {
        static const locale_t utf8 = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (utf8 != static_cast<locale_t>(nullptr)) previous_ = ::uselocale(utf8);
    }
    ~Utf8Locale() {
        if (previous_ != static_cast<locale_t>(nullptr)) ::uselocale(previous_);
    }
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

private:
    locale_t previous_ = static_cast<locale_t>(nullptr);
};

// libarchive neither insists on the end block of an archive nor checks the data
// of stored RAR 4 entries, so a cut or damaged module would pass: walk the blocks
// once, checking every header and keeping the entries' checksums.
struct BlockScan {
    bool known = false;    // a RAR 4 or RAR 5 marker
    bool complete = false; // every header sound, up to the end block
    std::vector<std::optional<uint32_t>> crcs; // per file entry, in order
};

// Little-endian, so the last byte goes in first: 34 12 gives 0x1234. The caller makes sure that at
// + bytes lies within b.
uint32_t le(const QByteArray& b, qsizetype at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
    return v;
}

uint32_t crcOf(const QByteArray& b, qsizetype from, qsizetype count) {
    return static_cast<uint32_t>(
        ::crc32(0, reinterpret_cast<const Bytef*>(b.constData()) + from, static_cast<uInt>(count)));
}

// Blocks start right after the 7-byte marker. Each header holds its checksum in bytes 0-1, its
// type in 2, flags in 3-4 and its own size in 5-6. Any early return leaves complete false, which
// ReadHeader later reports as bad data.
void scanRar4(QFile& f, BlockScan& scan) {
    qint64 pos = 7;
    for (;;) {
        if (!f.seek(pos)) return;
        const QByteArray base = f.peek(7);
        if (base.size() < 7) return;
        const uint32_t type = le(base, 2, 1), flags = le(base, 3, 2), size = le(base, 5, 2);
        if (size < 7) return;
        const QByteArray header = f.read(size);
        if (header.size() < static_cast<qsizetype>(size)) return;
        if ((crcOf(header, 2, size - 2) & 0xFFFF) != le(header, 0, 2)) return;
        if (type == 0x7B) {
            scan.complete = true;
            return;
        }
        qint64 data = 0;
        if (type == 0x74) {
            if (size < 32 || ((flags & 0x100) != 0 && size < 40)) return;
            data = le(header, 7, 4);
            // Packed sizes beyond 32 bits keep their upper half at offset 32: low 5 and high 1
            // give 4294967301 bytes. Hence the 40-byte minimum above.
            if ((flags & 0x100) != 0) data += static_cast<qint64>(le(header, 32, 4)) << 32;
            scan.crcs.push_back(le(header, 16, 4));
        } else if ((flags & 0x8000) != 0) {
            if (size < 11) return;
            data = le(header, 7, 4);
        }
        pos += size + data;
    }
}

// A RAR 5 variable-length integer at pos of b; false when it runs past the end.
bool vint(const QByteArray& b, qsizetype& pos, uint64_t& v) {
    // Seven bits a byte, lowest group first, the top bit set while more follow: AC 02 gives 44 + 2
    // * 128 = 300. Shifts 0 to 63 allow ten bytes at most.
    v = 0;
    for (int shift = 0; shift < 64 && pos < b.size(); shift += 7) {
        const uint8_t byte = static_cast<uint8_t>(b[pos++]);
        v |= static_cast<uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) return true;
    }
    return false;
}

// Blocks start after the 8-byte marker: a 4-byte CRC, the header size as a variable-length
// integer, then that many bytes. As with RAR 4, an early return leaves the archive incomplete.
void scanRar5(QFile& f, BlockScan& scan) {
    qint64 pos = 8;
    for (;;) {
        if (!f.seek(pos)) return;
        // Room for the 4-byte CRC and the longest integer, 10 bytes. peek leaves the position
        // alone, so the read below starts at the CRC again.
        const QByteArray start = f.peek(14);
        qsizetype at = 4;
        uint64_t size = 0;
        if (!vint(start, at, size) || size == 0 || size > (2u << 20)) return;
        // size counts from behind itself: a one-byte size of 32 leaves at at 5, so the header
        // takes 37 bytes.
        const QByteArray header = f.read(at + static_cast<qsizetype>(size));
        if (header.size() < at + static_cast<qsizetype>(size)) return;
        if (crcOf(header, 4, header.size() - 4) != le(header, 0, 4)) return;
        uint64_t type = 0, flags = 0, extra = 0, data = 0;
        if (!vint(header, at, type) || !vint(header, at, flags)) return;
        // The optional fields stand in this order; each must be consumed when its flag is set, or
        // at would be wrong for the fields after it.
        if ((flags & 0x0001) != 0 && !vint(header, at, extra)) return;
        if ((flags & 0x0002) != 0 && !vint(header, at, data)) return;
        if (type == 5) {
            scan.complete = true;
            return;
        }
        if (type == 2) {
            uint64_t fileFlags = 0, unpacked = 0, attributes = 0;
            if (!vint(header, at, fileFlags) || !vint(header, at, unpacked) || !vint(header, at, attributes)) return;
            if ((fileFlags & 0x0002) != 0) at += 4;
            std::optional<uint32_t> crc;
            if ((fileFlags & 0x0004) != 0) {
                if (at + 4 > header.size()) return;
                crc = le(header, at, 4);
            }
            // Pushed even when empty, since ProcessFile finds the checksum by the entry's position
            // in the archive.
            scan.crcs.push_back(crc);
        }
        // data may be any 64-bit value; bounded by the file size, it cannot turn negative in the
        // cast and move pos back.
        if (data > static_cast<uint64_t>(f.size())) return;
        pos += header.size() + static_cast<qint64>(data);
    }
}

BlockScan scanBlocks(const QString& path) {
    BlockScan scan;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return scan;
    const QByteArray marker = f.read(8);
    // The length is given because the marker ends in a zero byte. Its seventh byte, 0 here and 1
    // in RAR 5, tells the formats apart.
    if (marker.startsWith(QByteArray("Rar!\x1A\x07\x00", 7))) {
        scan.known = true;
        scanRar4(f, scan);
    } else if (marker == QByteArray("Rar!\x1A\x07\x01\x00", 8)) {
        scan.known = true;
        scanRar5(f, scan);
    }
    return scan;
}

} // namespace

class Archive {
public:
    ~Archive() {
        if (a != nullptr) archive_read_free(a);
    }
    struct archive* a = nullptr;
    struct archive_entry* entry = nullptr; // the current header's, owned by a
    bool pending = false;                  // the current entry's data is not read yet
    Limits limits;
    qint64 total = 0;
    int entries = 0;
    std::function<int(int, qint64)> callback;
    BlockScan blocks;
    int headers = 0;      // read so far
    qint64 entryCap = -1; // the most the current entry may unpack to; -1: only the total counts
};

void ArchiveCloser::operator()(Archive* a) const {
    delete a;
}

Handle OpenArchive(const QString& path, int openMode, const Limits& limits) {
    (void)openMode; // listing and extraction read the same way
    Utf8Locale utf8;
    Handle h(new Archive);
    h->limits = limits;
    h->a = archive_read_new();
    if (h->a == nullptr) return {};
    archive_read_support_format_rar(h->a);
    archive_read_support_format_rar5(h->a);
    archive_read_set_format_option(h->a, "rar", "hdrcharset", "CP866");
    if (archive_read_open_filename(h->a, QFile::encodeName(path).constData(), 64 * 1024) != ARCHIVE_OK) return {};
    h->blocks = scanBlocks(path);
    return h;
}

void SetCallback(Archive& archive, std::function<int(int, qint64)> callback) {
    archive.callback = std::move(callback);
}

int ReadHeader(Archive& archive, HeaderData& header) {
    Utf8Locale utf8;
    archive.pending = false;
    const int r = archive_read_next_header(archive.a, &archive.entry);
    // For a recognised marker the end counts only when the block walk reached the end block with
    // every header intact; otherwise a cut archive would look finished.
    if (r == ARCHIVE_EOF) return !archive.blocks.known || archive.blocks.complete ? kEndArchive : kBadData;
    // Format 0 means libarchive has not recognised the file as an archive; any other value means
    // damage further on.
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return archive_format(archive.a) == 0 ? kBadArchive : kBadData;
    const char* utf8Name = archive_entry_pathname_utf8(archive.entry);
    const char* rawName = archive_entry_pathname(archive.entry);
    header.FileName = utf8Name != nullptr ? QString::fromUtf8(utf8Name)
                                          : QString::fromLocal8Bit(rawName != nullptr ? rawName : "");
    header.UnpSize = archive_entry_size_is_set(archive.entry) ? archive_entry_size(archive.entry) : -1;
    header.PlainFile = archive_entry_filetype(archive.entry) == AE_IFREG &&
                       archive_entry_hardlink(archive.entry) == nullptr &&
                       archive_entry_symlink(archive.entry) == nullptr;
    archive.pending = true;
    ++archive.headers;
    return kSuccess;
}

int ProcessFile(Archive& archive, int operation, const QString& destFolder) {
    if (!archive.pending) return kBadData;
    archive.pending = false;
    Utf8Locale utf8;
    if (operation == kSkip) return archive_read_data_skip(archive.a) == ARCHIVE_OK ? kSuccess : kBadData;

    // An operation other than kSkip and kExtract reads the data through and checks it without
    // writing; neither the limits nor the callback apply to it.
    const bool write = operation == kExtract;
    QFile out;
    if (write) {
        const char* name = archive_entry_pathname_utf8(archive.entry);
        const QString fileName = QString::fromUtf8(name != nullptr ? name : "");
        // The name comes from the archive: with a path in it, or through a link, data could land
        // outside destFolder.
        if (!isBareFileName(fileName) || archive_entry_filetype(archive.entry) != AE_IFREG ||
            archive_entry_hardlink(archive.entry) != nullptr || archive_entry_symlink(archive.entry) != nullptr)
            return kRefused;
        if (++archive.entries > archive.limits.maxEntries) return kRefused;
        out.setFileName(QDir(destFolder).filePath(fileName));
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return kCreate;
    }
    const size_t index = static_cast<size_t>(archive.headers - 1);
    const bool checkCrc = index < archive.blocks.crcs.size() && archive.blocks.crcs[index].has_value();
    const uint32_t wantCrc = checkCrc ? archive.blocks.crcs[index].value_or(0) : 0;
    uLong crc = ::crc32(0, nullptr, 0);
    qint64 entryBytes = 0;
    char buffer[64 * 1024];
    for (;;) {
        const la_ssize_t n = archive_read_data(archive.a, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) return kBadData;
        crc = ::crc32(crc, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(n));
        if (!write) continue;
        archive.total += n;
        entryBytes += n;
        // Counts real bytes before they are written, whatever size the header declared: with a
        // limit of 100000, a second full buffer makes 131072 and is refused after 65536 bytes
        // written.
        if (archive.total > archive.limits.maxTotalBytes) return kRefused;
        if (archive.entryCap >= 0 && entryBytes > archive.entryCap) return kRefused;
        if (out.write(buffer, n) != n) return kWrite;
        if (archive.callback && archive.callback(kCallbackProcessData, n) != 0) return kAborted;
    }
    if (checkCrc && static_cast<uint32_t>(crc) != wantCrc) return kBadData;
    // QFile buffers writes, so a full disk may show only at the flush.
    if (write && !out.flush()) return kWrite;
    return kSuccess;
}

void CloseArchive(Handle& archive) {
    archive.reset();
}

namespace {

// Opens, has the shape it must have, passes quick_check and holds the tables
// (any one table when none is named): an empty file or another program's
// database is no town database.
bool soundDatabase(const QString& path, const AcceptedFile* as) {
    try {
        db::Connection c;
        c.Open(path, db::OpenMode::ReadOnly);
        // The shape first: it reads only the schema, and refuses what quick_check would not.
        if (as != nullptr && !as->Schema.empty() && !db::SchemaMismatch(c, as->Schema).isEmpty())
            return false;
        db::Query q(&c);
        q.SQL = QStringLiteral("PRAGMA quick_check");
        q.Open();
        if (q.IsEmpty() || q.FieldAt(0).AsString() != u"ok") return false;
        q.SQL = QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'");
        q.Open();
        std::vector<QString> held;
        for (; !q.Eof(); q.Next())
            held.push_back(q.FieldAt(0).AsString());
        // SQLite opens an empty file as a database without tables, and it passes quick_check; this
        // line refuses it.
        if (held.empty()) return false;
        for (const QString& t : as != nullptr ? as->Tables : std::vector<QString>{})
            if (std::none_of(held.begin(), held.end(),
                             [&](const QString& h) { return h.compare(t, Qt::CaseInsensitive) == 0; }))
                return false;
        return true;
    } catch (const db::DbError&) {
        return false;
    }
}

bool fail(QString* error, const QString& why) {
    if (error != nullptr) *error = why;
    return false;
}

} // namespace

namespace {

const AcceptedFile* acceptedAs(const std::vector<AcceptedFile>& accepted, const QString& name) {
    for (const AcceptedFile& f : accepted)
        if (f.Name.compare(name, Qt::CaseInsensitive) == 0) return &f;
    return nullptr;
}

bool renamePath(const QString& from, const QString& to) {
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// accepted null: any bare name.
bool extract(const QString& archivePath, const QString& destFolder, const std::vector<AcceptedFile>* accepted,
             const Limits& limits, QString* error) {
    const QString dest = QFileInfo(destFolder).absoluteFilePath();
    if (!QFileInfo(dest).isDir()) return fail(error, QStringLiteral("no folder ") + dest);
    // Inside dest, so that both are on one file system, as rename() requires. The destructor
    // removes the folder with whatever is left in it, on every return.
    QTemporaryDir temp(QDir(dest).filePath(QStringLiteral(".unpack-XXXXXX")));
    if (!temp.isValid()) return fail(error, QStringLiteral("cannot make a folder in ") + dest);
    const QDir unpacked(temp.path());

    Handle archive = OpenArchive(QFileInfo(archivePath).absoluteFilePath(), kOpenExtract, limits);
    if (!archive) return fail(error, QStringLiteral("not a RAR archive"));
    std::vector<QString> names;
    for (;;) {
        HeaderData header;
        const int r = ReadHeader(*archive, header);
        if (r == kEndArchive) break;
        if (r != kSuccess) return fail(error, QStringLiteral("damaged archive (%1)").arg(r));
        if (accepted != nullptr && acceptedAs(*accepted, header.FileName) == nullptr)
            return fail(error, QStringLiteral("an entry not accepted here: ") + header.FileName);
        // Compared without case, because two names that differ only in case could get the same
        // target below.
        for (const QString& n : names)
            if (n.compare(header.FileName, Qt::CaseInsensitive) == 0)
                return fail(error, QStringLiteral("repeated entry ") + header.FileName);
        const AcceptedFile* as = accepted != nullptr ? acceptedAs(*accepted, header.FileName) : nullptr;
        // Set anew for each entry, between its header and its data; -1 clears the cap of the one
        // before.
        archive->entryCap = as != nullptr && as->MaxBytes > 0 ? as->MaxBytes : -1;
        if (header.UnpSize > limits.maxTotalBytes ||
            (archive->entryCap >= 0 && header.UnpSize > archive->entryCap))
            return fail(error, QStringLiteral("entry too large"));
        const int p = ProcessFile(*archive, kExtract, temp.path());
        if (p != kSuccess) return fail(error, QStringLiteral("entry %1 not extracted (%2)").arg(header.FileName).arg(p));
        names.push_back(header.FileName);
    }
    // Reached only after ReadHeader accepted the end, so no file goes into dest from an archive
    // that is damaged further on.
    CloseArchive(archive);

    std::vector<QString> targets;
    for (const QString& n : names) {
        const AcceptedFile* as = accepted != nullptr ? acceptedAs(*accepted, n) : nullptr;
        // With a list, the file's entry there says whether it is a database; without one, the
        // ending .db does, and one table of any name is enough.
        const bool database = as != nullptr ? !as->Tables.empty() || !as->Schema.empty()
                                            : n.endsWith(QStringLiteral(".db"), Qt::CaseInsensitive);
        if (database && !soundDatabase(unpacked.filePath(n), as))
            return fail(error, QStringLiteral("damaged database ") + n);
        // Takes over the spelling of a file already there: with town.db in dest, TOWN.DB replaces
        // it and no second file appears.
        QString target = findFileCaseInsensitive(dest, n);
        if (target.isEmpty()) target = QDir(dest).filePath(n);
        struct stat st {};
        // lstat, so a link to a folder does not count as a folder: the link itself is replaced.
        if (::lstat(QFile::encodeName(target).constData(), &st) == 0 && S_ISDIR(st.st_mode))
            return fail(error, QStringLiteral("a folder stands where ") + n + QStringLiteral(" goes"));
        targets.push_back(target);
    }
    // rename() replaces a file at once: a reader sees the old file or the new one.
    // The old files wait in the private folder until every new one is in place.
    const auto oldCopy = [&](size_t i) { return unpacked.filePath(QStringLiteral(".old-%1").arg(i)); };
    std::vector<bool> hadOld(names.size(), false);
    for (size_t i = 0; i < names.size(); ++i) {
        // exists() follows links and is false for a dangling one, which still has to be moved
        // aside and restored.
        hadOld[i] = QFileInfo::exists(targets[i]) || QFileInfo(targets[i]).isSymLink();
        // The order matters: the new file moves in only once the old one, if any, is in the
        // private folder, or there would be nothing to restore.
        const bool placed = (!hadOld[i] || renamePath(targets[i], oldCopy(i))) &&
                            renamePath(unpacked.filePath(names[i]), targets[i]);
        if (placed) continue;
        // The old file was moved but the new one did not arrive: put it back. When the first
        // rename failed, the old file is still in its place.
        if (hadOld[i] && !QFileInfo::exists(targets[i])) renamePath(oldCopy(i), targets[i]);
        // Undoes the earlier files, last first: a failure at i = 2 restores 1, then 0. Renaming
        // the old copy back overwrites the new file; a file that had no predecessor is removed.
        for (size_t j = i; j-- > 0;) {
            if (hadOld[j]) renamePath(oldCopy(j), targets[j]);
            else QFile::remove(targets[j]);
        }
        return fail(error, QStringLiteral("cannot replace ") + targets[i]);
    }
    return true;
}

} // namespace

bool ExtractSafely(const QString& archivePath, const QString& destFolder, const Limits& limits, QString* error) {
    // No list: any bare name is accepted, and only limits bounds the sizes.
    return extract(archivePath, destFolder, nullptr, limits, error);
}

bool ExtractSafely(const QString& archivePath, const QString& destFolder, const std::vector<AcceptedFile>& accepted,
                   const Limits& limits, QString* error) {
    return extract(archivePath, destFolder, &accepted, limits, error);
}

} // namespace plat::rar
