/*
 * Lets one process per folder and name act as the first and has later ones ask it to come forward.
 * Check takes a file lock; the winner listens on a local socket, and a loser sends it the line
 * "activate" and reports itself second. accept reads such lines and calls OnActivate, and drop is
 * the common way out for its connections. The lock, not the socket, decides the role.
 */
#include "platform/single_instance.h"

#include "platform/fs.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

// The session's runtime folder when it is ours and closed to others.
QString runtimeFolder() {
    // A folder that others can enter is passed over for the private temporary one, since the lock
    // and socket are created there.
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty()) {
        struct stat st {};
        if (::stat(QFile::encodeName(xdg).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
            st.st_uid == ::getuid() && (st.st_mode & 0077) == 0)
            return xdg;
    }
    return privateTempFolder();
}

} // namespace

SingleInstance::SingleInstance(const QString& name, const QString& folder, QObject* parent)
    : QObject(parent), folder_(folder), name_(name) {}

SingleInstance::~SingleInstance() {
    // Cut the signals first: a socket closing later would otherwise call drop on an object already
    // being destroyed. The lock goes last, so no successor starts while this server is still open.
    for (QLocalSocket* socket : held_) socket->disconnect(this);
    if (server_ != nullptr) server_->close();
    if (lockFd_ >= 0) ::close(lockFd_);
}

// Meant to be called once per object: a second call opens the file anew and would run into this
// object's own lock.
SingleInstance::Role SingleInstance::Check() {
    const QString dir = folder_.isEmpty() ? runtimeFolder() : folder_;
    if (dir.isEmpty()) return Role::Unguarded;
    const QString lockPath = QDir(dir).filePath(name_ + QStringLiteral(".lock"));
    const QString socketPath = QDir(dir).filePath(name_ + QStringLiteral(".sock"));

    // O_CLOEXEC keeps started programs from inheriting the descriptor and holding the lock after
    // this process ends. The file stays on disk; its existence alone means nothing.
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return Role::Unguarded;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved at once because close may change errno. Only EWOULDBLOCK means that another holder
        // exists.
        const int err = errno;
        ::close(fd);
        if (err != EWOULDBLOCK) return Role::Unguarded;
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(1000)) {
            socket.write("activate\n");
            socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
        }
        // The role does not depend on the message getting through, as the held lock already proves
        // another instance.
        return Role::Second;
    }
    // The lock (released by the kernel even after a crash) makes a leftover socket safe to remove.
    lockFd_ = fd;
    QLocalServer::removeServer(socketPath);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // If listening fails, this is still the first instance, but it cannot be activated by others.
    if (server_->listen(socketPath)) connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept);
    return Role::First;
}

void SingleInstance::accept() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // At the limit the oldest connection gives way, so idle clients cannot keep a new one out.
        if (static_cast<int>(held_.size()) >= MaxConnections) drop(held_.front());
        held_.push_back(socket);
        // The one extra byte lets an overlong line be noticed: the check after the read loop needs
        // more than MaxLineBytes waiting.
        socket->setReadBufferSize(MaxLineBytes + 1);
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, [this, socket] { drop(socket); });
        idle->start(IdleMs);
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] { drop(socket); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, idle] {
            // Each arrival restarts the idle time. Complete lines are consumed first, so what
            // remains is an unfinished line.
            idle->start(IdleMs);
            while (socket->canReadLine()) {
                if (socket->readLine(MaxLineBytes + 1).trimmed() == "activate" && OnActivate) OnActivate();
            }
            if (socket->bytesAvailable() > MaxLineBytes) drop(socket);
        });
    }
}

// Can be reached from several signals for one socket, so an unknown one is ignored. It is removed
// and disconnected before abort, whose disconnected signal would otherwise lead back here.
// deleteLater is needed because the call may come from the socket's own signal.
void SingleInstance::drop(QLocalSocket* socket) {
    const auto it = std::find(held_.begin(), held_.end(), socket);
    if (it == held_.end()) return;
    held_.erase(it);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

} // namespace plat
