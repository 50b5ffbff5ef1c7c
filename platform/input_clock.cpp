/*
 * Keeps the tick of the last user input: an event filter on the application calls NoteInput for
 * mouse, wheel, key and touch events, and LastInputTick hands the stored tick out. Recorded ticks
 * come from TickCount, so they follow a replaced clock source. The state sits in function-local
 * statics, made at first use.
 */
#include "platform/input_clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QPointer>

namespace plat {
namespace {

std::function<int64_t()>& source() {
    static std::function<int64_t()> s;
    return s;
}

int64_t& lastInput() {
    // Set at the first call, so with no input yet idle time counts from there.
    static int64_t t = TickCount();
    return t;
}

class InputWatch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::TouchBegin: NoteInput(); break;
        default: break;
        }
        // The base filter returns false, so the events still reach their receivers.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int64_t TickCount() {
    if (source()) return source()();
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.elapsed();
}

int64_t LastInputTick() {
    return lastInput();
}

void NoteInput() {
    lastInput() = TickCount();
}

void InstallInputWatch() {
    static QPointer<QObject> watch; // gone with its application
    auto* app = QCoreApplication::instance();
    if (app == nullptr || watch) return;
    watch = new InputWatch(app);
    app->installEventFilter(watch);
}

void SetTickSource(std::function<int64_t()> s) {
    source() = std::move(s);
}

} // namespace plat
