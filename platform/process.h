// Running processes of this user, read from /proc, and their termination: the
// update centre closes the programs whose files a package replaces. A SIGTERM
// comes first, so that a program can close normally; SIGKILL follows after a
// time limit. Also the termination-signal hook the programs use to end cleanly.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

namespace plat {

struct ProcessEntry {
    qint64 pid = 0;
    uint uid = 0;
    // The executable's full path, " (deleted)" removed when a package replaced the
    // file; empty when the link cannot be read (another user's process, a zombie).
    QString exePath;
};

// Every process /proc shows, in pid order.
std::vector<ProcessEntry> listProcesses();

// True when p runs the program fileName of folder: its executable's base name
// equals fileName ignoring letter case, the executable lies in folder itself, it
// belongs to uid and is not selfPid. An empty or non-bare fileName matches nothing.
bool isProgramProcess(const ProcessEntry& p, const QString& fileName, const QString& folder, uint uid,
                      qint64 selfPid);

// The processes of this user, other than this one, that run fileName of folder.
std::vector<ProcessEntry> findProgramProcesses(const QString& fileName, const QString& folder);

// Ends p: SIGTERM, up to graceMs for it to end, then SIGKILL. The process is held
// through a pidfd and checked to still run p.exePath before the first signal, so
// a reused pid is never hit. True when the process has ended.
bool terminateProcess(const ProcessEntry& p, int graceMs);

// Calls handler from the event loop after SIGTERM arrives (self-pipe; the signal
// handler itself only writes one byte). A later call replaces the handler.
void onTerminationSignal(std::function<void()> handler);

// A town's map is millions of small objects in a few hundred MB. Where the kernel
// gives transparent huge pages only on request ("[madvise]" in thpEnabled, the text of
// /sys/kernel/mm/transparent_hugepage/enabled), first touching them 4 KB at a time
// costs more than reading the objects; glibc's malloc asks for huge pages when its
// tunable says so. The GLIBC_TUNABLES value that adds that to tunables (the variable's
// present value, empty when unset), or an empty string when nothing is to change:
// the kernel decides alone, or tunables already names the setting (the user's choice).
QByteArray hugePageTunables(const QByteArray& tunables, const QByteArray& thpEnabled);

// The tunable is read once, when a program starts: the program starts itself again
// with it set, at most once. Returns when no restart was needed or it failed.
void restartWithHugePageHeap(char** argv);

} // namespace plat
