// Runs a function for the events of a widget (an event filter owned by the
// widget); true from the function swallows the event.
#pragma once

#include <QObject>

#include <functional>
#include <utility>

class EventHook : public QObject {
public:
    EventHook(QObject* target, std::function<bool(QEvent*)> onEvent)
        : QObject(target), onEvent_(std::move(onEvent)) {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override { return onEvent_(event); }

private:
    std::function<bool(QEvent*)> onEvent_;
};
