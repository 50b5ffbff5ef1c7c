// A folder in which this process cannot make files while the scope lives, as a
// program folder under /opt or /usr is to its users. The mode bits do it for an
// ordinary user; root ignores them, so for root the file system's immutable flag
// does it where the file system has one. Everything is put back when it goes.
#pragma once

#include "platform/private_folder.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& path) : path_(QFile::encodeName(path)) {
        if (::geteuid() != 0) {
            changed_ = ::chmod(path_.constData(), 0555) == 0;
            if (!changed_) why_ = "chmod failed";
        } else {
            setImmutable(true);
        }
        if (changed_ && plat::canCreateFilesIn(path)) why_ = "the folder still takes new files";
    }
    ~ReadOnlyFolder() {
        if (!changed_) return;
        if (::geteuid() != 0)
            ::chmod(path_.constData(), 0755);
        else
            setImmutable(false);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // Empty when the folder is read-only; else why it could not be made so.
    QString why() const { return changed_ ? why_ : (why_.isEmpty() ? QStringLiteral("not changed") : why_); }
    bool ok() const { return changed_ && why_.isEmpty(); }

private:
    void setImmutable(bool on) {
        const int fd = ::open(path_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        int flags = 0;
        const bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                          (flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL,
                           ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        if (fd >= 0) ::close(fd);
        if (on) {
            changed_ = done;
            if (!done)
                why_ = "running as root, which the mode bits do not stop, on a file system without an "
                       "immutable flag here";
        }
    }

    QByteArray path_;
    bool changed_ = false;
    QString why_;
};

} // namespace testsupport
