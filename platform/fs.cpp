/*
 * Finds the folders a program works with and does the file operations that need more care than a
 * plain open. Folder look-ups return an empty string when no usable folder is found, and callers
 * have to test for that. The private folders all pass through one check of type, owner and mode,
 * and names given for entries inside a folder must first pass the bare-name test. Where the kind
 * of file or the way it is created matters, system calls are used directly and Qt gets the
 * descriptor afterwards or not at all.
 */
#include "platform/fs.h"
#include "platform/private_folder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

// A local static is constructed at its first use, so the override can be set or read while other
// statics are still being initialised.
QString& programFolderOverride() {
    static QString folder;
    return folder;
}

} // namespace

// Without an override this asks the application object, which must exist by then.
QString programFolder() {
    if (!programFolderOverride().isEmpty()) return programFolderOverride();
    return QCoreApplication::applicationDirPath();
}

void setProgramFolder(const QString& folder) { programFolderOverride() = folder; }

QString currentFolder() { return QDir::currentPath(); }

namespace {

// The folder an XDG variable names when it is absolute, else its default under the home folder.
QString xdgFolder(const char* variable, const QString& underHome) {
    const QString xdg = qEnvironmentVariable(variable);
    // The XDG rules have a relative path ignored, so one falls through to the default under HOME.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) return QDir::cleanPath(xdg);
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) return {};
    return QDir::cleanPath(home + u'/' + underHome);
}

} // namespace

QString userDataRoot() {
    return xdgFolder("XDG_DATA_HOME", QStringLiteral(".local/share"));
}

QString userCacheRoot() {
    return xdgFolder("XDG_CACHE_HOME", QStringLiteral(".cache"));
}

namespace {

// Makes path a folder only we can enter; false for someone else's folder or a link.
bool ensurePrivateFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // An existing entry is no failure yet; the checks below decide whether it can be used.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // lstat looks at the entry itself, so a link shows up as a link and fails the folder test even
    // when it leads to a folder.
    if (::lstat(native.constData(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
    // A folder of ours that is open to others is tightened: 0755 & 0077 leaves 0055, so chmod has
    // to succeed.
    return (st.st_mode & 0077) == 0 || ::chmod(native.constData(), 0700) == 0;
}

} // namespace

// Parents are made with the usual permissions; only the last folder becomes private. The path is
// cleaned first because with a trailing slash, as in "a/b/", the parent would come out as "a/b"
// itself.
bool makePrivateFolder(const QString& path) {
    const QString clean = QDir::cleanPath(path);
    if (!QDir().mkpath(QFileInfo(clean).absolutePath())) return false;
    return ensurePrivateFolder(clean);
}

// Tries it by really creating a file, which also covers cases that permission bits do not show,
// such as a read-only mount.
bool canCreateFilesIn(const QString& folder) {
    QByteArray probe = QFile::encodeName(QDir(folder).filePath(QStringLiteral(".write-probe-XXXXXX")));
    // mkostemp writes the name it chose over the X's in probe, so the same buffer names the file
    // to remove.
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.constData());
    return true;
}

QString privateTempFolder() {
    const QString path = QDir::temp().filePath(QStringLiteral("velmora-%1").arg(::getuid()));
    // Someone else's folder or a link planted in a shared temp folder is not used.
    return ensurePrivateFolder(path) ? path : QString();
}

QString privateTempFolder(const QString& subFolder) {
    // A bare name keeps the result directly inside the private folder; "../x" is refused.
    if (!isBareFileName(subFolder)) return {};
    const QString parent = privateTempFolder();
    if (parent.isEmpty()) return {};
    const QString path = QDir(parent).filePath(subFolder);
    return ensurePrivateFolder(path) ? path : QString();
}

bool writeNewFile(const QString& path, const QByteArray& bytes) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    qsizetype done = 0;
    // write may take fewer bytes than offered: if 60 of 100 go out, the next round offers the
    // other 40. A call interrupted by a signal is repeated.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    // close comes first in the test, so the descriptor is released after a short write too, and an
    // error reported only at closing counts as a failure.
    const bool ok = ::close(fd) == 0 && done == bytes.size();
    // O_EXCL guarantees that this call created the file, so an older file is never removed here.
    if (!ok) ::unlink(native.constData());
    return ok;
}

bool isBareFileName(const QString& name) {
    if (name.isEmpty() || name == u"." || name == u"..") return false;
    for (QChar c : name)
        if (c == u'/' || c == u'\\' || c.unicode() == 0) return false;
    return true;
}

// With both "Info.dat" and "info.dat" present, "info.dat" finds itself, while "INFO.DAT" finds
// "Info.dat", which sorts first.
QString findFileCaseInsensitive(const QString& dir, const QString& name) {
    if (!isBareFileName(name)) return {};
    const QDir d(dir);
    if (QFileInfo::exists(d.filePath(name))) return d.filePath(name);
    const QStringList entries =
        sortedEntries(dir, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0) return d.filePath(e);
    return {};
}

QStringList sortedEntries(const QString& dir, QDir::Filters filters) {
    QStringList entries = QDir(dir).entryList(filters, QDir::NoSort);
    std::sort(entries.begin(), entries.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return entries;
}

std::optional<QByteArray> lastLineOfFile(const QString& path, qint64 maxBytes) {
    // Opened without blocking, so that a pipe cannot stall the caller, and
    // checked on the open file, so that it is the file that is read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes) {
        ::close(fd);
        return std::nullopt;
    }
    QFile f;
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    // Asks for one byte more than allowed, so a file that has grown since the size check is
    // noticed.
    const QByteArray data = f.read(maxBytes + 1);
    if (f.error() != QFileDevice::NoError || data.size() > maxBytes) return std::nullopt;
    qsizetype end = data.size();
    // A final line break ends the last line; it does not start another.
    if (end > 0 && data[end - 1] == '\n') --end;
    // For "a\r\nb\r\n" end goes from 6 to 5 and then 4, start walks back to 3, and the result is
    // "b".
    if (end > 0 && data[end - 1] == '\r') --end;
    qsizetype start = end;
    while (start > 0 && data[start - 1] != '\n' && data[start - 1] != '\r') --start;
    return data.mid(start, end - start);
}

// The file stays in its folder and only its name changes. asideName is written only after the
// rename has succeeded.
bool setAsideBadFile(const QString& path, QString* asideName) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString aside = path + QStringLiteral(".bad-") + stamp;
    // An earlier bad file of the same second is kept too.
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = path + QStringLiteral(".bad-") + stamp + u'-' + QString::number(n);
    // Renamed as an entry, so that a link to nothing is set aside too.
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) != 0)
        return false;
    if (asideName != nullptr) *asideName = aside;
    return true;
}

// Six question marks match exactly six characters, so the longer ".bad-" names do not match. Do
// not call this while a save to the same path is running, as its temporary matches too.
void removeStaleSaveTemporaries(const QString& path) {
    const QFileInfo info(path);
    QDir dir = info.dir();
    const QStringList stale =
        dir.entryList({info.fileName() + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : stale)
        dir.remove(name);
}

} // namespace plat
