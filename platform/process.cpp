/*
 * Lists processes from /proc, picks those of this user that run a given executable, and ends one
 * through a pidfd, which stays bound to its process even if the pid is reused. Apart from that, it
 * turns SIGTERM into a call from the Qt event loop by way of a socket pair, and can re-execute the
 * program with a malloc setting in its environment. The socket pair is process-wide state and
 * stays open once made.
 */
#include "platform/process.h"

#include "platform/fs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace plat {

namespace {

QString exeOf(qint64 pid) {
    const QByteArray link = QByteArray("/proc/") + QByteArray::number(pid) + "/exe";
    char buf[4096];
    // readlink adds no terminating zero, so n alone gives the length.
    const ssize_t n = ::readlink(link.constData(), buf, sizeof buf - 1);
    if (n <= 0) return {};
    QString path = QFile::decodeName(QByteArray(buf, n));
    const QString deleted = QStringLiteral(" (deleted)");
    if (path.endsWith(deleted)) path.chop(deleted.size());
    return path;
}

int pidfdOpen(qint64 pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
}

int pidfdSignal(int fd, int sig) {
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0));
}

bool waitEnded(int fd, int ms) {
    // A pidfd turns readable when its process ends, so poll serves as the wait; ms 0 only asks. An
    // interrupted poll starts again with the full ms.
    pollfd p{fd, POLLIN, 0};
    int rc;
    do
        rc = ::poll(&p, 1, ms);
    while (rc < 0 && errno == EINTR);
    return rc > 0;
}

// The signal handler writes to [0], the notifier reads [1]; -1 means not made yet.
int g_signalPipe[2] = {-1, -1};

void onSignal(int) {
    // The interrupted code may be about to read errno, so the write must not change it.
    const int saved = errno;
    const char b = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[0], &b, 1);
    errno = saved;
}

std::function<void()>& terminationHandler() {
    static std::function<void()> h;
    return h;
}

} // namespace

std::vector<ProcessEntry> listProcesses() {
    std::vector<ProcessEntry> out;
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        bool ok = false;
        const qint64 pid = name.toLongLong(&ok);
        if (!ok || pid <= 0) continue;
        struct stat st {};
        // A process may end between the listing and this call; it is then left out.
        if (::stat(QFile::encodeName(QStringLiteral("/proc/") + name).constData(), &st) != 0) continue;
        out.push_back({pid, static_cast<uint>(st.st_uid), exeOf(pid)});
    }
    std::sort(out.begin(), out.end(),
              [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
    return out;
}

bool isProgramProcess(const ProcessEntry& p, const QString& fileName, const QString& folder, uint uid,
                      qint64 selfPid) {
    if (!isBareFileName(fileName) || p.pid == selfPid || p.uid != uid || p.exePath.isEmpty()) return false;
    const QFileInfo exe(p.exePath);
    if (exe.fileName().compare(fileName, Qt::CaseInsensitive) != 0) return false;
    return QDir::cleanPath(exe.absolutePath()) == QDir::cleanPath(folder);
}

std::vector<ProcessEntry> findProgramProcesses(const QString& fileName, const QString& folder) {
    // /proc shows the executable with links resolved.
    QString real = QFileInfo(folder).canonicalFilePath();
    if (real.isEmpty()) real = folder;
    std::vector<ProcessEntry> out;
    for (const ProcessEntry& p : listProcesses())
        if (isProgramProcess(p, fileName, real, ::getuid(), ::getpid())) out.push_back(p);
    return out;
}

bool terminateProcess(const ProcessEntry& p, int graceMs) {
    if (p.pid <= 0 || p.pid == ::getpid()) return false;
    const int fd = pidfdOpen(p.pid);
    // ESRCH: no such process any more, which counts as ended.
    if (fd < 0) return errno == ESRCH;
    bool ended = false;
    // Compared after the pidfd is open, so that a match holds for the process the signals go to.
    // On a mismatch nothing is sent, and the result is true only if the process has already ended.
    if (exeOf(p.pid) != p.exePath) {
        ended = waitEnded(fd, 0);
    } else if (pidfdSignal(fd, SIGTERM) == 0 || errno == ESRCH) {
        ended = waitEnded(fd, graceMs);
        if (!ended && pidfdSignal(fd, SIGKILL) == 0) ended = waitEnded(fd, 5000);
    }
    ::close(fd);
    return ended;
}

void onTerminationSignal(std::function<void()> handler) {
    terminationHandler() = std::move(handler);
    if (g_signalPipe[0] >= 0) return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0) return;
    auto* notifier =
        new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char buf[16];
        // Empties the non-blocking socket, so several signals waiting together lead to one call of
        // the handler.
        while (::read(g_signalPipe[1], buf, sizeof buf) > 0) {
        }
        if (terminationHandler()) terminationHandler()();
    });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
}

QByteArray hugePageTunables(const QByteArray& tunables, const QByteArray& thpEnabled) {
    static constexpr char kSetting[] = "glibc.malloc.hugetlb";
    // The brackets mark the mode in force, as in "always [madvise] never".
    if (!thpEnabled.contains("[madvise]") || tunables.contains(kSetting)) return {};
    const QByteArray set = QByteArray(kSetting) + "=1";
    // Settings are parted by colons: "a=1" becomes "a=1:glibc.malloc.hugetlb=1".
    return tunables.isEmpty() ? set : tunables + ':' + set;
}

void restartWithHugePageHeap(char** argv) {
    QFile thp(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    if (!thp.open(QIODevice::ReadOnly)) return;
    const char* present = std::getenv("GLIBC_TUNABLES");
    const QByteArray tunables =
        hugePageTunables(present != nullptr ? QByteArray(present) : QByteArray(), thp.read(256));
    if (tunables.isEmpty()) return;
    // Copied, because setenv may make the pointer from getenv invalid.
    const QByteArray before = present != nullptr ? QByteArray(present) : QByteArray();
    if (setenv("GLIBC_TUNABLES", tunables.constData(), 1) != 0) return;
    // The restarted program finds the setting in its environment, gets an empty string above and
    // goes on, so this does not loop. execv returns only on failure.
    execv("/proc/self/exe", argv);
    // Not restarted: go on as started.
    if (present != nullptr)
        setenv("GLIBC_TUNABLES", before.constData(), 1);
    else
        unsetenv("GLIBC_TUNABLES");
}

} // namespace plat
