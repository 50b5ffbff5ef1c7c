// Runs a function for the events of a widget (an event filter owned by the
// widget) while the object it acts for lives; true from the function swallows
// the event. The pages outlive neither their widgets nor the window, so a
// widget's last events (a focus-out while it is deleted) reach no dead page.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <utility>

class EventFilter : public QObject {
public:
    EventFilter(QObject* target, QObject* context, std::function<bool(QEvent*)> onEvent)
        : QObject(target), context_(context), onEvent_(std::move(onEvent)) {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override { return context_ != nullptr && onEvent_(event); }

private:
    QPointer<QObject> context_;
    std::function<bool(QEvent*)> onEvent_;
};
