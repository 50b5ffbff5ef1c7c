// The order in which Tab visits the controls below a widget: the order a
// page's builder made them in, which a reordered builder silently changes.
#pragma once

#include <QAbstractButton>
#include <QTabBar>
#include <QWidget>

#include <string>
#include <vector>

namespace testsupport {

// The named controls below root that Tab reaches, in focus-chain order; an
// unnamed button stands as "class:text". Qt's own inner widgets ("qt_…", a tab
// bar's scroll buttons) and unnamed non-buttons (a combo's line edit, a scroll
// area) are left out.
inline std::vector<std::string> FocusOrderBelow(const QWidget* root) {
    std::vector<std::string> order;
    const QWidget* start = root->window();
    const QWidget* w = start;
    // The chain is a ring; the count only guards against a broken one.
    for (int guard = 0; guard < 10000; ++guard) {
        w = w->nextInFocusChain();
        if (w == start || w == nullptr) break;
        if (!root->isAncestorOf(w) || (w->focusPolicy() & Qt::TabFocus) == 0) continue;
        if (qobject_cast<const QTabBar*>(w->parentWidget()) != nullptr) continue;
        QString name = w->objectName();
        if (name.startsWith(QLatin1String("qt_"))) continue;
        if (name.isEmpty()) {
            const auto* button = qobject_cast<const QAbstractButton*>(w);
            if (button == nullptr) continue;
            name = QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(':') + button->text();
        }
        order.push_back(name.toStdString());
    }
    return order;
}

} // namespace testsupport
