// The window for the user's comment on a card.
#include "features/userdata/comment_window.h"

#include "features/userdata/topic_window.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(CommentWindow, CutsAtTheLimitAndCounts) {
    TfComment comment;
    EXPECT_EQ(comment.windowTitle(), QStringLiteral("Комментарий"));
    comment.sMemo1->setPlainText(QString(120, QLatin1Char('a')));
    EXPECT_EQ(comment.MemoCount->text(), "280");
    // Pasting 500 characters at the caret in the middle leaves 400 and 0 remaining.
    QTextCursor c = comment.sMemo1->textCursor();
    c.setPosition(60);
    comment.sMemo1->setTextCursor(c);
    comment.sMemo1->insertPlainText(QString(500, QLatin1Char('b')));
    const QString text = comment.sMemo1->toPlainText();
    EXPECT_EQ(text.size(), 400);
    EXPECT_EQ(text.left(60), QString(60, QLatin1Char('a')));
    EXPECT_EQ(text.mid(60), QString(340, QLatin1Char('b')));
    EXPECT_EQ(comment.MemoCount->text(), "0");
    EXPECT_LE(comment.sMemo1->textCursor().position(), 400);

    // A pair of surrogates across the boundary goes as a whole.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    comment.sMemo1->setPlainText(QString(399, QLatin1Char('x')) + emoji + "yy");
    EXPECT_EQ(comment.sMemo1->toPlainText(), QString(399, QLatin1Char('x')));
    EXPECT_EQ(comment.MemoCount->text(), "1");
    comment.sMemo1->setPlainText(QString(398, QLatin1Char('x')) + emoji + "yy");
    EXPECT_EQ(comment.sMemo1->toPlainText(), QString(398, QLatin1Char('x')) + emoji);
    comment.sMemo1->clear();
    EXPECT_EQ(comment.MemoCount->text(), "400");
}

// Tab leaves the text for the buttons, so OK is reached from the keyboard; the
// frame offers only its close button.
TEST(CommentWindow, TabReachesTheButtonsAndTheFrameOnlyCloses) {
    TfComment comment;
    comment.show();
    comment.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&comment));
    comment.sMemo1->setFocus();
    QTest::keyClicks(comment.sMemo1, "ok");
    QTest::keyClick(comment.sMemo1, Qt::Key_Tab);
    EXPECT_EQ(comment.sMemo1->toPlainText(), "ok");
    EXPECT_EQ(QApplication::focusWidget(), comment.sBitBtn1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(comment.result(), QDialog::Accepted);
    const Qt::WindowFlags flags = comment.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
}

TEST(TopicWindow, TheMissingRubricFormIsSafeToCreate) {
    TfTopic* form = nullptr; // the form is never created: nothing happens
    TfTopic::FormCreate(form);
    EXPECT_EQ(form, nullptr);
}

} // namespace
