#include "platform/event_hook.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Counts the events that get past the target's filters.
struct Target : QObject {
    int reached = 0;
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) ++reached;
        return QObject::event(e);
    }
};

} // namespace

// The function sees the target's events and its answer decides whether they go on;
// with a context, it runs only while the context lives.
TEST(EventHook, RunsWhileItsContextLivesAndItsAnswerSwallows) {
    struct Case {
        const char* name;
        bool withContext;
        bool contextGone;
        bool swallow;
        int calls;   // of the function
        int reached; // events that reached the target
    };
    const Case cases[] = {
        {"no context, passes", false, false, false, 1, 1},
        {"no context, swallows", false, false, true, 1, 0},
        {"live context, passes", true, false, false, 1, 1},
        {"live context, swallows", true, false, true, 1, 0},
        {"context gone, would swallow", true, true, true, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Target target;
        auto context = std::make_unique<QObject>();
        int calls = 0;
        auto onEvent = [&calls, swallow = c.swallow](QEvent* e) {
            if (e->type() != QEvent::User) return false;
            ++calls;
            return swallow;
        };
        if (c.withContext)
            new EventHook(&target, context.get(), onEvent);
        else
            new EventHook(&target, onEvent);
        if (c.contextGone) context.reset();
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&target, &event);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(target.reached, c.reached);
    }
}

TEST(EventHook, GoesWithItsTarget) {
    auto target = std::make_unique<QObject>();
    QPointer<EventHook> hook = new EventHook(target.get(), [](QEvent*) { return false; });
    EXPECT_EQ(hook->parent(), target.get());
    target.reset();
    EXPECT_TRUE(hook.isNull());
}
