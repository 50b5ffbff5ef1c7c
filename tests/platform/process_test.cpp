/*
 * Checks how a program is matched by path and user, found among running processes and ended, and
 * how a kernel setting and SIGTERM are answered. The matching rule is tried on made-up entries
 * first; the listing test then applies it to two real children, hands the entry it found to
 * terminateProcess and stops the other child itself. The signal test raises SIGTERM in the test
 * process, so the handler must be in place before the raise.
 */
#include "platform/process.h"
#include "tests/support/hang_guard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

// The rows share the folder, user 1000 and caller pid 99. The file must lie directly in the folder
// and its name must equal the one sought apart from letter case: Velmora passes, velmora2 and
// sub/velmora do not. The pids differ so that a failure names its row.
TEST(Process, MatcherTable) {
    const uint me = 1000;
    const struct {
        plat::ProcessEntry p;
        const char* name;
        bool match;
    } rows[] = {
        {{10, me, "/opt/prog/velmora"}, "velmora", true},
        {{11, me, "/opt/prog/Velmora"}, "velmora", true},
        {{12, me, "/opt/prog/velmora2"}, "velmora", false},
        {{13, me, "/opt/prog/myvelmora"}, "velmora", false},
        {{14, me, "/opt/prog/velmora-tools"}, "velmora", false},
        {{15, me, "/other/velmora"}, "velmora", false},
        {{16, me, "/opt/prog/sub/velmora"}, "velmora", false},
        {{17, 0, "/opt/prog/velmora"}, "velmora", false},
        {{99, me, "/opt/prog/velmora"}, "velmora", false}, // the caller itself
        {{18, me, ""}, "velmora", false},
        {{19, me, "/opt/prog/velmora"}, "", false},
        {{20, me, "/opt/prog/velmora"}, "../prog/velmora", false},
        {{21, me, "/opt/prog/updater"}, "updater", true},
    };
    for (const auto& r : rows)
        EXPECT_EQ(plat::isProgramProcess(r.p, r.name, "/opt/prog/", me, 99), r.match) << r.p.pid;
}

// The expected text is the whole new value, so arena_max=2 stays in front and the addition follows
// a colon. An empty result means nothing is to be changed.
TEST(Process, HugePageTunablesAddTheSettingOnlyWhereTheKernelWaitsToBeAsked) {
    const struct {
        const char* tunables;
        const char* thp;
        const char* expected;
    } cases[] = {
        {"", "always [madvise] never\n", "glibc.malloc.hugetlb=1"},
        {"glibc.malloc.arena_max=2", "always [madvise] never\n",
         "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
        // The user's own choice, whatever it is, stays; so no restart can repeat.
        {"glibc.malloc.hugetlb=0", "always [madvise] never\n", ""},
        {"glibc.malloc.hugetlb=1", "always [madvise] never\n", ""},
        {"", "[always] madvise never\n", ""},
        {"", "always madvise [never]\n", ""},
        {"", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plat::hugePageTunables(c.tunables, c.thp), QByteArray(c.expected))
            << c.tunables << " / " << c.thp;
}

TEST(Process, ListsAndTerminatesOnlyTheProgramOfTheFolder) {
    QTemporaryDir tmp;
    const QString folder = tmp.filePath("prog");
    QDir().mkpath(folder);
    const QString exe = QDir(folder).filePath("sleeper");
    ASSERT_TRUE(QFile::copy("/bin/sleep", exe));
    QFile::setPermissions(exe, QFile::permissions(exe) | QFile::ExeOwner);
    QProcess inside, outside;
    inside.start(exe, {"30"});
    outside.start("/bin/sleep", {"30"});
    ASSERT_TRUE(inside.waitForStarted() && outside.waitForStarted());

    std::vector<plat::ProcessEntry> found;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !(found = plat::findProgramProcesses("sleeper", folder)).empty(); },
                        testsupport::kHangGuardMs));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].pid, inside.processId());
    EXPECT_TRUE(plat::findProgramProcesses("sleep", folder).empty());
    EXPECT_TRUE(plat::findProgramProcesses("sleeper", tmp.path()).empty());

    EXPECT_TRUE(plat::terminateProcess(found[0], 5000));
    ASSERT_TRUE(inside.waitForFinished(5000));
    EXPECT_EQ(inside.exitStatus(), QProcess::CrashExit); // ended by the signal
    EXPECT_EQ(outside.state(), QProcess::Running);
    // The entry carries this test's own pid with a path that is not its program; were it
    // signalled, the test run itself would end here.
    EXPECT_FALSE(plat::terminateProcess({::getpid(), ::getuid(), "x"}, 10));
    outside.kill();
    outside.waitForFinished();
}

TEST(Process, TerminationSignalRunsTheHandlerFromTheEventLoop) {
    int calls = 0;
    plat::onTerminationSignal([&calls] { ++calls; });
    ::raise(SIGTERM);
    // raise returns after the signal was delivered, so a zero here shows that the handler waits
    // for the event loop, which qWaitFor then runs.
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, testsupport::kHangGuardMs));
    // The lambda refers to the local calls and has to be dropped before that goes out of scope.
    plat::onTerminationSignal({});
}

} // namespace
