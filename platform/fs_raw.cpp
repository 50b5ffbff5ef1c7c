/*
 * Works on file names as raw bytes and on descriptors, below the level of Qt's paths. One part
 * opens a regular file for rewriting, the other finds folders whose names do not decode and makes
 * such names printable.
 */
#include "platform/fs_raw.h"

#include <QUtf8StringView>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

// A folder that cannot be opened counts as not holding the name.
bool folderHolds(const QByteArray& folder, const QByteArray& name) {
    DIR* d = ::opendir(folder.constData());
    if (d == nullptr) return false;
    bool found = false;
    while (const dirent* e = ::readdir(d))
        if (::strcasecmp(e->d_name, name.constData()) == 0) {
            found = true;
            break;
        }
    ::closedir(d);
    return found;
}

} // namespace

bool openRegularFileAnew(QFile& file, const QString& path) {
    // O_TRUNC is left out on purpose of the order: the contents must survive until the checks
    // below have passed.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    // Emptied only once it is known to be a file of its own name.
    struct stat st {};
    // The steps run left to right and stop at the first failure, so nothing but a regular file is
    // truncated. After a successful open the QFile owns the descriptor.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::ftruncate(fd, 0) != 0 ||
        !file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

QList<QByteArray> undecodableFoldersHolding(const QString& dir, const QByteArray& holding) {
    QList<QByteArray> names;
    const QByteArray root = QFile::encodeName(dir);
    DIR* d = ::opendir(root.constData());
    if (d == nullptr) return names;
    while (const dirent* e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        // This also skips "." and "..", which are valid UTF-8.
        if (QUtf8StringView(name).isValidUtf8()) continue;
        const QByteArray path = root + '/' + name;
        struct stat st {};
        // stat follows links, so a link to a folder counts as a folder.
        if (::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && folderHolds(path, holding))
            names.append(name);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

// The backslash is escaped as \x5C, so an escape in the output cannot be confused with the same
// characters in a name; the byte E9 becomes \xE9.
QString escapedFileName(const QByteArray& name) {
    QString out;
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7f && b != '\\')
            out += QLatin1Char(c);
        else
            out += QStringLiteral("\\x") + QString::number(b, 16).toUpper().rightJustified(2, u'0');
    }
    return out;
}

} // namespace plat
