// Typing as a person would, Cyrillic letters included: QTest::keyClicks maps
// only ASCII characters to keys.
#pragma once

#include <QString>
#include <QTest>
#include <QWidget>

namespace testsupport {

inline void typeText(QWidget* target, const QString& text) {
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

} // namespace testsupport
