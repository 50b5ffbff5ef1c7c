/*
 * Loads small test towns through the main form and examines the start window each load leaves in
 * the town's Splash. A town is added, scan() lets the form find it, and LoadTown runs the opening,
 * calling the hooks in ui->on on its way, so a hook has to be set before the load. When the load
 * returns, the main form is still disabled and the town's Ready is false; pressing sbNext, closing
 * the window, Enter or Esc ends that state. The tests read labels, banners and geometry from the
 * window, or call its click and timer handlers directly.
 */
#include "tests/support/help_viewers.h"
#include "tests/mainwindow/town_fixture.h"
#include "towndata/town_setup.h"
#include "townbuilder/help_file.h"
#include "towndata/temp_files.h"
#include "mainwindow/splash.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

namespace {

class Splash : public TownFixture {
protected:
    void SetUp() override {
        TownFixture::SetUp();
        makeForm();
    }
    // Takes the database by value, so a test can alter its copy first and still compare against it
    // afterwards. The load is checked with EXPECT_TRUE because the ASSERT macros return without a
    // value and cannot be used in a function that returns a reference.
    TTown& openTown(townbuilder::InfoDb db = townbuilder::sampleInfoDb()) {
        addTown("Alpha", std::move(db));
        scan();
        EXPECT_TRUE(LoadTown("Alpha", true));
        return townNamed("Alpha");
    }
};

} // namespace

TEST_F(Splash, TextsBannersAndProgressOfTheOpening) {
    ui->on.LoadTips = [](TTown& t) { t.Tips = {"only tip"}; };
    TTown& t = openTown();
    ASSERT_NE(t.Splash, nullptr);
    TSplash& s = *t.Splash;
    EXPECT_EQ(s.lCity->text(), "Alpha");
    EXPECT_EQ(s.LVersion->text(), QString::fromUtf8("Июль ' 2009"));
    EXPECT_EQ(s.lPhoneKode->text(), QString::fromUtf8("Телефонный код города: 4242"));
    EXPECT_FALSE(s.lPhoneKode->isHidden());
    EXPECT_FALSE(s.sLabelFX2->isHidden());
    EXPECT_EQ(s.lWWW->text(), "www.example.org");
    EXPECT_FALSE(s.lWWW->isHidden());
    EXPECT_FALSE(s.Label1->isHidden());
    // Two splash rows: a PNG linked to card 101, then bytes that are no PNG.
    ASSERT_FALSE(s.Start1->pixmap().isNull());
    EXPECT_EQ(s.Start1->pixmap().size(), QSize(260, 120));
    // The banner carries its card number in the Tag property. The sample's first splash row is
    // linked to card 101, so that number has to arrive here.
    EXPECT_EQ(s.Start1->property("Tag").toInt(), 101);
    EXPECT_EQ(s.Start1->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(s.Start2->pixmap().isNull());
    EXPECT_EQ(s.Start2->cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(s.Start3->pixmap().isNull());
    EXPECT_EQ(s.lbl_tiptext->text(), "only tip");
    // Loading has ended: progress hidden, "Далее" ready and blinking, tips shown.
    EXPECT_EQ(s.sProgressBar1->minimum(), -10);
    EXPECT_EQ(s.sProgressBar1->maximum(), 105);
    EXPECT_TRUE(s.sProgressBar1->isHidden());
    EXPECT_TRUE(s.sbNext->isEnabled());
    EXPECT_TRUE(s.Timer1->isActive());
    EXPECT_FALSE(s.pnlTips->isHidden());
    // LoadTown has already returned true, yet the form stays disabled and Ready false: a finished
    // load is not enough, the user must also leave the start window.
    EXPECT_FALSE(form->isEnabled());
    EXPECT_FALSE(t.Ready);

    s.sbNext->click();
    EXPECT_TRUE(t.Ready);
    EXPECT_TRUE(form->isEnabled());
    EXPECT_FALSE(s.isVisible());
    EXPECT_FALSE(s.Timer1->isActive());
}

TEST_F(Splash, NoPhoneCodeNoContactsNoTips) {
    townbuilder::InfoDb db = townbuilder::sampleInfoDb();
    db.Town.PhoneKode = "";
    db.Town.WWW = "";
    db.Town.Email = "";
    TTown& t = openTown(db);
    TSplash& s = *t.Splash;
    EXPECT_TRUE(s.lPhoneKode->isHidden());
    EXPECT_TRUE(s.sLabelFX2->isHidden());
    EXPECT_TRUE(s.lWWW->isHidden());
    EXPECT_TRUE(s.lEmail->isHidden());
    EXPECT_EQ(s.height(), TSplash::kNoTipsHeight);
}

// The start window keeps the size it first showed with: the tips shown at the end of
// the opening find their room, and a town without tips shows no empty tips area.
TEST_F(Splash, TipsShownAtTheEndFitTheWindow) {
    for (bool withTips : {true, false}) {
        SCOPED_TRACE(withTips);
        ui->on.LoadTips = [withTips](TTown& t) {
            t.Tips.clear();
            if (withTips) t.Tips = {QString::fromUtf8("Двойной щелчок по карте приближает её к этому месту.")};
        };
        // Filled in by the InitSession hook while the town is still loading, then compared with
        // the size after loading. A window that grew to make room for its tips would show up as a
        // difference.
        QSize shownWith;
        // The previous hook is kept for two uses: the wrapper copies it and calls it, and the end
        // of the pass puts it back.
        const auto setUp = ui->on.InitSession;
        ui->on.InitSession = [&, setUp](TTown& t) {
            if (t.Splash != nullptr) shownWith = t.Splash->size();
            // Measuring must not drop the session set-up. An earlier hook still runs; with none
            // installed, InitSession is called here if the fixture asks for it.
            if (setUp) setUp(t);
            else if (ui->withSetUp) InitSession(t);
        };
        // Each pass loads a town of its own, so the second pass does not look at the window left
        // by the first.
        const QString name = withTips ? "Alpha" : "Beta";
        addTown(name);
        scan();
        ASSERT_TRUE(LoadTown(name, true));
        TTown& t = townNamed(name);
        ASSERT_NE(t.Splash, nullptr);
        TSplash& s = *t.Splash;
        // Lets pending layout and resize events arrive before any geometry is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(s.size(), shownWith);
        EXPECT_EQ(s.pnlTips->isVisible(), withTips);
        // findChildren also returns nested widgets, whose geometry is relative to their own
        // parent. The filter keeps visible direct children, which can be measured against the
        // window's height.
        for (QWidget* w : s.findChildren<QWidget*>()) {
            if (!w->isVisible() || w->parentWidget() != &s) continue;
            EXPECT_GE(w->height(), w->minimumSizeHint().height()) << w->metaObject()->className();
            EXPECT_LE(w->geometry().bottom(), s.height()) << w->metaObject()->className();
        }
        if (withTips) {
            EXPECT_FALSE(s.lbl_tiptext->text().isEmpty());
            // The tip wraps, so its needed height depends on its width: heightForWidth gives the
            // height at the current width, and a smaller label would cut off lines.
            EXPECT_GE(s.lbl_tiptext->height(), s.lbl_tiptext->heightForWidth(s.lbl_tiptext->width()));
        }
        s.sbNext->click();
        // The wrapper holds a reference to shownWith, which ends with this pass, so it must not
        // stay installed. Restoring also keeps the next pass from wrapping the wrapper.
        ui->on.InitSession = setUp;
    }
}

TEST_F(Splash, BannerOpensTheArticleAndReusesItsFile) {
    townbuilder::InfoDb db = townbuilder::sampleInfoDb();
    db.Cards[0].FileB = townbuilder::simpleHelpFile("Kolos", "Fresh bread");
    TTown& t = openTown(db);
    TSplash& s = *t.Splash;
    const QString path = TownTempFile(t, "tmp101.chm");
    // A file left by an earlier run would be reused and hide a failure to write it, so the first
    // click has to start without one.
    QFile::remove(path);
    s.BannerClick(s.Start1);
    EXPECT_EQ(testsupport::shownHelpText(), "Kolos\nFresh bread");
    testsupport::closeHelpViewers();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), db.Cards[0].FileB);
    // The written file is recorded in the town's list of temporary files, once.
    EXPECT_EQ(t.Base->TempFiles, QStringList{path});
    // The second click opens the file without the database.
    DataModule1->ADOConnection1.Close();
    s.BannerClick(s.Start1);
    // The viewer from the first click was closed above, so the one counted here comes from the
    // second click.
    EXPECT_EQ(testsupport::openHelpViewers().size(), 1u);
    testsupport::closeHelpViewers();
    // A banner without a card does nothing.
    s.BannerClick(s.Start2);
    EXPECT_TRUE(testsupport::openHelpViewers().empty());
    EXPECT_TRUE(shell.calls.empty());
    QFile::remove(path);
}

TEST_F(Splash, LinksAndBlink) {
    TTown& t = openTown();
    TSplash& s = *t.Splash;
    s.lWWWClick();
    s.lEmailClick();
    ASSERT_EQ(shell.calls.size(), 2u);
    EXPECT_EQ(shell.calls[0].target, "http://www.example.org");
    EXPECT_EQ(shell.calls[1].target, "mailto: info@example.org");
    // The alternation is shared by all start windows: a window's first tick may light
    // it or put it out, whatever ticks of earlier windows (or of its own running timer)
    // left. Each tick after it turns the lit phase over, and the lit phase has its colours.
    const auto lit = [&] { return s.sbNext->property("hover").toBool(); };
    s.Timer1Timer();
    // Three ticks cover both directions: from lit the phases go dark, lit, dark, and from dark the
    // reverse. The handler is called directly with no event processing in between, so the window's
    // own timer cannot add a tick between reading the phase and checking it.
    for (int tick = 0; tick < 3; ++tick) {
        const bool before = lit();
        s.Timer1Timer();
        EXPECT_NE(lit(), before) << tick;
        EXPECT_EQ(s.sbNext->styleSheet().isEmpty(), !lit()) << tick;
    }
}

TEST_F(Splash, ClosingAfterLoadingCountsAsNext) {
    TTown& t = openTown();
    t.Splash->close();
    EXPECT_TRUE(t.Ready);
    EXPECT_TRUE(form->isEnabled());
}

// The start window takes the keyboard once the town is ready: Enter and Esc
// both count as "Далее".
TEST_F(Splash, EnterAndEscapeReachDaleeOnceLoaded) {
    addTown("Alpha", townbuilder::sampleInfoDb());
    scan();
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(LoadTown("Alpha", true));
        TTown& t = townNamed("Alpha");
        // The first pass leaves this same town ready. Clearing the flag makes the check after the
        // key press depend on that key, not on a leftover true.
        t.Ready = false;
        TSplash& s = *t.Splash;
        // Qt reports a focus widget once the window is active, so the focus check has to wait for
        // that.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&s));
        ASSERT_EQ(QApplication::focusWidget(), s.sbNext);
        QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_TRUE(t.Ready);
        EXPECT_TRUE(form->isEnabled());
        EXPECT_FALSE(s.isVisible());
    }
}

TEST_F(Splash, KeysDoNothingWhileTheTownLoads) {
    TTown& t = openTown();
    TSplash& s = *t.Splash;
    // openTown returns after loading has ended, so the loading state is imitated by hand: not
    // ready, button disabled, window shown.
    t.Ready = false;
    s.sbNext->setEnabled(false); // as while the town loads
    s.show();
    // The keys go to the window itself, since a disabled button does not take the focus.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape})
        QTest::keyClick(&s, key);
    EXPECT_FALSE(t.Ready);
    EXPECT_TRUE(s.isVisible());
    EXPECT_FALSE(form->isEnabled());
}

// The window fits the available area and nothing in it lies over its neighbour: the tips
// below the banners, one banner or four.
TEST_F(Splash, BannersAndTipsShareTheWindowOnASmallScreen) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    ui->on.LoadTips = [](TTown& t) {
        t.Tips = {
            QString::fromUtf8("Свои рубрики помогут собрать партнёров и любимые места в одном списке.")};
    };
    for (const int banners : {1, 4}) {
        SCOPED_TRACE(banners);
        townbuilder::InfoDb db = townbuilder::sampleInfoDb();
        // The sample's own rows are dropped so that the number of banners is exactly the one under
        // test.
        db.Splash.clear();
        for (int i = 0; i < banners; ++i)
            db.Splash.push_back({townbuilder::pngPicture(260, 120), 101});
        const QString name = QStringLiteral("Town%1").arg(banners);
        addTown(name, std::move(db));
        scan();
        ASSERT_TRUE(LoadTown(name, true));
        TSplash& s = *townNamed(name).Splash;
        QCoreApplication::processEvents();
        // frameGeometry includes the title bar and borders, so the whole window has to fit the
        // area left beside panels and taskbars.
        EXPECT_TRUE(area.contains(s.frameGeometry())) << s.frameGeometry().height();
        QList<QWidget*> shown;
        for (QWidget* w : s.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisible()) shown << w;
        for (const TSplashLabel* b : {s.Start1, s.Start2, s.Start3, s.Start4})
            EXPECT_EQ(b->isVisible(), !b->pixmap().isNull()) << "an empty banner takes no room";
        // Compares each pair once by starting j after i: three widgets give 0-1, 0-2 and 1-2.
        // QRect's bottom() is top plus height minus one, so a widget that ends flush with the
        // window has its bottom at height() - 1.
        for (qsizetype i = 0; i < shown.size(); ++i) {
            EXPECT_LE(shown[i]->geometry().bottom(), s.height() - 1) << shown[i]->metaObject()->className();
            for (qsizetype j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
                    << shown[i]->metaObject()->className() << " " << qPrintable(shown[i]->objectName())
                    << " and " << shown[j]->metaObject()->className() << " "
                    << qPrintable(shown[j]->objectName());
        }
        // Dismisses this window before the next town is loaded.
        s.sbNext->click();
    }
}
