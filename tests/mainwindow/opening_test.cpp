/*
 * Exercises how towns open, activate, fail to open and close in the main window's tabs, and checks
 * what the user sees at each point. Tests write town folders through the fixture, call scan() so
 * that the program finds them, then open them with LoadTown or by switching tabs. Handlers hooked
 * into the ui object count and record the calls, while the window, the World state and the
 * connections in DataModule1 are read back directly. These objects are shared, so a check often
 * depends on the town that the preceding step left current.
 */
#include "mainwindow/splash.h"
#include "map/cartorix.h"
#include "platform/event_hook.h"
#include "tests/mainwindow/town_fixture.h"
#include "townbuilder/hostile_module_db.h"
#include "towndata/globals.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

namespace {

// Each test gets a fresh form with a counting session handler and a recording synchronisation
// handler. A test that needs failures or a step log replaces these handlers after SetUp, and the
// two counters then move only if its replacement calls them.
class Opening : public TownFixture {
protected:
    void SetUp() override {
        TownFixture::SetUp();
        makeForm();
        // The session set-up fills the options the captions are made of.
        ui->on.InitSession = [this](TTown& t) {
            ++sessions;
            t.Options->Name = t.Name;
            t.Options->Period = QString::fromUtf8("Июль ' 2009");
            t.Options->PhoneKode = "4242";
        };
        ui->on.SynkDB = [this](TTown& t) { synced << t.Name; };
    }

    QTabWidget* tabs() const { return form->spcTowns; }
    QStringList captions() const {
        QStringList c;
        for (int i = 0; i < tabs()->count(); ++i)
            c << tabs()->tabText(i);
        return c;
    }
    // Looks on both sides because the platform style decides on which side of a tab Qt puts its
    // close button.
    bool closable(int i) const {
        return tabs()->tabBar()->tabButton(i, QTabBar::RightSide) != nullptr ||
               tabs()->tabBar()->tabButton(i, QTabBar::LeftSide) != nullptr;
    }
    // Names the town by the folder that holds the connected file: a path ending in Beta/info.db
    // gives "Beta".
    QString connectedInfo() const { return QFileInfo(DataModule1->ADOConnection1.Path()).dir().dirName(); }

    int sessions = 0;
    QStringList synced;
};

} // namespace

TEST_F(Opening, TwoTownsInTabsAndActivation) {
    addTown("Alpha");
    const QString beta = addTown("Beta");
    townbuilder::writeUserDb(QDir(beta).filePath("user.db"), {});
    scan();

    // The lower-case name finds the town scanned as "Alpha", and the tab shows the scanned
    // spelling, not the one passed in.
    ASSERT_TRUE(LoadTown("alpha", true));
    EXPECT_EQ(World->Current, 0);
    EXPECT_EQ(captions(), QStringList{"Alpha"});
    EXPECT_FALSE(closable(0));
    EXPECT_EQ(form->windowTitle(),
              QString::fromUtf8("вельМОРА Alpha [телефонный код: 4242] за Июль ' 2009 телефонный справочник "
                                "организаций"));
    // isEnabledTo ignores the disabled state of the form itself. A plain isEnabled on the tabs
    // would be false here, because a disabled parent disables its children.
    EXPECT_TRUE(tabs()->isEnabledTo(form.get()));
    EXPECT_FALSE(form->isEnabled()); // until "Далее"

    ASSERT_TRUE(LoadTown("Beta", false));
    EXPECT_EQ(captions(), (QStringList{"Alpha", "Beta"}));
    EXPECT_TRUE(closable(1));
    EXPECT_EQ(tabs()->currentIndex(), 1);
    EXPECT_EQ(World->Current, 1);
    EXPECT_EQ(sessions, 2);
    EXPECT_EQ(connectedInfo(), "Beta");
    // The tab is shown while it is still captioned "Загрузка города..": no
    // activation runs; the session set-up connects the user database.
    EXPECT_TRUE(synced.isEmpty());

    // Back to Alpha, which has no user.db: Beta's must not stay connected.
    tabs()->setCurrentIndex(0);
    // The switch alone must move the current town and both connections; no LoadTown call comes
    // between.
    EXPECT_EQ(World->Current, 0);
    EXPECT_EQ(connectedInfo(), "Alpha");
    EXPECT_FALSE(DataModule1->ADOUserConnection.Connected());
    // An activation builds the title without the space before the bracket, whereas the title after
    // LoadTown has one. The two forms are distinct and both are checked exactly.
    EXPECT_EQ(form->windowTitle(),
              QString::fromUtf8("вельМОРА Alpha[телефонный код: 4242] за Июль ' 2009 телефонный справочник "
                                "организаций"));
    tabs()->setCurrentIndex(1);
    EXPECT_EQ(connectedInfo(), "Beta");
    EXPECT_TRUE(DataModule1->ADOUserConnection.Connected());
    // Only Beta appears: Alpha was activated too, but has no user.db to synchronise.
    EXPECT_EQ(synced, QStringList{"Beta"});
    EXPECT_TRUE(form->BannerTimer->isActive());
    EXPECT_EQ(sessions, 2);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(QApplication::applicationDisplayName(), QString::fromUtf8("Beta вельМОРА"));
}

// The steps of an opening and of an activation as the window shows them, in order:
// what the tabs, the banners, the start window and the captions are at each step.
TEST_F(Opening, OpeningAndActivationTakeTheirStepsInOrder) {
    addTown("Alpha");
    const QString beta = addTown("Beta");
    townbuilder::writeUserDb(QDir(beta).filePath("user.db"), {});
    scan();
    ASSERT_TRUE(LoadTown("Alpha", true));

    QStringList steps;
    // Records one line of window state. The splash column always describes Beta's start window,
    // whichever town the step is about: "-" for none, "shown" while its progress bar is up,
    // "ready" once the bar is hidden. isHidden is used because it reports an explicit hide, while
    // isVisible would also depend on the parents being shown.
    const auto step = [&](const QString& what) {
        const TTown& b = townNamed("Beta");
        const QString splash = b.Splash == nullptr                   ? "-"
                               : b.Splash->sProgressBar1->isHidden() ? "ready"
                                                                     : "shown";
        steps << what + " | tabs " + (tabs()->isEnabledTo(form.get()) ? "on" : "off") + ", banners " +
                     (form->BannerTimer->isActive() ? "on" : "off") + ", splash " + splash + ", page " +
                     QString::number(tabs()->currentIndex()) + ", " + captions().join('/');
    };
    // Copied before the slot is overwritten, so that the wrapper can log the step and still fill
    // the options the captions need.
    const auto session = ui->on.InitSession;
    ui->on.InitSession = [&, session](TTown& t) {
        step("set-up " + t.Name);
        session(t);
    };
    ui->on.HideBalloon = [&](TTown& t) { step("balloon " + t.Name); };
    ui->on.SynkDB = [&](TTown& t) { step("synk " + t.Name); };
    new EventHook(form.get(), [&](QEvent* e) {
        if (e->type() == QEvent::WindowTitleChange) step("title");
        return false;
    });

    // Started by hand so that "banners off" in the first recorded step shows that the opening
    // stopped the timer.
    form->BannerTimer->start();
    ASSERT_TRUE(LoadTown("Beta", false));
    step("opened");
    const auto lines = [](const QStringList& l) { return l.join('\n').toStdString(); };
    // During set-up the new tab exists under its temporary caption while page 0 is still current.
    // The title changes once page 1 is shown, and the town's name reaches the tab only after that,
    // together with the enabling of the tabs.
    EXPECT_EQ(lines(steps),
              lines({
                  "set-up Beta | tabs off, banners off, splash shown, page 0, Alpha/Загрузка города..",
                  "title | tabs off, banners off, splash ready, page 1, Alpha/Загрузка города..",
                  "opened | tabs on, banners off, splash ready, page 1, Alpha/Beta",
              }));

    // The user goes on from the start window, as before any tab is clicked.
    townNamed("Beta").Splash->sbNext->click();
    ASSERT_TRUE(form->isEnabled());
    steps.clear();
    // The opening left the timer stopped, so it is started again to show that an activation stops
    // it and then restarts it.
    form->BannerTimer->start();
    tabs()->setCurrentIndex(0);
    step("activated");
    tabs()->setCurrentIndex(1);
    step("activated");
    // The balloon step names the town being left, and by then the page index is already the new
    // one. There is no synk line for Alpha, which has no user.db. The title is set while the tabs
    // are still disabled.
    EXPECT_EQ(lines(steps), lines({
                                "balloon Beta | tabs off, banners off, splash ready, page 0, Alpha/Beta",
                                "title | tabs off, banners off, splash ready, page 0, Alpha/Beta",
                                "activated | tabs on, banners on, splash ready, page 0, Alpha/Beta",
                                "balloon Alpha | tabs off, banners off, splash ready, page 1, Alpha/Beta",
                                "synk Beta | tabs off, banners off, splash ready, page 1, Alpha/Beta",
                                "title | tabs off, banners off, splash ready, page 1, Alpha/Beta",
                                "activated | tabs on, banners on, splash ready, page 1, Alpha/Beta",
                            }));
}

TEST_F(Opening, FailedOpeningKeepsTheCurrentTown) {
    addTown("Alpha");
    const QString broken = addTown("Broken");
    townbuilder::writeGarbageFile(QDir(broken).filePath("info.db"));
    const QString empty = addTown("Empty");
    {
        // The block ends the connection's lifetime before the program opens the same file.
        plat::db::Connection c;
        c.Open(QDir(empty).filePath("info.db"));
        c.ExecSQL("DROP TABLE Town");
    }
    scan();
    ASSERT_TRUE(LoadTown("Alpha", true));
    messages.shown.clear();

    // An unknown name fails silently; a town that is found but cannot be read gives a message.
    EXPECT_FALSE(LoadTown("Nowhere", false));
    EXPECT_TRUE(messages.shown.empty());

    EXPECT_FALSE(LoadTown("Broken", false));
    // An ASSERT, since the next line indexes the first message.
    ASSERT_EQ(messages.texts(), QStringList{ErrorMessage(3)});
    EXPECT_EQ(messages.shown[0].kind, plat::MsgKind::Information);
    EXPECT_EQ(World->Current, 0);
    EXPECT_EQ(connectedInfo(), "Alpha");
    EXPECT_TRUE(tabs()->isEnabledTo(form.get()));
    EXPECT_TRUE(form->BannerTimer->isActive());
    EXPECT_EQ(tabs()->count(), 1);

    messages.shown.clear();
    EXPECT_FALSE(LoadTown("Empty", false)); // no Town table: no directory database
    EXPECT_EQ(messages.texts(), QStringList{ErrorMessage(3)});
    EXPECT_EQ(World->Current, 0);
    EXPECT_EQ(connectedInfo(), "Alpha");
    // The current town keeps its Town row.
    ASSERT_TRUE(DataModule1->TblOptions.Active());
    EXPECT_EQ(DataModule1->TblOptions.FieldByName("Name").AsString(), "Alpha");
}

TEST_F(Opening, ADirectoryDatabaseWithoutItsTablesSaysSo) {
    addTown("Alpha");
    const QString zero = addTown("Zero");
    // A file cut to zero bytes holds no tables at all, whereas NoMain lacks just one.
    ASSERT_TRUE(QFile::resize(QDir(zero).filePath("info.db"), 0));
    const QString noMain = addTown("NoMain");
    {
        plat::db::Connection c;
        c.Open(QDir(noMain).filePath("info.db"));
        c.ExecSQL("DROP TABLE Main");
    }
    // A table the opening reads that is a view may never end.
    townbuilder::replaceWithEndlessView(QDir(addTown("Streets")).filePath("info.db"), "Streets", "Id, Name");
    townbuilder::replaceWithEndlessView(QDir(addTown("Topics")).filePath("info.db"), "Topics", "Id, Name");
    scan();
    ASSERT_TRUE(LoadTown("Alpha", true));
    // Messages are cleared on each pass, so every database must produce exactly one message of its
    // own. The streamed name tells which one failed.
    for (const char* name : {"Zero", "NoMain", "Streets", "Topics"}) {
        messages.shown.clear();
        EXPECT_FALSE(LoadTown(name, false)) << name;
        EXPECT_EQ(messages.texts(), QStringList{ErrorMessage(3)}) << name;
        EXPECT_EQ(World->Current, 0) << name;
        EXPECT_EQ(connectedInfo(), "Alpha") << name;
        EXPECT_EQ(tabs()->count(), 1) << name;
    }
}

TEST_F(Opening, SetUpFailureIsReportedAndTheOpeningGoesOn) {
    addTown("Alpha");
    scan();
    ui->on.InitSession = [](TTown&) { throw std::runtime_error("set-up"); };
    // False does not mean that the town stayed closed: the exception from the handler is reported,
    // yet the town is loaded, has its tab and can be continued from the start window. Compare the
    // unreadable databases above, where false leaves the previous town current.
    EXPECT_FALSE(LoadTown("Alpha", true));
    ASSERT_EQ(messages.texts(), QStringList{ErrorMessage(25)});
    EXPECT_EQ(messages.shown[0].kind, plat::MsgKind::Error);
    EXPECT_TRUE(townNamed("Alpha").Loaded);
    EXPECT_EQ(captions(), QStringList{"Alpha"});
    ASSERT_NE(townNamed("Alpha").Splash, nullptr);
    EXPECT_TRUE(townNamed("Alpha").Splash->sbNext->isEnabled());
}

TEST_F(Opening, UnreadablePhoneCodeIsReportedAndTheOpeningGoesOn) {
    townbuilder::InfoDb db = townbuilder::sampleInfoDb();
    // Month holds text that is not a number. The opening reports it with message 4, returns false,
    // and still runs the session set-up once.
    db.Town.Overrides = {{"Month", "x"}};
    addTown("Alpha", db);
    scan();
    EXPECT_FALSE(LoadTown("Alpha", true));
    EXPECT_EQ(messages.texts(), QStringList{ErrorMessage(4)});
    EXPECT_TRUE(townNamed("Alpha").Loaded);
    EXPECT_EQ(sessions, 1);
}

TEST_F(Opening, AddedTabLoadsWhenShownAndClosedTabsReopen) {
    addTown("Alpha");
    addTown("Beta");
    scan();
    ASSERT_TRUE(LoadTown("Alpha", true));
    // A tab added this way carries the name as passed, "beta", until loading replaces it with
    // "Beta". Names are matched without regard to case, so "BETA" adds nothing.
    AddTownTab("beta", false);
    AddTownTab("BETA", false);  // already has a tab
    AddTownTab("Alpha", false); // loaded
    AddTownTab("Nowhere", false);
    EXPECT_EQ(captions(), (QStringList{"Alpha", "beta"}));
    TTown& beta = townNamed("Beta");
    EXPECT_FALSE(beta.Loaded);
    EXPECT_FALSE(beta.Opened);
    EXPECT_EQ(World->Current, 0);
    EXPECT_EQ(sessions, 1);

    // Showing the tab performs the whole load, including the session set-up, which raises the
    // count from 1 to 2.
    tabs()->setCurrentIndex(1);
    EXPECT_TRUE(beta.Loaded);
    EXPECT_EQ(World->Current, 1);
    EXPECT_EQ(captions(), (QStringList{"Alpha", "Beta"}));
    EXPECT_EQ(sessions, 2);

    // Closing the shown tab shows Alpha again, which is activated.
    beta.Loaded = beta.Opened = false;
    // The test has cleared the loaded flags itself, so this checks the tab, its TabSheet pointer
    // and the return to Alpha.
    CloseTownTab(1);
    EXPECT_EQ(captions(), QStringList{"Alpha"});
    EXPECT_TRUE(beta.TabSheet.isNull());
    EXPECT_EQ(World->Current, 0);
    EXPECT_EQ(connectedInfo(), "Alpha");

    ASSERT_TRUE(LoadTown("Beta", false));
    EXPECT_EQ(captions(), (QStringList{"Alpha", "Beta"}));
    EXPECT_FALSE(beta.TabSheet.isNull());
    // With Loaded cleared, the town is set up again; a town still loaded would only be activated.
    EXPECT_EQ(sessions, 3);
    CloseTownTab(5); // no such page
    EXPECT_EQ(tabs()->count(), 2);
}

TEST_F(Opening, ReopeningAnOpenedTownShowsAFreshStartWindow) {
    addTown("Alpha");
    scan();
    ASSERT_TRUE(LoadTown("Alpha", true));
    TTown& t = townNamed("Alpha");
    // A QPointer turns null when its object is deleted, which lets the last line detect the
    // deletion.
    QPointer<TSplash> first = t.Splash;
    first->sbNext->click();
    EXPECT_TRUE(t.Ready);
    EXPECT_TRUE(form->isEnabled());
    ASSERT_TRUE(LoadTown("Alpha", false));
    EXPECT_NE(t.Splash, first.data());
    EXPECT_FALSE(form->isEnabled());
    EXPECT_EQ(sessions, 1); // activated, not set up again
    // Deferred deletions wait for an event loop, and none runs in the test, so they are delivered
    // by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull()); // the old window is freed
}

TEST_F(Opening, LayoutTownTabs) {
    form->spcTowns->resize(800, 600);
    form->AddTab->resize(70, 20);
    struct Case {
        int count, width, addLeft;
    };
    // w = Trunc((800 - 70 - 10) / n), at most 150.
    const Case cases[] = {{1, 150, 160}, {4, 150, 610}, {5, 144, 730}, {7, 102, 724}, {10, 72, 730}};
    // The button's left edge is count * width + 10. For 7 tabs, 720 / 7 is cut to 102, and 7 * 102
    // + 10 = 724. For 4 tabs, 180 is capped to 150, which gives 610.
    for (const Case& c : cases) {
        LayoutTownTabs(c.count);
        EXPECT_EQ(tabs()->property("tabWidth").toInt(), c.width) << c.count;
        EXPECT_EQ(form->AddTab->pos(), QPoint(c.addLeft, 1)) << c.count;
    }
    LayoutTownTabs(0); // nothing to lay out
    // Still the width from the ten-tab case, which shows that a zero count changes nothing.
    EXPECT_EQ(tabs()->property("tabWidth").toInt(), 72);
}

TEST(Captions, Forms) {
    TOptions o;
    o.Name = "Alpha";
    o.Period = QString::fromUtf8("Май ' 2010");
    o.Www = "www.a.org";
    const QString tail = QString::fromUtf8(" за Май ' 2010 телефонный справочник организаций");
    EditionTitle = QString::fromUtf8("вельМОРА");
    // A code made only of spaces counts as no code, so both captions leave out the bracketed part.
    o.PhoneKode = "  ";
    EXPECT_EQ(LoadTownCaption(o), QString::fromUtf8("вельМОРА Alpha") + tail);
    EXPECT_EQ(ActivateTownCaption(o), QString::fromUtf8("вельМОРА Alpha") + tail);
    o.PhoneKode = "123";
    EXPECT_EQ(LoadTownCaption(o), QString::fromUtf8("вельМОРА Alpha [телефонный код: 123]") + tail);
    EXPECT_EQ(ActivateTownCaption(o), QString::fromUtf8("вельМОРА Alpha[телефонный код: 123]") + tail);
    EditionTitle = QString::fromUtf8("Лимбра");
    // The activation caption depends on the edition title: this one puts the code in round
    // brackets without the words before it.
    EXPECT_EQ(ActivateTownCaption(o), QString::fromUtf8("Лимбра Alpha(123)") + tail);
    EXPECT_EQ(TownMapName(o),
              QString::fromUtf8("Лимбра Alpha телефонный справочник организаций (www.a.org)"));
    // The address alone exceeds the limit, so the map name is cut to 255 characters.
    o.Www = QString(300, u'w');
    EXPECT_EQ(TownMapName(o).size(), 255);
    // EditionTitle is global, and the window titles expected by other tests here start with this
    // value.
    EditionTitle = QString::fromUtf8("вельМОРА");
}

TEST_F(Opening, EveryTownTabGetsItsOwnMapAndClosingForgetsIt) {
    addTown("Alpha");
    addTown("Beta");
    scan();
    ASSERT_TRUE(LoadTown("Alpha", true));
    // Only adds the tab; the checks below show that the map exists before the town is loaded.
    AddTownTab("Beta", false);
    TTown& alpha = townNamed("Alpha");
    TTown& beta = townNamed("Beta");
    ASSERT_NE(alpha.Map, nullptr);
    ASSERT_NE(beta.Map, nullptr);
    EXPECT_NE(alpha.Map, beta.Map);
    EXPECT_EQ(alpha.Map->parentWidget(), alpha.TabSheet.data());
    EXPECT_EQ(alpha.Map->Instrument(), iDragMap);
    EXPECT_EQ(alpha.Map->IndexSize(), 1000);
    EXPECT_TRUE(alpha.Map->UseIndex());
    EXPECT_EQ(alpha.Map->ZevMapIcon(), DataModule1->ZevIcon.get());
    EXPECT_TRUE(alpha.Map->Options().LockScrollOutMap);
    EXPECT_EQ(alpha.Map->Options().ObjectView, 5);
    EXPECT_EQ(alpha.Map->GetNameMap(), EditionTitle +
                                           QString::fromUtf8(" Alpha телефонный справочник организаций (") +
                                           alpha.Options->Www + ")");

    // Closing the tab must clear the town's map pointer, since the map is a child of the tab
    // sheet. Reopening then has to provide a map under the new sheet.
    CloseTownTab(1);
    EXPECT_EQ(beta.Map, nullptr);
    ASSERT_TRUE(LoadTown("Beta", false));
    ASSERT_NE(beta.Map, nullptr);
    EXPECT_EQ(beta.Map->parentWidget(), beta.TabSheet.data());
}
