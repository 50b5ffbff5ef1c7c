/*
 * Tests the file helpers against a real file system: last lines, lookups and listings that ignore
 * case, private folders, the data root and the leftovers of saving. Most cases build their files
 * in a temporary folder of their own and look at the result with plain Qt or POSIX calls. Much of
 * what they check is refusal: devices, pipes, links, oversized files and names with a path in them
 * must be turned down without harm or delay.
 */
#include "platform/fs.h"
#include "platform/private_folder.h"
#include "tests/support/file_bytes.h"
#include "tests/support/read_only_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace plat;

namespace {

// ASSERT_TRUE returns from this function only, so after a failed open the failure is recorded and
// the calling test goes on. The file is closed on return, before the caller reads it, and an
// existing one is replaced.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

TEST(Fs, LastLineTable) {
    // One final line end belongs to the last line, so "abc\r\n" gives "abc", but a second one
    // makes an empty last line. A CR alone ends a line as well. An empty file gives an empty line,
    // which is not the same as no value.
    struct Row {
        const char* name;
        QByteArray content;
        QByteArray last;
    } rows[] = {
        {"one line", "abc", "abc"},
        {"final CRLF", "abc\r\n", "abc"},
        {"final LF", "first\nabc\n", "abc"},
        {"earlier lines", "x\r\ny\r\nabc", "abc"},
        {"empty last line", "abc\r\n\r\n", ""},
        {"lone CR", "x\rabc", "abc"},
        {"empty file", "", ""},
    };
    QTemporaryDir dir;
    for (const Row& r : rows) {
        const QString path = dir.filePath("f.txt");
        writeFile(path, r.content);
        const auto line = lastLineOfFile(path);
        ASSERT_TRUE(line.has_value()) << r.name;
        EXPECT_EQ(*line, r.last) << r.name;
    }
    EXPECT_FALSE(lastLineOfFile(dir.filePath("missing")).has_value());
    // Only a regular file within the size is read, whatever a link points at.
    ASSERT_TRUE(QFile::link("/dev/zero", dir.filePath("zero")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0600), 0);
    writeFile(dir.filePath("big"), QByteArray(5000, 'x'));
    ASSERT_TRUE(QFile::link(dir.filePath("big"), dir.filePath("link")));
    // None of them is read: a pipe would wait for a writer, a device never ends.
    const qint64 read = testsupport::bytesReadSoFar();
    EXPECT_FALSE(lastLineOfFile(dir.filePath("zero")).has_value());
    EXPECT_FALSE(lastLineOfFile(dir.filePath("fifo")).has_value());
    EXPECT_FALSE(lastLineOfFile(dir.path()).has_value());
    EXPECT_FALSE(lastLineOfFile(dir.filePath("big"), 4999).has_value());
    // The difference covers the four refusals above and must stay under 4096 bytes. Reading the
    // 5000-byte file would already exceed that, so it has to be refused by its size and not after
    // reading it.
    EXPECT_LT(testsupport::bytesReadSoFar() - read, 4096);
    // The limit is inclusive: the same 5000 bytes are refused at 4999 and read at 5000. A link to
    // a regular file is followed.
    EXPECT_EQ(lastLineOfFile(dir.filePath("link"), 5000)->size(), 5000);
}

TEST(Fs, CaseInsensitiveLookupPrefersTheExactName) {
    QTemporaryDir dir;
    writeFile(dir.filePath("Info.dat"), "x");
    // Only "Info.dat" exists so far, so it is the match; once "info.dat" is there too, the exact
    // name has to win.
    EXPECT_EQ(findFileCaseInsensitive(dir.path(), "info.dat"), dir.filePath("Info.dat"));
    writeFile(dir.filePath("info.dat"), "y");
    EXPECT_EQ(findFileCaseInsensitive(dir.path(), "info.dat"), dir.filePath("info.dat"));
    EXPECT_TRUE(findFileCaseInsensitive(dir.path(), "absent").isEmpty());
    // The name must be a single entry of the folder. Separators of both kinds and the dot names
    // give an empty result, so a lookup cannot lead out of it.
    for (const char* bad : {"../info.dat", "a/b", "a\\b", "..", "."})
        EXPECT_TRUE(findFileCaseInsensitive(dir.path(), QString::fromLatin1(bad)).isEmpty()) << bad;
}

TEST(Fs, ListingsAreSortedIgnoringCase) {
    QTemporaryDir dir;
    // Cyrillic names must ignore case too: by character code the capital of "Бета" comes before
    // the small letter of "альфа".
    for (const char* n : {"beta", "Alpha", "gamma", "Бета", "альфа"}) QDir(dir.path()).mkdir(QString::fromUtf8(n));
    const QStringList got = sortedEntries(dir.path(), QDir::Dirs | QDir::NoDotAndDotDot);
    EXPECT_EQ(got, (QStringList{"Alpha", "beta", "gamma", QString::fromUtf8("альфа"), QString::fromUtf8("Бета")}));
}

TEST(Fs, PrivateTempFolderIsOursAndClosed) {
    const QString folder = privateTempFolder();
    ASSERT_FALSE(folder.isEmpty());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    // The mask drops the file type bits and leaves the permissions, which must be the owner's
    // alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    // The folder was just opened to others. A second call must return the same path and close it
    // again.
    EXPECT_EQ(privateTempFolder(), folder);
    ::stat(QFile::encodeName(folder).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The user's own folders: made with their parents, closed to others, never a link
// or a file in the way; and whether a folder takes new files is tried, not guessed.
TEST(Fs, PrivateFoldersAndWhetherAFolderTakesFiles) {
    QTemporaryDir dir;
    const QString made = dir.filePath("a/b/c");
    ASSERT_TRUE(makePrivateFolder(made));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(made).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ::chmod(QFile::encodeName(made).constData(), 0755);
    EXPECT_TRUE(makePrivateFolder(made)); // closed again
    ::stat(QFile::encodeName(made).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_TRUE(QFile::link(made, dir.filePath("link")));
    EXPECT_FALSE(makePrivateFolder(dir.filePath("link")));
    writeFile(dir.filePath("file"), "x");
    EXPECT_FALSE(makePrivateFolder(dir.filePath("file")));
    // Here a plain file stands where a parent folder would be needed.
    EXPECT_FALSE(makePrivateFolder(dir.filePath("file/under")));

    EXPECT_TRUE(canCreateFilesIn(made));
    // Trying out whether files can be made must leave nothing behind, not even a hidden file.
    EXPECT_EQ(QDir(made).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    EXPECT_FALSE(canCreateFilesIn(dir.filePath("file")));
    EXPECT_FALSE(canCreateFilesIn(dir.filePath("missing")));
    {
        // The folder is read-only just for this inner scope, as the check after it expects files
        // to be accepted again.
        testsupport::ReadOnlyFolder readOnly(made);
        if (readOnly.ok()) {
            EXPECT_FALSE(canCreateFilesIn(made));
        }
    }
    EXPECT_TRUE(canCreateFilesIn(made));
}

TEST(Fs, UserDataRootFollowsXdg) {
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/some/where");
    EXPECT_EQ(userDataRoot(), QStringLiteral("/some/where"));
    // The XDG rules accept only absolute paths, so a relative one is ignored and the default under
    // the home folder is used.
    qputenv("XDG_DATA_HOME", "relative/path");
    EXPECT_EQ(userDataRoot(), qEnvironmentVariable("HOME") + "/.local/share");
    // The environment is shared by the whole process, so the old value is put back for the tests
    // that follow.
    qputenv("XDG_DATA_HOME", saved);
}

TEST(Fs, SaveTemporariesAreFoundAndBadFilesSetAsideWithoutLoss) {
    QTemporaryDir dir;
    const QString path = dir.filePath("Options.xml");
    // Where the file system has no unnamed temporaries, QSaveFile writes "<name>.XXXXXX".
    const QString temporary = "Options.xml.Ab12Cd";
    writeFile(dir.filePath(temporary), "half");
    writeFile(path, "one");
    ASSERT_TRUE(setAsideBadFile(path));
    writeFile(path, "two");
    ASSERT_TRUE(setAsideBadFile(path));
    EXPECT_FALSE(QFileInfo::exists(path));
    writeFile(path, "good");
    removeStaleSaveTemporaries(path);
    QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    // Four files exist before the clean-up: the good one, two set aside and the half-written
    // temporary. Only the temporary may go.
    ASSERT_EQ(left.size(), 3) << left.join(' ').toStdString();
    // entryList sorts by name, and the plain name comes before the longer ones that start with it.
    EXPECT_EQ(left[0], "Options.xml");
    // Both bad files are kept, the second under a name of its own.
    QStringList contents;
    for (const QString& name : left.mid(1)) {
        EXPECT_TRUE(name.startsWith("Options.xml.bad-")) << name.toStdString();
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        contents << QString::fromLatin1(f.readAll());
    }
    // Sorted so that the check does not depend on which set-aside name sorts first.
    contents.sort();
    EXPECT_EQ(contents, (QStringList{"one", "two"}));
    EXPECT_FALSE(setAsideBadFile(dir.filePath("absent.xml")));
}
