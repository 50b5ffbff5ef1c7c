#include "features/mapclicks/balloon.h"
#include "platform/input_clock.h"

#include <QApplication>
#include <QLineEdit>
#include <QScreen>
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
    EXPECT_EQ(balloon->Timer()->interval(), 4000);
    now += 4000;
    balloon->TimerTick();
    EXPECT_FALSE(balloon->Shown());

    // A user who was active: the plain time-out.
    plat::NoteInput();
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

// Only the left button clicks the balloon, also on its close button.
TEST_F(Balloon, OnlyTheLeftButtonClicksIt) {
    window.show();
    balloon->ShowAt(window.mapToGlobal(QPoint(5, 5)).x(), window.mapToGlobal(QPoint(5, 5)).y());
    const QRect close = balloon->CloseButtonRect();
    ASSERT_FALSE(close.isEmpty());
    EXPECT_TRUE(balloon->mask().contains(close.center()));
    for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton})
        QTest::mouseClick(balloon, button, {}, close.center());
    EXPECT_TRUE(balloon->Shown());
    EXPECT_EQ(events, QStringList{"shown"});
    QTest::mouseClick(balloon, Qt::LeftButton, {}, close.center());
    EXPECT_FALSE(balloon->Shown());
    EXPECT_EQ(events, (QStringList{"shown", "click", "closed"}));
    // No title: no close button.
    balloon->Title.clear();
    balloon->ShowAt(window.mapToGlobal(QPoint(5, 5)).x(), window.mapToGlobal(QPoint(5, 5)).y());
    EXPECT_TRUE(balloon->CloseButtonRect().isEmpty());
}

// The text and the close button are drawn in the font's colour.
TEST_F(Balloon, TextTakesTheFontsColour) {
    balloon->FontColor = QColor(200, 0, 0);
    balloon->BackGroundColor = Qt::white;
    balloon->ShowAt(100, 100);
    const QImage picture = balloon->grab().toImage();
    const auto redIn = [&](const QRect& r) {
        int n = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                if (c.red() > 150 && c.green() < 80 && c.blue() < 80) ++n;
            }
        return n;
    };
    const QRect close = balloon->CloseButtonRect();
    EXPECT_GT(redIn(close), 4);
    // The prompt line below the title row.
    EXPECT_GT(redIn(QRect(0, close.bottom() + 4, picture.width(), picture.height() - close.bottom() - 4)), 10);
}

TEST_F(Balloon, ShowAtWhileShownReplacesIt) {
    balloon->ShowAt(10, 10);
    const QSize small = balloon->size();
    balloon->Prompt << QStringLiteral("Адрес2: Мира, 3") << QStringLiteral("Населенный пункт: Озёрск");
    balloon->ShowAt(40, 50);
    EXPECT_EQ(events, (QStringList{"shown", "closed", "shown"}));
    EXPECT_GT(balloon->height(), small.height());
    EXPECT_EQ(balloon->TipPoint(), QPoint(40, 50));
    // Lines wrap at the maximum width (a title row, with its close button, is not wrapped).
    balloon->Title = QStringLiteral("Дом");
    balloon->MaxTipWidth = 120;
    balloon->Prompt = {QStringLiteral("Адрес: очень длинная улица имени героев, 15")};
    balloon->ShowAt(40, 50);
    EXPECT_LE(balloon->width(), 121);
    // An empty title shows no title line.
    const int withTitle = balloon->height();
    balloon->Title.clear();
    balloon->ShowAt(40, 50);
    EXPECT_LT(balloon->height(), withTitle);
}

// Near the screen's edges the balloon moves back inside, its stem still at the
// point; elsewhere it hangs below and right of the point.
TEST_F(Balloon, StaysInsideTheScreenWithItsStemAtThePoint) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    balloon->MaxTipWidth = 250;
    balloon->Prompt = {QStringLiteral("Адрес: Лесная, 5"), QStringLiteral("Населенный пункт: Озёрск")};
    struct Case {
        QPoint tip;
        bool above;
    } cases[] = {
        {area.topLeft() + QPoint(100, 100), false},
        {QPoint(area.right() - 10, area.top() + 100), false},
        {QPoint(area.left() + 100, area.bottom() - 10), true},
        {area.bottomRight() - QPoint(10, 10), true},
        {QPoint(area.left() + 3, area.top() + 100), false},
        {QPoint(area.left() + 3, area.bottom() - 10), true},
        {QPoint(area.left() + 11, area.top() + 100), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tip.x() << "," << c.tip.y());
        balloon->ShowAt(c.tip.x(), c.tip.y());
        const QRect g = balloon->geometry();
        EXPECT_TRUE(area.contains(g)) << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
        EXPECT_EQ(balloon->TipPoint(), c.tip);
        // The stem's point is the widget's top or bottom row at the tip's column.
        EXPECT_EQ(c.above ? g.bottom() : g.top(), c.tip.y());
        EXPECT_TRUE(g.left() <= c.tip.x() && c.tip.x() <= g.right());
        // ... and the stem is drawn there: the shape holds pixels just beside the point.
        const QPoint stem = c.tip - g.topLeft();
        bool drawn = false;
        for (int dy = 2; dy <= 5; ++dy)
            for (int dx = -4; dx <= 4; ++dx)
                drawn = drawn || balloon->mask().contains(stem + QPoint(dx, c.above ? -dy : dy));
        EXPECT_TRUE(drawn) << stem.x() << "," << stem.y();
    }
    balloon->ShowAt(area.left() + 100, area.top() + 100);
    EXPECT_EQ(balloon->pos(), area.topLeft() + QPoint(100 - 12, 100));
}

} // namespace
