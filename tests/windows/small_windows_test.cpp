#include "windows/comment_window.h"
#include "windows/coupon_window.h"
#include "windows/topic_window.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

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

TEST(SmallWindows, CouponControlsAndTheMissingRubricForm) {
    TfDiscont coupon;
    EXPECT_EQ(coupon.windowTitle(), QStringLiteral("Скидки Тарвин"));
    EXPECT_EQ(coupon.sSpeedButton1->text(), QStringLiteral("Распечатать"));
    coupon.show();
    ASSERT_TRUE(coupon.isVisible());
    coupon.sSpeedButton2->click();
    EXPECT_FALSE(coupon.isVisible());
    TfTopic::FormCreate(fTopic); // the form is never created: nothing happens
    EXPECT_EQ(fTopic, nullptr);
}

} // namespace
