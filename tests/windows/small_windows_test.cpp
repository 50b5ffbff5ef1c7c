/*
 * Checks the program's small dialogs as live widgets, reading their public controls and sending
 * them real key presses and clicks. The comment window gets the closest look: its length limit,
 * its remaining count and its use from the keyboard. The last test builds every dialog in its
 * table anew for each skin and screen size, shows it, and looks for captions that do not fit. The
 * skin is set on the whole application, so it has to be taken off again at the end.
 */
#include "tests/support/captions.h"
#include "mainwindow/module_update_dialog.h"
#include "windows/comment_window.h"
#include "windows/coupon_window.h"
#include "windows/find_form.h"
#include "windows/measure_result_window.h"
#include "windows/options_dialog.h"
#include "windows/print_preview_window.h"
#include "windows/print_window.h"
#include "windows/topic_window.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

TEST(CommentWindow, CutsAtTheLimitAndCounts) {
    TfComment comment;
    EXPECT_EQ(comment.windowTitle(), QStringLiteral("Комментарий"));
    comment.sMemo1->setPlainText(QString(120, QLatin1Char('a')));
    // The counter shows what is left of 400 characters: 400 - 120 = 280.
    EXPECT_EQ(comment.MemoCount->text(), "280");
    // Pasting 500 characters at the caret in the middle leaves 400 and 0 remaining.
    QTextCursor c = comment.sMemo1->textCursor();
    c.setPosition(60);
    comment.sMemo1->setTextCursor(c);
    // The text would grow to 620 characters. Cutting from the end keeps the 60 letters before the
    // caret and 340 of the pasted ones; the 60 letters after the caret are lost.
    comment.sMemo1->insertPlainText(QString(500, QLatin1Char('b')));
    const QString text = comment.sMemo1->toPlainText();
    EXPECT_EQ(text.size(), 400);
    EXPECT_EQ(text.left(60), QString(60, QLatin1Char('a')));
    EXPECT_EQ(text.mid(60), QString(340, QLatin1Char('b')));
    EXPECT_EQ(comment.MemoCount->text(), "0");
    // The paste would have left the caret at 560, beyond the shortened text.
    EXPECT_LE(comment.sMemo1->textCursor().position(), 400);

    // A pair of surrogates across the boundary goes as a whole.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // The emoji takes two UTF-16 units, here the 400th and the 401st. A cut at 400 would leave
    // half a pair, so both go and 399 characters remain, with 1 to spare.
    comment.sMemo1->setPlainText(QString(399, QLatin1Char('x')) + emoji + "yy");
    EXPECT_EQ(comment.sMemo1->toPlainText(), QString(399, QLatin1Char('x')));
    EXPECT_EQ(comment.MemoCount->text(), "1");
    // One character fewer in front, and the pair ends exactly at 400: it stays, and only "yy" is
    // cut.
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
    // Key presses and focusWidget() depend on the window being active, so the test stops here if
    // it does not become so.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&comment));
    comment.sMemo1->setFocus();
    QTest::keyClicks(comment.sMemo1, "ok");
    QTest::keyClick(comment.sMemo1, Qt::Key_Tab);
    // The unchanged text shows that Tab moved the focus and put no tab character into the memo.
    EXPECT_EQ(comment.sMemo1->toPlainText(), "ok");
    EXPECT_EQ(QApplication::focusWidget(), comment.sBitBtn1);
    // Space presses the focused button, which closes the dialog as accepted without the mouse.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(comment.result(), QDialog::Accepted);
    const Qt::WindowFlags flags = comment.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
}

TEST(SmallWindows, CouponControlsAndTheMissingRubricForm) {
    TfDiscont coupon;
    EXPECT_EQ(coupon.windowTitle(), QStringLiteral("Скидки Тарвин"));
    EXPECT_EQ(coupon.sSpeedButton1->text(), QStringLiteral("Распечатать"));
    coupon.show();
    ASSERT_TRUE(coupon.isVisible());
    coupon.sSpeedButton2->click();
    EXPECT_FALSE(coupon.isVisible());
    // fTopic is null here, so FormCreate() is called with no form and must leave the pointer as it
    // is.
    TfTopic::FormCreate(fTopic); // the form is never created: nothing happens
    EXPECT_EQ(fTopic, nullptr);
}

// Every dialog, each page of those with pages, shows its captions whole at the desktop's font.
TEST(Dialogs, EveryCaptionIsShownWhole) {
    // The table holds functions rather than dialogs, so that each combination starts with a new
    // dialog built under its own skin. Eight dialogs, three skins and two screens make 48 rounds.
    const std::vector<std::pair<const char*, std::function<std::unique_ptr<QDialog>()>>> dialogs = {
        {"options", [] { return std::make_unique<TfOptions>(); }},
        {"find", [] { return std::make_unique<TfFindForm>(); }},
        {"comment", [] { return std::make_unique<TfComment>(); }},
        {"coupon", [] { return std::make_unique<TfDiscont>(); }},
        {"measure", [] { return std::make_unique<TfMeasureResult>(); }},
        {"print", [] { return std::make_unique<TfPrint>(); }},
        {"print preview", [] { return std::make_unique<TfPrintSpravPreview>(); }},
        {"module update", [] { return std::make_unique<TfUpdate>(); }},
    };
    const QStringList sheets = testsupport::ShippedSkinSheets();
    EXPECT_EQ(sheets.size(), 3) << "the built-in look and the two packed skins";
    // The style sheet belongs to the application and would otherwise carry over into later tests.
    // The guard clears it however the test is left.
    const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    for (int skin = 0; skin < sheets.size(); ++skin)
        for (const auto& [name, make] : dialogs)
            for (const QSize screen : {QSize(1366, 768), QSize(800, 600)}) {
                // Set before make(), so the dialog is already constructed with the skin's fonts
                // and margins.
                qApp->setStyleSheet(sheets[skin]);
                SCOPED_TRACE(QString("%1 under skin %2 at %3x%4")
                                 .arg(name)
                                 .arg(skin)
                                 .arg(screen.width())
                                 .arg(screen.height())
                                 .toStdString());
                const std::unique_ptr<QDialog> d = make();
                d->show();
                // A window of a fixed size fits the screen; one that opens maximised takes the screen's size.
                if (d->minimumSize() == d->maximumSize()) {
                    // Equal minimum and maximum sizes mark a window that the user cannot resize,
                    // so it must fit as it is.
                    EXPECT_LE(d->width(), screen.width());
                    EXPECT_LE(d->height(), screen.height());
                } else if (d->windowState() & Qt::WindowMaximized) {
                    d->setWindowState(Qt::WindowNoState); // the test platform does not maximise
                    // The maximised state is dropped first, so that the size given here stands in
                    // for the whole screen.
                    d->resize(screen);
                    QCoreApplication::processEvents();
                    // If the layout needed more width than the screen has, the real maximised
                    // window could not show it all.
                    EXPECT_LE(d->minimumSizeHint().width(), screen.width());
                }
                QCoreApplication::processEvents();
                const QList<QTabWidget*> pages = d->findChildren<QTabWidget*>();
                if (pages.isEmpty()) {
                    // A dialog without tabs is measured once; the others are measured in the loop
                    // below, once for each page.
                    EXPECT_EQ(testsupport::CutCaptions(d.get()).join(u'|').toStdString(), "");
                }
                for (QTabWidget* tabs : pages)
                    for (int page = 0; page < tabs->count(); ++page) {
                        tabs->setCurrentIndex(page);
                        // The new page gets its final geometry only when the pending events have
                        // been handled.
                        QCoreApplication::processEvents();
                        EXPECT_EQ(testsupport::CutCaptions(d.get()).join(u'|').toStdString(), "") << page;
                    }
                d->hide();
            }
}

} // namespace
