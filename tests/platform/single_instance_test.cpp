#include "platform/single_instance.h"
#include "tests/support/hang_guard.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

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
