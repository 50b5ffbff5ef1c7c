// Runs a function for the events of an object (an event filter owned by that
// object); true from the function swallows the event. Given a context, the
// function runs only while the context lives: an object that outlives neither
// the widget nor the window (a page) gets no last events (a focus-out while the
// widget is deleted) once it is gone.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <utility>

class EventHook : public QObject {
public:
    EventHook(QObject* target, std::function<bool(QEvent*)> onEvent)
        : EventHook(target, nullptr, std::move(onEvent)) {}
    EventHook(QObject* target, QObject* context, std::function<bool(QEvent*)> onEvent)
        : QObject(target), context_(context), bound_(context != nullptr), onEvent_(std::move(onEvent)) {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        return (!bound_ || context_ != nullptr) && onEvent_(event);
    }

private:
    QPointer<QObject> context_;
    bool bound_; // a context was given: its end ends the hook
    std::function<bool(QEvent*)> onEvent_;
};
