/*
 * Takes a balloon through showing, timing out, clicking and replacement without waiting for real
 * time. The clock is a plain counter in the fixture: a test adds to it and calls TimerTick() by
 * hand where the timer would have fired. plat::NoteInput() marks the user's last input on that
 * clock, and its distance from ShowAt() decides whether the user counts as idle. The three
 * callbacks write to one list, which shows their order.
 */
#include "platform/input_clock.h"
#include "windows/balloon.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct Balloon : ::testing::Test {
    int64_t now = 100000;
    QWidget window;
    TzAPIBalloon* balloon = nullptr;
    QStringList events;
    void SetUp() override {
        // The source must be replaced before NoteInput(), so that the input is stamped with the
        // counter's time. It captures the fixture, which is why TearDown() takes it out again.
        plat::SetTickSource([this] { return now; });
        plat::NoteInput();
        balloon = new TzAPIBalloon(&window);
        balloon->Title = QStringLiteral("Сооружение");
        balloon->Prompt = {QStringLiteral("Адрес: Лесная, 5")};
        balloon->AfterShow = [this] { events << "shown"; };
        balloon->AfterClose = [this] { events << "closed"; };
        balloon->OnClick = [this] { events << "click"; };
    }
    void TearDown() override { plat::SetTickSource({}); }
};

TEST_F(Balloon, IntervalFollowsTimeOut) {
    // Pairs of time-out and expected timer interval: 100 is raised to the minimum of 500, 5000 is
    // kept, and -1 starts no timer.
    const std::vector<std::pair<int, int>> cases = {{100, 500}, {5000, 5000}, {-1, -1}};
    for (const auto& [timeOut, interval] : cases) {
        SCOPED_TRACE(timeOut);
        balloon->TimeOut = timeOut;
        balloon->ShowAt(10, 10);
        if (interval < 0) {
            EXPECT_FALSE(balloon->Timer()->isActive()); // stays until clicked or hidden
        } else {
            EXPECT_TRUE(balloon->Timer()->isActive());
            EXPECT_EQ(balloon->Timer()->interval(), interval);
            balloon->TimerTick(); // an active user: the first tick hides it
        }
        EXPECT_EQ(balloon->Shown(), interval < 0);
        balloon->Hide();
    }
}

TEST_F(Balloon, IdleUserKeepsItUntilInputThenTheTimeOut) {
    balloon->TimeOut = 5000;
    now += 2000; // no input for two seconds: idle at the showing
    balloon->ShowAt(10, 10);
    now += 10000;
    balloon->TimerTick();
    EXPECT_TRUE(balloon->Shown()); // still no input
    plat::NoteInput();
    now += 1000;
    balloon->TimerTick(); // one second after the input: the rest of the time-out
    EXPECT_TRUE(balloon->Shown());
    // One of the 5000 milliseconds' five seconds has passed since the input, so the timer is set
    // again for 5000 - 1000 = 4000.
    EXPECT_EQ(balloon->Timer()->interval(), 4000);
    now += 4000;
    balloon->TimerTick();
    EXPECT_FALSE(balloon->Shown());

    // A user who was active: the plain time-out.
    plat::NoteInput();
    // No input follows this showing either, yet the balloon goes at the first tick: idleness is
    // judged when it is shown.
    balloon->ShowAt(10, 10);
    now += 5000;
    balloon->TimerTick();
    EXPECT_FALSE(balloon->Shown());
}

TEST_F(Balloon, ClickFiresOnceAndLeavesFocus) {
    auto* edit = new QLineEdit(&window);
    window.show();
    window.activateWindow();
    edit->setFocus();
    QApplication::processEvents();
    // Whatever holds the focus now is remembered, and the balloon must leave it unchanged.
    QWidget* focused = QApplication::focusWidget();
    balloon->ShowAt(window.mapToGlobal(QPoint(5, 5)).x(), window.mapToGlobal(QPoint(5, 5)).y());
    EXPECT_TRUE(balloon->isVisible());
    EXPECT_TRUE(balloon->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(balloon->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    QTest::mouseClick(balloon, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseClick(balloon, Qt::LeftButton, {}, QPoint(20, 20)); // hidden: nothing more
    EXPECT_EQ(events, (QStringList{"shown", "click", "closed"}));
    EXPECT_FALSE(balloon->Shown());
    EXPECT_EQ(QApplication::focusWidget(), focused);
}

TEST_F(Balloon, ShowAtWhileShownReplacesIt) {
    balloon->ShowAt(10, 10);
    const QSize small = balloon->size();
    balloon->Prompt << QStringLiteral("Адрес2: Мира, 3") << QStringLiteral("Населенный пункт: Озёрск");
    balloon->ShowAt(40, 50);
    // The second ShowAt() closes the first balloon before it shows the new one, so "closed" stands
    // between the two.
    EXPECT_EQ(events, (QStringList{"shown", "closed", "shown"}));
    EXPECT_GT(balloon->height(), small.height());
    EXPECT_EQ(balloon->TipPoint(), QPoint(40, 50));
    // Lines wrap at the maximum width.
    balloon->MaxTipWidth = 120;
    balloon->Prompt = {QStringLiteral("Адрес: очень длинная улица имени героев, 15")};
    balloon->ShowAt(40, 50);
    EXPECT_LE(balloon->width(), 121);
    // An empty title shows no title line.
    const int withTitle = balloon->height();
    balloon->Title.clear();
    // Changes to the title, prompt or width are measured after another ShowAt(), which lays the
    // balloon out anew.
    balloon->ShowAt(40, 50);
    EXPECT_LT(balloon->height(), withTitle);
}

} // namespace
