#include "platform/single_instance.h"
#include "tests/support/hang_guard.h"

#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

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
