#include "platform/single_instance.h"
#include "tests/support/hang_guard.h"

#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <ios>
#include <memory>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using plat::SingleInstance;

TEST(SingleInstance, SecondStartActivatesTheFirst) {
    QTemporaryDir dir;
    SingleInstance first("test-app", dir.path());
    int activations = 0;
    first.OnActivate = [&] { ++activations; };
    ASSERT_EQ(first.Check(), SingleInstance::Role::First);

    // flock conflicts between two descriptors of one process too.
    SingleInstance second("test-app", dir.path());
    EXPECT_EQ(second.Check(), SingleInstance::Role::Second);
    EXPECT_TRUE(QTest::qWaitFor([&] { return activations > 0; }, testsupport::kHangGuardMs));
    EXPECT_EQ(activations, 1);

    SingleInstance other("other-app", dir.path());
    EXPECT_EQ(other.Check(), SingleInstance::Role::First);
}

TEST(SingleInstance, LockIsFreedWithItsOwner) {
    QTemporaryDir dir;
    {
        SingleInstance first("app", dir.path());
        ASSERT_EQ(first.Check(), SingleInstance::Role::First);
    }
    SingleInstance again("app", dir.path());
    EXPECT_EQ(again.Check(), SingleInstance::Role::First);
}

TEST(SingleInstance, UnusableFolderRunsUnguarded) {
    SingleInstance guard("app", "/nonexistent/folder");
    EXPECT_EQ(guard.Check(), SingleInstance::Role::Unguarded);
}

namespace {

// Serves events until done() or the hang guard passes.
template <typename F> bool serveUntil(F done) { return QTest::qWaitFor(done, testsupport::kHangGuardMs); }

} // namespace

TEST(SingleInstance, AStrayClientCannotHoldMemoryOrConnections) {
    QTemporaryDir dir;
    SingleInstance first("app", dir.path());
    first.IdleMs = 2000;
    first.MaxConnections = 4;
    int activations = 0;
    first.OnActivate = [&] { ++activations; };
    ASSERT_EQ(first.Check(), SingleInstance::Role::First);
    const QString path = dir.filePath("app.sock");

    // A line without end is cut off at its cap.
    QLocalSocket flood;
    bool closed = false;
    QObject::connect(&flood, &QLocalSocket::disconnected, [&] { closed = true; });
    flood.connectToServer(path);
    ASSERT_TRUE(flood.waitForConnected(testsupport::kHangGuardMs));
    flood.write(QByteArray(1 << 20, 'x'));
    EXPECT_TRUE(serveUntil([&] { return closed; }));
    EXPECT_EQ(activations, 0);

    // Idle clients: the oldest make room past MaxConnections, the rest go after IdleMs.
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < 10; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(path);
        ASSERT_TRUE(idle.back()->waitForConnected(testsupport::kHangGuardMs));
    }
    const auto unconnected = [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            if (idle[i]->state() != QLocalSocket::UnconnectedState) return false;
        return true;
    };
    EXPECT_TRUE(serveUntil([&] { return unconnected(0, 6); }));
    EXPECT_LE(first.connections(), 4);
    // A second start still gets through.
    SingleInstance second("app", dir.path());
    EXPECT_EQ(second.Check(), SingleInstance::Role::Second);
    EXPECT_TRUE(serveUntil([&] { return activations == 1; }));
    EXPECT_TRUE(serveUntil([&] { return unconnected(0, 10) && first.connections() == 0; }));
}

namespace {

// Connects a client to the first instance's socket; false when it cannot.
bool connectClient(QLocalSocket& client, const QString& path) {
    client.connectToServer(path);
    return client.waitForConnected(testsupport::kHangGuardMs);
}

// An idle time no test here reaches: whatever closes a connection is not the idle timer.
constexpr int kNeverIdleMs = 10 * 60 * 1000;

} // namespace

// At the bound every connection is held; one more makes the oldest go. The idle
// timer never runs out here, so only the bound can close a connection.
TEST(SingleInstance, HoldsExactlyItsBoundOfConnections) {
    constexpr int kBound = 3;
    for (const int clients : {kBound, kBound + 1, kBound + 3}) {
        SCOPED_TRACE(clients);
        QTemporaryDir dir;
        SingleInstance first("app", dir.path());
        first.IdleMs = kNeverIdleMs;
        first.MaxConnections = kBound;
        int activations = 0;
        first.OnActivate = [&] { ++activations; };
        ASSERT_EQ(first.Check(), SingleInstance::Role::First);
        std::vector<std::unique_ptr<QLocalSocket>> held;
        for (int i = 0; i < clients; ++i) {
            held.push_back(std::make_unique<QLocalSocket>());
            ASSERT_TRUE(connectClient(*held.back(), dir.filePath("app.sock")));
        }
        // The newest client's line is read once every connection before it was taken.
        held.back()->write("activate\n");
        ASSERT_TRUE(serveUntil([&] { return activations == 1; }));
        EXPECT_EQ(first.connections(), kBound);
        const int dropped = clients - kBound;
        EXPECT_TRUE(serveUntil([&] {
            for (int i = 0; i < dropped; ++i)
                if (held[size_t(i)]->state() != QLocalSocket::UnconnectedState) return false;
            return true;
        }));
        for (int i = dropped; i < clients; ++i)
            EXPECT_EQ(held[size_t(i)]->state(), QLocalSocket::ConnectedState) << i;
        EXPECT_EQ(first.connections(), kBound);
    }
}

// A line is read up to MaxLineBytes; a longer one, and a line without end, close the
// connection as soon as the cap is passed, not when the connection goes idle.
TEST(SingleInstance, ALineOverItsCapIsDroppedAtOnce) {
    QTemporaryDir dir;
    SingleInstance first("app", dir.path());
    first.IdleMs = kNeverIdleMs;
    int activations = 0;
    first.OnActivate = [&] { ++activations; };
    ASSERT_EQ(first.Check(), SingleInstance::Role::First);
    const auto padded = [](qint64 length) { return QByteArray("activate").leftJustified(length, ' '); };
    const struct {
        const char* name;
        QByteArray bytes;
        bool heard;
    } cases[] = {
        {"a line of the cap", padded(first.MaxLineBytes) + '\n', true},
        {"a line one past the cap", padded(first.MaxLineBytes + 1) + '\n', false},
        {"a line without end", QByteArray(1 << 20, 'x'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        activations = 0;
        QLocalSocket client;
        bool closed = false;
        QObject::connect(&client, &QLocalSocket::disconnected, [&] { closed = true; });
        ASSERT_TRUE(connectClient(client, dir.filePath("app.sock")));
        client.write(c.bytes);
        if (c.heard) {
            EXPECT_TRUE(serveUntil([&] { return activations == 1; }));
            EXPECT_FALSE(closed);
            EXPECT_EQ(first.connections(), 1);
            client.disconnectFromServer();
            EXPECT_TRUE(serveUntil([&] { return first.connections() == 0; }));
        } else {
            EXPECT_TRUE(serveUntil([&] { return closed; }));
            EXPECT_EQ(activations, 0);
            EXPECT_EQ(first.connections(), 0);
        }
    }
}

// The socket and its lock are the user's alone, whatever the process's umask lets through.
TEST(SingleInstance, SocketAndLockGiveNoOneElseAccess) {
    QTemporaryDir dir;
    const mode_t umaskBefore = ::umask(0);
    SingleInstance first("app", dir.path());
    const SingleInstance::Role role = first.Check();
    ::umask(umaskBefore);
    ASSERT_EQ(role, SingleInstance::Role::First);
    const struct {
        const char* name;
        bool socket;
    } files[] = {{"app.sock", true}, {"app.lock", false}};
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(dir.filePath(f.name)).constData(), &st), 0);
        EXPECT_EQ(S_ISSOCK(st.st_mode), f.socket);
        EXPECT_EQ(st.st_mode & 0077, 0u) << std::oct << (st.st_mode & 0777);
        EXPECT_EQ(st.st_uid, ::getuid());
    }
    // Still reachable by its user.
    SingleInstance second("app", dir.path());
    EXPECT_EQ(second.Check(), SingleInstance::Role::Second);
}
