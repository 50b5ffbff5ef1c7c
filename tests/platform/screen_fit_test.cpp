/*
 * Checks that windows are moved and shrunk until they and their frames lie inside the usable
 * screen area, and that they stay wide enough for their titles. The first test feeds plain
 * rectangles to the fitting arithmetic; the others show real widgets and dialogs and measure them.
 * The title test sets the application's display name, which counts towards every title width
 * measured there, and clears it at the end.
 */
#include "platform/screen_fit.h"

#include "platform/dialogs.h"

#include <QApplication>
#include <QFontMetrics>
#include <QInputDialog>
#include <QProgressDialog>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

// A 800x600 screen with a 24-pixel panel at the bottom, windows with a 4/30/4/4 frame.
TEST(ScreenFit, AClientAndItsFrameEndInsideTheArea) {
    const QRect area(0, 0, 800, 576);
    const QMargins frame(4, 30, 4, 4);
    struct Case {
        const char* name;
        // Client rectangles leave out the frame, so a client at (4, 30) has its frame's corner at
        // (0, 0).
        QRect client;
        QSize minimum;
        QRect fitted;
    };
    // The room for a client is 800 - 4 - 4 = 792 by 576 - 30 - 4 = 542. A 400x300 window reaching
    // out at the lower right moves to x = 800 - 4 - 400 = 396 and y = 576 - 4 - 300 = 272, keeping
    // its size. A minimum of 850x620 exceeds the room, so the window is pinned at the top left and
    // runs over on the right and at the bottom.
    const Case cases[] = {
        {"inside stays", {100, 100, 400, 300}, {}, {100, 100, 400, 300}},
        {"too large shrinks to the room", {20, 40, 900, 650}, {}, {4, 30, 792, 542}},
        {"reaching out right and down moves back", {600, 400, 400, 300}, {}, {396, 272, 400, 300}},
        {"above and left of the area moves in", {-50, -10, 300, 200}, {}, {4, 30, 300, 200}},
        {"a least size larger than the room keeps the title bar on the screen",
         {0, 0, 1024, 720},
         {850, 620},
         {4, 30, 850, 620}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect r = plat::FitClientInto(c.client, frame, area, c.minimum);
        EXPECT_EQ(r, c.fitted);
        // A default QSize counts as empty and means no minimum. The one case with a minimum cannot
        // lie inside the area, so containment is not asked of it.
        if (c.minimum.isEmpty()) {
            EXPECT_TRUE(area.contains(r.marginsAdded(frame)));
        }
    }
}

TEST(ScreenFit, AWindowLargerThanItsScreenIsShownWithin) {
    QWidget w;
    w.resize(5000, 4000);
    w.move(-300, 900);
    // Shown before fitting, since a window has no frame to measure until it is on the screen.
    w.show();
    plat::FitOnScreen(&w);
    const QRect area = w.screen()->availableGeometry();
    EXPECT_TRUE(area.contains(w.frameGeometry()));
    // The window must fill the room exactly: being inside the area alone would also pass if it had
    // shrunk too far.
    EXPECT_EQ(w.size(), area.size() - QSize(plat::WindowFrame(&w).left() + plat::WindowFrame(&w).right(),
                                            plat::WindowFrame(&w).top() + plat::WindowFrame(&w).bottom()));
}

// A small window keeps room for its whole title (the application's name after it) in its title bar.
TEST(ScreenFit, ASmallWindowKeepsItsTitleWhole) {
    QGuiApplication::setApplicationDisplayName(QStringLiteral("вельМОРА"));
    QWidget shortTitle;
    shortTitle.setWindowTitle(QStringLiteral("Итог"));
    QWidget longTitle;
    longTitle.setWindowTitle(QStringLiteral("Результат измерений"));
    EXPECT_GT(plat::TitleWidth(&longTitle), plat::TitleWidth(&shortTitle));
    QFont bold = QApplication::font();
    bold.setBold(true);
    // The text in bold is only a lower bound; the title bar must have room for more than that.
    EXPECT_GT(plat::TitleWidth(&longTitle),
              QFontMetrics(bold).horizontalAdvance(QStringLiteral("Результат измерений — вельМОРА")));
    // Starts far narrower than the title, so only a raised minimum width can make the checks below
    // pass.
    longTitle.resize(120, 60);
    plat::KeepTitleWhole(&longTitle);
    EXPECT_GE(longTitle.minimumWidth(), plat::TitleWidth(&longTitle));
    longTitle.show();
    EXPECT_GE(longTitle.width(), plat::TitleWidth(&longTitle));

    // The text question of the desktop, as the bookmark asks for its name.
    const auto question = plat::MakeInputDialog(
        {QStringLiteral("Добавление закладки"), QStringLiteral("Введите название закладки:"), {}});
    // Shown just as MakeInputDialog returns it, with no KeepTitleWhole call here.
    question->show();
    EXPECT_GE(question->width(), plat::TitleWidth(question.get()));
    EXPECT_EQ(question->windowTitle(), QStringLiteral("Добавление закладки"));

    // The progress window of a long print.
    {
        plat::ProgressTask task(QStringLiteral("Печать справочника"), nullptr);
        ASSERT_TRUE(task.Step(QStringLiteral("Подготовка карточек: 1 из 2"), 1, 2));
        // The task does not hand out its dialog here, so the visible one is picked from the
        // application's top-level widgets.
        QProgressDialog* progress = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<QProgressDialog*>(w); p != nullptr && p->isVisible()) progress = p;
        ASSERT_NE(progress, nullptr);
        EXPECT_GE(progress->width(), plat::TitleWidth(progress));
    }
    QGuiApplication::setApplicationDisplayName(QString());
}
