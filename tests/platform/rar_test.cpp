/*
 * Feeds archives built in memory to the RAR reader and checks what reaches a town folder. The
 * first test walks the low-level calls one by one; the others go through ExtractSafely, which
 * either takes an archive whole or leaves the folder as it was. Most of them therefore take a
 * snapshot of the folder, try an archive and compare. The fixture gives each test a fresh
 * temporary tree with two files in the town and one path, upd.rar, where the archives are written
 * in turn.
 */
#include "platform/rar.h"
#include "tests/support/file_bytes.h"
#include "townbuilder/rar_archive.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>

namespace {

using townbuilder::RarEntry;

using testsupport::fileBytes;

// gtest's ASSERT macros need a function returning void. A failure here marks the test failed but
// returns from this helper alone, so the caller runs on.
void writeFile(const QString& path, const QByteArray& bytes) {
    ASSERT_TRUE(testsupport::writeFileBytes(path, bytes));
}

// The value goes between the quotes as it is, so it must not hold a single quote. The table is
// named t, which the test of accepted files relies on.
QByteArray sqliteBytes(const QString& scratch, const char* value) {
    return testsupport::sqliteBytes(
        scratch, (std::string("CREATE TABLE t(v TEXT); INSERT INTO t VALUES('") + value + "');").c_str());
}

// Every file under dir with its bytes, names relative to dir.
std::map<QString, QByteArray> snapshot(const QString& dir) {
    // One level is read: a sub-folder counts as "<dir>" and its contents are not compared. Hidden
    // and system entries are listed too, so that a working folder left behind by an extraction
    // would change the result.
    std::map<QString, QByteArray> out;
    QDir d(dir);
    for (const QFileInfo& fi : d.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        out[fi.fileName()] = fi.isDir() ? QByteArray("<dir>") : fileBytes(fi.filePath());
    return out;
}

// The town lies two levels down, in town/inner, so that an entry climbing out with "../x" would
// land in dir/town, still inside the temporary folder, where a snapshot can find it.
class Rar : public ::testing::Test {
protected:
    void SetUp() override {
        town = dir.filePath("town/inner");
        QDir().mkpath(town);
        writeFile(town + "/afisha.db", "old events");
        writeFile(town + "/keep.txt", "untouched");
    }
    QString archive(const std::vector<RarEntry>& entries, bool withEnd = true) {
        return archiveOf(townbuilder::rar4StoredBytes(entries, withEnd));
    }
    // Each archive takes the place of the one before under the same path, outside the town so that
    // it never shows in a snapshot of it. A path returned earlier then leads to the newer bytes.
    QString archiveOf(const QByteArray& bytes) {
        const QString path = dir.filePath("upd.rar");
        writeFile(path, bytes);
        return path;
    }
    QTemporaryDir dir;
    QString town;
};

TEST_F(Rar, HeadersNamesSizesAndProgressThroughTheFiveCalls) {
    // "Афиша.txt" in code page 866, and a Unicode name given as UTF-8.
    const QByteArray cp866Name("\x80\xe4\xa8\xe8\xa0.txt");
    // After the name and the data come flags for a Unicode name, a link and a folder, in that
    // order. The third entry is thus a folder without data.
    const QString path = archive({{cp866Name, "abc"},
                                  {QString::fromUtf8("Тв.txt").toUtf8(), QByteArray(70000, 'z'), true},
                                  {"sub", {}, false, false, true}});
    plat::rar::Handle a = plat::rar::OpenArchive(path, plat::rar::kOpenExtract);
    ASSERT_TRUE(a);
    qint64 progress = 0;
    // The callback is told the size of each piece of unpacked data, and answering 0 lets the
    // extraction go on. The sum is checked at the end: 3 bytes and 70000 bytes make 70003, and the
    // folder adds none.
    plat::rar::SetCallback(*a, [&](int message, qint64 bytes) {
        EXPECT_EQ(message, plat::rar::kCallbackProcessData);
        progress += bytes;
        return 0;
    });
    QDir().mkpath(dir.filePath("out"));
    plat::rar::HeaderData h;
    ASSERT_EQ(plat::rar::ReadHeader(*a, h), plat::rar::kSuccess);
    EXPECT_EQ(h.FileName, QString::fromUtf8("Афиша.txt"));
    EXPECT_EQ(h.UnpSize, 3);
    EXPECT_TRUE(h.PlainFile);
    EXPECT_EQ(plat::rar::ProcessFile(*a, plat::rar::kExtract, dir.filePath("out")), plat::rar::kSuccess);
    ASSERT_EQ(plat::rar::ReadHeader(*a, h), plat::rar::kSuccess);
    EXPECT_EQ(h.FileName, QString::fromUtf8("Тв.txt"));
    EXPECT_EQ(h.UnpSize, 70000);
    EXPECT_EQ(plat::rar::ProcessFile(*a, plat::rar::kExtract, dir.filePath("out")), plat::rar::kSuccess);
    ASSERT_EQ(plat::rar::ReadHeader(*a, h), plat::rar::kSuccess);
    EXPECT_FALSE(h.PlainFile);
    // A folder entry is reported by ReadHeader but refused by ProcessFile. The refusal does not
    // end the walk: the next ReadHeader still arrives at the end of the archive.
    EXPECT_EQ(plat::rar::ProcessFile(*a, plat::rar::kExtract, dir.filePath("out")), plat::rar::kRefused);
    EXPECT_EQ(plat::rar::ReadHeader(*a, h), plat::rar::kEndArchive);
    plat::rar::CloseArchive(a);
    // Closing empties the handle, so the variable can be used again for the second opening below.
    EXPECT_FALSE(a);
    EXPECT_EQ(progress, 70003);
    EXPECT_EQ(fileBytes(dir.filePath(QString::fromUtf8("out/Афиша.txt"))), "abc");
    EXPECT_EQ(fileBytes(dir.filePath(QString::fromUtf8("out/Тв.txt"))), QByteArray(70000, 'z'));

    // A callback that answers non-zero stops the entry.
    a = plat::rar::OpenArchive(path, plat::rar::kOpenExtract);
    ASSERT_TRUE(a);
    plat::rar::SetCallback(*a, [](int, qint64) { return 1; });
    ASSERT_EQ(plat::rar::ReadHeader(*a, h), plat::rar::kSuccess);
    QDir().mkpath(dir.filePath("out2"));
    EXPECT_EQ(plat::rar::ProcessFile(*a, plat::rar::kExtract, dir.filePath("out2")), plat::rar::kAborted);

    writeFile(dir.filePath("plain.rar"), "this is not an archive at all");
    // A file without the RAR marker and a file that does not exist both give an empty handle, so
    // callers have a single thing to test.
    EXPECT_FALSE(plat::rar::OpenArchive(dir.filePath("plain.rar"), plat::rar::kOpenExtract));
    EXPECT_FALSE(plat::rar::OpenArchive(dir.filePath("missing.rar"), plat::rar::kOpenExtract));
}

TEST_F(Rar, ExtractSafelyReplacesTheTownFilesByName) {
    const QByteArray db = sqliteBytes(dir.path(), "new");
    // The town's file is found whatever its letter case.
    ASSERT_TRUE(QFile::rename(town + "/afisha.db", town + "/Afisha.db"));
    QString error;
    ASSERT_TRUE(plat::rar::ExtractSafely(archive({{"afisha.db", db}, {"tv.txt", "programme"}}), town, {}, &error))
        << error.toStdString();
    // Three files are expected: Afisha.db under the town's own spelling with the archive's bytes,
    // tv.txt as a new file, and keep.txt, which the archive does not mention.
    const auto files = snapshot(town);
    EXPECT_EQ(files.size(), 3u); // no private folder left behind
    EXPECT_EQ(files.at("Afisha.db"), db);
    EXPECT_EQ(files.at("tv.txt"), "programme");
    EXPECT_EQ(files.at("keep.txt"), "untouched");
}

TEST_F(Rar, Rar5ArchivesExtractAndTheirHostileFormsAreRefused) {
    const QByteArray db = sqliteBytes(dir.path(), "five");
    const QByteArray good =
        townbuilder::rar5StoredBytes({{"afisha.db", db}, {QString::fromUtf8("тв.txt").toUtf8(), "programme"}});
    // The end block takes 8 bytes, so the last data byte is at size - 9 and size - 11 is the first
    // m of "programme". It becomes "prograXme", with the stored checksum left as it was.
    QByteArray badCrc = good;
    badCrc[badCrc.size() - 11] = 'X'; // inside the last entry's data, before the 8-byte end block
    const auto before = snapshot(town);
    const std::pair<const char*, QByteArray> bad[] = {
        {"bad checksum", badCrc},
        {"dot-dot", townbuilder::rar5StoredBytes({{"tv.txt", "p"}, {"../x", "evil"}})},
        {"folder", townbuilder::rar5StoredBytes({{"sub/afisha.db", db}})},
        {"cut in the data", good.left(good.size() - 40)},
    };
    for (const auto& [what, bytes] : bad) {
        EXPECT_FALSE(plat::rar::ExtractSafely(archiveOf(bytes), town)) << what;
        EXPECT_EQ(snapshot(town), before) << what;
    }
    QString error;
    // The sound archive comes last because it changes the town, and before would no longer
    // describe it. Its success also shows that the damage, not the format, caused the refusals
    // above.
    ASSERT_TRUE(plat::rar::ExtractSafely(archiveOf(good), town, {}, &error)) << error.toStdString();
    EXPECT_EQ(fileBytes(town + "/afisha.db"), db);
    EXPECT_EQ(fileBytes(town + QString::fromUtf8("/тв.txt")), "programme");
}

TEST_F(Rar, HostileOrBrokenArchivesLeaveTheFolderAsItWas) {
    const QByteArray db = sqliteBytes(dir.path(), "new");
    // The database is the last entry, so that offsets counted from the end of the archive fall
    // into its data.
    const QByteArray good = townbuilder::rar4StoredBytes({{"tv.txt", "programme"}, {"afisha.db", db}});
    // An absolute name points into this test's own folder, outside the town.
    const QString outside = dir.filePath("abs-x");
    // The end block is 7 bytes long, so size - 10 is the third byte from the end of the data. The
    // XOR changes that byte whatever its value, where a fixed letter might happen to equal it.
    QByteArray badCrc = good;
    badCrc[badCrc.size() - 10] = static_cast<char>(badCrc[badCrc.size() - 10] ^ 0x55); // inside afisha.db's data
    struct Case {
        const char* what;
        QByteArray bytes;
        plat::rar::Limits limits;
    };
    // In several cases a harmless entry stands before the bad one; it must not reach the town
    // either. Limits hold the byte cap and then the entry cap: three entries exceed 2, and a
    // database with one table has at least two pages of 512 bytes, which is more than 1000.
    const std::vector<Case> cases = {
        {"dot-dot", townbuilder::rar4StoredBytes({{"tv.txt", "p"}, {"..\\x", "evil"}}), {}},
        {"dot-dot slash", townbuilder::rar4StoredBytes({{"../x", "evil"}}), {}},
        {"absolute", townbuilder::rar4StoredBytes({{QFile::encodeName(outside), "evil"}}), {}},
        {"sub-folder", townbuilder::rar4StoredBytes({{"sub\\afisha.db", db}}), {}},
        {"link", townbuilder::rar4StoredBytes({{"tv.txt", "p"}, {"afisha.db", "/etc/passwd", false, true}}), {}},
        {"folder entry", townbuilder::rar4StoredBytes({{"afisha.db", {}, false, false, true}}), {}},
        {"repeated name", townbuilder::rar4StoredBytes({{"tv.txt", "1"}, {"TV.TXT", "2"}}), {}},
        {"not RAR", QByteArray("PK\x03\x04 this is some other archive"), {}},
        {"empty file", QByteArray(), {}},
        {"cut in the data", good.left(good.size() - 200), {}},
        {"no end block", townbuilder::rar4StoredBytes({{"tv.txt", "programme"}}, false), {}},
        {"bad checksum", badCrc, {}},
        {"broken database", townbuilder::rar4StoredBytes({{"afisha.db", "SQLite format 3 and then rubbish"}}), {}},
        {"too many entries", townbuilder::rar4StoredBytes({{"a", "1"}, {"b", "1"}, {"c", "1"}}), {1 << 20, 2}},
        {"too many bytes", good, {1000, 256}},
    };
    const auto before = snapshot(town);
    // The parent shows the town as a bare "<dir>", so it can't replace the first snapshot; it is
    // there to catch a file that climbed out of the town.
    const auto parentBefore = snapshot(dir.filePath("town"));
    // The town is not rebuilt between cases. That works because each refusal has to leave it
    // unchanged, but one broken case may make the ones after it fail too.
    for (const Case& c : cases) {
        QString error;
        EXPECT_FALSE(plat::rar::ExtractSafely(archiveOf(c.bytes), town, c.limits, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
        EXPECT_EQ(snapshot(town), before) << c.what;
        EXPECT_EQ(snapshot(dir.filePath("town")), parentBefore) << c.what;
        EXPECT_FALSE(QFile::exists(outside)) << c.what;
    }
}

TEST_F(Rar, AnArchiveMayBringOnlyTheAcceptedFiles) {
    // An accepted file is given by its name and the tables its database must have. afisha.db needs
    // t, which sqliteBytes creates, and notes.txt has no such demand.
    const std::vector<plat::rar::AcceptedFile> accepted = {{"afisha.db", {"t"}}, {"notes.txt", {}}};
    const QByteArray db = sqliteBytes(dir.path(), "new");
    const QByteArray otherSchema = testsupport::sqliteBytes(dir.path(), "CREATE TABLE other(v TEXT);");
    writeFile(town + "/user.db", "comments");
    const auto before = snapshot(town);
    // user.db already exists in the town, so letting it through would overwrite the user's
    // comments. Where a good entry comes with a bad one, the good one must not be written either.
    const std::pair<const char*, std::vector<RarEntry>> refused[] = {
        {"another name", {{"user.db", db}}},
        {"another name in capitals", {{"USER.DB", db}}},
        {"a journal", {{"afisha.db", db}, {"afisha.db-journal", "x"}}},
        {"one good, one not", {{"afisha.db", db}, {"info.dat", "x"}}},
        {"empty database", {{"afisha.db", {}}}},
        {"another schema", {{"afisha.db", otherSchema}}},
    };
    for (const auto& [what, entries] : refused) {
        QString error;
        EXPECT_FALSE(plat::rar::ExtractSafely(archive(entries), town, accepted, {}, &error)) << what;
        EXPECT_FALSE(error.isEmpty()) << what;
        EXPECT_EQ(snapshot(town), before) << what;
    }
    QString error;
    // Names are compared without regard to letter case, and AFISHA.DB goes into the existing
    // afisha.db.
    ASSERT_TRUE(plat::rar::ExtractSafely(archive({{"AFISHA.DB", db}, {"notes.txt", "n"}}), town, accepted, {}, &error))
        << error.toStdString();
    EXPECT_EQ(fileBytes(town + "/afisha.db"), db);
    EXPECT_EQ(fileBytes(town + "/notes.txt"), "n");
    EXPECT_EQ(fileBytes(town + "/user.db"), "comments");
}

TEST_F(Rar, AnAcceptedFileMayUnpackOnlyToItsCap) {
    // The last field caps the unpacked size of that one file: notes.txt may have 4096 bytes, so
    // 4097 are refused and 4096 pass. A cap of 0 sets no bound of its own, which is why 9000 bytes
    // of other.txt are taken.
    const std::vector<plat::rar::AcceptedFile> accepted = {{"notes.txt", {}, {}, 4096}, {"other.txt", {}, {}, 0}};
    const auto before = snapshot(town);
    QString error;
    EXPECT_FALSE(plat::rar::ExtractSafely(archive({{"other.txt", "o"}, {"notes.txt", QByteArray(4097, 'n')}}), town,
                                          accepted, {}, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(snapshot(town), before);
    ASSERT_TRUE(plat::rar::ExtractSafely(
        archive({{"notes.txt", QByteArray(4096, 'n')}, {"other.txt", QByteArray(9000, 'o')}}), town, accepted, {},
        &error))
        << error.toStdString();
    EXPECT_EQ(fileBytes(town + "/notes.txt").size(), 4096);
}

TEST_F(Rar, AnEmptyDatabaseIsNoSoundOne) {
    const auto before = snapshot(town);
    // Two kinds of empty: a file of no bytes at all, and a database that has a version number set
    // but no table in it.
    for (const QByteArray& bytes : {QByteArray(), testsupport::sqliteBytes(dir.path(), "PRAGMA user_version = 3;")}) {
        EXPECT_FALSE(plat::rar::ExtractSafely(archive({{"afisha.db", bytes}}), town)) << bytes.size();
        EXPECT_EQ(snapshot(town), before);
    }
}

// A file the kernel refuses to replace, even for root; false when the file
// system or the user may not set the flag.
bool makeImmutable(const QString& path, bool on) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    // The flags are read first so that the file's other flags survive the change. If the reading
    // fails, the second call is skipped, as flags would then not hold the file's real state.
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

TEST_F(Rar, AFailedReplacementPutsBackTheFilesAlreadyReplaced) {
    writeFile(town + "/ndv.db", "old listings");
    const QString stuck = town + "/zz.txt";
    writeFile(stuck, "cannot go");
    if (!makeImmutable(stuck, true)) GTEST_SKIP() << "no immutable files here";
    const auto before = snapshot(town);
    const QByteArray db = sqliteBytes(dir.path(), "new");
    QString error;
    // zz.txt can't be replaced and comes last, after two databases were due to be replaced and
    // new.txt to be added. An undo must therefore restore old files and also remove a new one.
    const bool done = plat::rar::ExtractSafely(
        archive({{"afisha.db", db}, {"new.txt", "fresh"}, {"ndv.db", db}, {"zz.txt", "late"}}), town, {}, &error);
    const auto after = snapshot(town);
    // The flag is lifted before the fixture goes, since an immutable file can't be deleted and the
    // temporary folder would stay on the disk.
    makeImmutable(stuck, false);
    EXPECT_FALSE(done);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(after, before);
}

} // namespace

namespace {

// A byte of a RAR 4 block header flipped, everything else sound: each block's
// checksum is what tells a damaged header from a sound one.
TEST_F(Rar, ARar4BlockHeaderWhoseChecksumIsWrongIsRefused) {
    const QByteArray good = townbuilder::rar4StoredBytes({{"tv.txt", "programme"}, {"notes.txt", "n"}});
    // Marker (7), main header (13), then the first file header: its DOS time
    // lies 20 bytes into it. The end block is the last 7 bytes.
    constexpr qsizetype kMainReserved = 7 + 7, kFirstFileTime = 7 + 13 + 20;
    // The other two offsets come to 14, the first reserved byte of the main header, and 40, the
    // first byte of the file time. The end block begins with its own checksum, so here the
    // checksum is damaged and not the bytes it covers.
    const qsizetype endCrc = good.size() - 7;
    const auto flipped = [&](qsizetype at) {
        QByteArray b = good;
        b[at] = static_cast<char>(b[at] ^ 0x01);
        return b;
    };
    const std::pair<const char*, qsizetype> cases[] = {
        {"main header", kMainReserved}, {"file header", kFirstFileTime}, {"end block", endCrc}};
    const auto before = snapshot(town);
    for (const auto& [what, at] : cases) {
        QString error;
        EXPECT_FALSE(plat::rar::ExtractSafely(archiveOf(flipped(at)), town, {}, &error)) << what;
        EXPECT_EQ(snapshot(town), before) << what;
    }
    QString error;
    // The same archive without a flipped bit is accepted, which shows that the single bit was what
    // got the others refused.
    ASSERT_TRUE(plat::rar::ExtractSafely(archiveOf(good), town, {}, &error)) << error.toStdString();
    EXPECT_EQ(fileBytes(town + "/tv.txt"), "programme");
}

// The caps of an archive on both sides: exactly the limit is taken whole, one
// more is refused with nothing written. The byte cap counts all entries
// together, each of them under it.
TEST_F(Rar, TheEntryAndByteCapsHoldOnBothSides) {
    const std::vector<RarEntry> three = {
        {"a.txt", QByteArray(400, 'a')}, {"b.txt", QByteArray(400, 'b')}, {"c.txt", QByteArray(400, 'c')}};
    std::vector<RarEntry> four = three;
    four.push_back({"d.txt", "d"});
    std::vector<RarEntry> atDefault;
    for (int i = 0; i < 256; ++i)
        atDefault.push_back({"e" + QByteArray::number(i) + ".txt", QByteArray::number(i)});
    std::vector<RarEntry> overDefault = atDefault;
    overDefault.push_back({"last.txt", "x"});
    struct Case {
        const char* what;
        std::vector<RarEntry> entries;
        plat::rar::Limits limits;
        bool accepted;
    } cases[] = {
        {"entries at the cap", three, {1 << 20, 3}, true},
        {"one entry over the cap", four, {1 << 20, 3}, false},
        {"entries at the default cap of 256", atDefault, {}, true},
        {"one entry over the default cap", overDefault, {}, false},
        {"bytes at the cap", three, {1200, 256}, true},
        {"bytes one over the cap", three, {1199, 256}, false},
        {"bytes of three entries, each under the cap", three, {1000, 256}, false},
    };
    for (const Case& c : cases) {
        // Each case gets its own folder, because an accepted archive leaves its files behind and
        // would spoil the counts of the next case.
        QTemporaryDir scratch;
        const QString into = scratch.filePath("town");
        QDir().mkpath(into);
        writeFile(into + "/keep.txt", "untouched");
        const auto before = snapshot(into);
        QString error;
        EXPECT_EQ(plat::rar::ExtractSafely(archive(c.entries), into, c.limits, &error), c.accepted)
            << c.what << ": " << error.toStdString();
        if (c.accepted) {
            // The one file more than the archive holds is keep.txt.
            EXPECT_EQ(snapshot(into).size(), c.entries.size() + 1) << c.what;
            EXPECT_EQ(fileBytes(into + "/" + c.entries.back().Name), c.entries.back().Data) << c.what;
        } else {
            EXPECT_EQ(snapshot(into), before) << c.what; // no entry and no private folder left
        }
    }
}

} // namespace
