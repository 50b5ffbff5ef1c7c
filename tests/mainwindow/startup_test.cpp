/*
 * Runs the program's start-up and shut-down against throwaway town folders and checks which towns
 * open, what the user is told and what is written back. A test fills the temporary program folder,
 * and the settings file where it matters, before calling StartUp, since the catalogue and the
 * settings are read there. It then inspects the globals World and Form1 along with the message and
 * shell recorders. Those globals outlive a single test, so TearDown calls ShutDown before the next
 * one begins.
 */
#include "features/events/events_window.h"
#include "features/mapcoupling/minimap_window.h"
#include "mainwindow/form1.h"
#include "mainwindow/module_update_dialog.h"
#include "mainwindow/options_dialog.h"
#include "mainwindow/startup.h"
#include "map/cartorix.h"
#include "platform/fs.h"
#include "tests/mainwindow/town_fixture.h"
#include "tests/support/program_folder_scope.h"
#include "tests/support/recorders.h"
#include "townbuilder/info_dat.h"
#include "townbuilder/map_stream.h"
#include "townbuilder/options_xml.h"
#include "townbuilder/town_db.h"
#include "towndata/data_module.h"
#include "towndata/globals.h"
#include "towndata/machine_id.h"

#include <QApplication>
#include <QEvent>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class Startup : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so the window and the towns go while the temporary
    // folders and the recorders still exist.
    void TearDown() override { ShutDown(); }

    // Puts a complete town into the program folder. The name goes into both the descriptor and the
    // database; the folder name is separate, so tests damage a town by folder and request it by
    // name.
    void addTown(const char* folder, const char* name) {
        const QString path = dir.filePath(QString("program/") + folder);
        townbuilder::writeInfoDat(path, townbuilder::InfoDat{.Name = name});
        townbuilder::InfoDb db;
        db.Town.Name = name;
        db.Town.File = testtown::squareMapField();
        townbuilder::writeInfoDb(QDir(path).filePath("info.db"), db);
        testtown::writeTownExtras(path);
    }
    QString optionsPath() const { return dir.filePath("data/velMORA/Options.xml"); }
    // The window paints its first frame with the town, then runs what waits for it.
    static void showFirstFrame() {
        // repaint() paints at once, without an event loop, and must come first; sendPostedEvents()
        // then delivers the work that waits for that frame.
        Form1->repaint();
        QCoreApplication::sendPostedEvents();
    }

    QStringList tabCaptions() const {
        QStringList c;
        for (int i = 0; i < Form1->spcTowns->count(); ++i) c << Form1->spcTowns->tabText(i);
        return c;
    }
    // QTabBar puts the close button left or right depending on the style, so both sides are
    // checked.
    bool hasCloseButton(int tab) const {
        return Form1->spcTowns->tabBar()->tabButton(tab, QTabBar::RightSide) != nullptr ||
               Form1->spcTowns->tabBar()->tabButton(tab, QTabBar::LeftSide) != nullptr;
    }

    // Declared before folders, which takes its paths from it: members are built in declaration
    // order and destroyed in reverse, so the directory outlives the scope.
    QTemporaryDir dir;
    testsupport::ProgramFolderScope folders{dir.filePath("program"), dir.filePath("data")};
    testsupport::MessageRecorder messages;
    testsupport::ShellRecorder shell;
};

TEST_F(Startup, NoTownsSaysSoOnceAndEnds) {
    QDir().mkpath(dir.filePath("program/not-a-town"));
    EXPECT_FALSE(StartUp({}));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QString::fromUtf8("Не найдено ни одной базы."));
    EXPECT_EQ(messages.shown[0].kind, plat::MsgKind::Plain);
    EXPECT_EQ(EditionTitle, QString::fromUtf8("вельМОРА"));
    EXPECT_NE(Form1, nullptr);
    EXPECT_NE(Form1->Minimap(), nullptr);
    EXPECT_EQ(Form1->Events.Window(), nullptr); // created only after the first town
    EXPECT_EQ(Form1->MeasureResult(), nullptr);
    EXPECT_EQ(Form1->OptionsDialog(), nullptr);
}

TEST_F(Startup, FirstCatalogueTownOpensWithoutACloseButton) {
    addTown("b", "Beta");
    // Added second but expected at index 0, so catalogue order is not the order of creation.
    addTown("a", "Alpha");
    ASSERT_TRUE(StartUp({}));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(tabCaptions(), QStringList{"Alpha"});
    EXPECT_FALSE(hasCloseButton(0));
    EXPECT_EQ(World->Current, 0);
    EXPECT_TRUE(World->Towns[0]->Loaded);
    EXPECT_FALSE(World->Towns[1]->Loaded);
    // The hidden windows are made once the town's first frame is on screen.
    EXPECT_EQ(Form1->Events.Window(), nullptr);
    EXPECT_EQ(Form1->OptionsDialog(), nullptr);
    showFirstFrame();
    ASSERT_NE(Form1->Events.Window(), nullptr);
    EXPECT_NE(Form1->MeasureResult(), nullptr);
    EXPECT_NE(Form1->OptionsDialog(), nullptr);
    ASSERT_NE(Form1->ModuleUpdates, nullptr);
    EXPECT_NE(Form1->ModuleUpdates->Dialog(), nullptr);
    EXPECT_EQ(Form1->Events.Window()->Updates(), Form1->ModuleUpdates.get());
    EXPECT_EQ(World->UserId, QString::number(GetMachineNumber()));
}

TEST_F(Startup, RequestedTownsFromCommandLineAndSettings) {
    addTown("a", "Alpha");
    addTown("b", "Beta");
    addTown("g", "Gamma");
    // The command line gives Nowhere and Beta, then the saved tabs follow: "gamma" is new, "Beta"
    // is already requested, and "Gamma" equals "gamma" when case is ignored, which leaves three
    // names.
    townbuilder::writeOptionsXml(optionsPath(), townbuilder::OptionsXml{
                                                    .UserId = "13",
                                                    .SkinName = "NoSuchSkin",
                                                    .Tabs = {{{"gamma", false}, {"Beta", true}, {"Gamma", false}}}});
    // "-x" adds no town, and the closing semicolon adds no empty name.
    ASSERT_TRUE(StartUp({"-x", "town=Nowhere;Beta;"}));
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(RequestedTowns, (QStringList{"Nowhere", "Beta", "gamma"}));
    // Beta is the first requested town that opens; Gamma gets a closable tab.
    EXPECT_EQ(tabCaptions(), (QStringList{"Beta", "gamma"}));
    EXPECT_FALSE(hasCloseButton(0));
    EXPECT_TRUE(hasCloseButton(1));
    // Current counts in the catalogue, not in the tabs: Beta is tab 0 but catalogue entry 1, after
    // Alpha.
    EXPECT_EQ(World->Current, 1);
    EXPECT_TRUE(World->Towns[1]->Loaded);
    EXPECT_FALSE(World->Towns[2]->Loaded);
    EXPECT_FALSE(World->Towns[2]->Opened);
    EXPECT_EQ(World->UserId, "13");
    EXPECT_EQ(World->SkinName, "NoSuchSkin");
}

// When none of the requested towns opens (names not in the catalogue, a damaged
// town), the first catalogue town is opened in their place; only when that fails as
// well does start-up end with its message, and no other town is tried.
TEST_F(Startup, WhenNoRequestedTownOpensTheFirstCatalogueTownDoes) {
    const QString cannotOpen = QString::fromUtf8("Не возможно загрузить город.");
    const struct {
        const char* name;
        const char* parameter;
        bool firstDamaged;
        bool opens;
    } cases[] = {
        {"names not in the catalogue", "town=Nowhere;Elsewhere;", false, true},
        {"a damaged town and a name not in the catalogue", "town=Beta;Nowhere;", false, true},
        {"the first catalogue town damaged too", "town=Beta;Alpha;", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the previous case's window, towns and messages must go
        // before its folders are deleted and rebuilt.
        ShutDown();
        messages.shown.clear();
        QDir(dir.filePath("program")).removeRecursively();
        addTown("a", "Alpha");
        addTown("b", "Beta");
        addTown("g", "Gamma");
        const auto damage = [&](const char* folder) {
            QFile db(dir.filePath(QString("program/%1/info.db").arg(folder)));
            // Truncating ruins only the database and leaves the descriptor in place. The town
            // therefore stays in the catalogue, which still counts 3, and fails when it is opened.
            ASSERT_TRUE(db.open(QIODevice::WriteOnly | QIODevice::Truncate));
            db.write("no database at all");
        };
        damage("b");
        if (c.firstDamaged) damage("a");
        EXPECT_EQ(StartUp({c.parameter}), c.opens);
        EXPECT_EQ(messages.texts().contains(cannotOpen), !c.opens)
            << messages.texts().join("|").toStdString();
        ASSERT_EQ(World->Count, 3);
        EXPECT_EQ(World->Towns[0]->Loaded, c.opens);
        EXPECT_FALSE(World->Towns[1]->Loaded);
        EXPECT_FALSE(World->Towns[2]->Loaded);
        if (c.opens) {
            EXPECT_EQ(World->Current, 0);
            ASSERT_GE(Form1->spcTowns->count(), 1);
            EXPECT_EQ(Form1->spcTowns->tabText(0), "Alpha");
        }
    }
}

TEST_F(Startup, CloseWritesTheSettingsWithAMachineId) {
    addTown("a", "Alpha");
    // Leaves UserId unset, so the id in the saved file must come from the program, while the skin
    // has to survive the round trip.
    townbuilder::writeOptionsXml(optionsPath(), townbuilder::OptionsXml{.SkinName = "Blue"});
    ASSERT_TRUE(StartUp({}));
    Form1->close();
    QFile f(optionsPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(&f));
    const QDomElement root = doc.documentElement();
    QString id = root.firstChildElement("User").firstChildElement("UserId").text();
    ASSERT_FALSE(id.isEmpty());
    TWorld back;
    back.ReadOptionsXml(optionsPath());
    EXPECT_EQ(back.UserId, QString::number(GetMachineNumber()));
    EXPECT_EQ(back.SkinName, "Blue");
    const QDomElement tab = root.firstChildElement("TownTabs").firstChildElement("tab");
    EXPECT_EQ(tab.text(), "Alpha");
    EXPECT_EQ(tab.attribute("Active"), "True");
}

TEST_F(Startup, NoUserFolderIsAnErrorBoxAndStartupGoesOn) {
    addTown("a", "Alpha");
    QFile blocker(dir.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A regular file stands where the data folder's parent should be, so no folder can be created
    // below it. This must be set before StartUp looks for the user folder.
    qputenv("XDG_DATA_HOME", dir.filePath("blocker").toUtf8());
    ASSERT_TRUE(StartUp({}));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, ErrorMessage(28));
    EXPECT_EQ(messages.shown[0].kind, plat::MsgKind::Error);
    EXPECT_FALSE(World->UserId.isEmpty());
}

// Every step of the opening changes the window; it is painted once the town is open.
// Painted empty before the opening (never black behind the start window), then
// not again until the first town has opened.
TEST_F(Startup, TheMainWindowPaintsOnceTheFirstTownHasOpened) {
    addTown("a", "Alpha");
    struct Paints : QObject {
        int count = 0, beforeOpening = 0;
        // Installed on the application, the filter also sees events of other objects: the cast
        // gives null for non-widgets, Form1 may still be null, and window() lets paints of child
        // widgets count as the window's. Returning false passes the event on to its receiver.
        bool eventFilter(QObject* o, QEvent* e) override {
            auto* w = qobject_cast<QWidget*>(o);
            if (e->type() == QEvent::Paint && w != nullptr && Form1 != nullptr && w->window() == Form1) {
                // The opening begins with the town's tab.
                if (Form1->spcTowns->count() == 0)
                    ++beforeOpening;
                else
                    ++count;
            }
            return false;
        }
    } paints;
    qApp->installEventFilter(&paints);
    const bool started = StartUp({});
    // Copied before the repaint() below adds to it, so this holds only the paints made inside
    // StartUp with a tab present.
    const int duringStartUp = paints.count;
    ASSERT_TRUE(started);
    EXPECT_TRUE(World->Towns[0]->Loaded);
    EXPECT_GT(paints.beforeOpening, 0);
    EXPECT_EQ(duringStartUp, 0);
    // With updates disabled, repaint() would do nothing. The forced paint that follows also proves
    // that the filter can count one, which gives the earlier zero its meaning.
    EXPECT_TRUE(Form1->updatesEnabled());
    Form1->repaint();
    qApp->removeEventFilter(&paints);
    EXPECT_GT(paints.count, 0);
}

// The first town's map field is read while the windows are made: the town that opens
// shows its own map, also where it opens in place of a first town that is not connected.
TEST_F(Startup, TheTownThatOpensShowsItsOwnMap) {
    const struct {
        const char* name;
        bool betaConnects;
        int current;
        int objects;
    } cases[] = {
        {"the requested town opens", true, 1, 3},
        {"its map field reads but it is not connected", false, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShutDown();
        QDir(dir.filePath("program")).removeRecursively();
        addTown("a", "Alpha");
        addTown("b", "Beta");
        townbuilder::MapStreamPlan plan = testtown::squareMap();
        // Alpha keeps the plain square map with 2 objects; Beta gets a copy of the last object
        // under its own ID, making 3. The object count thus tells whose map is shown.
        plan.Objects.push_back(plan.Objects.back());
        plan.Objects.back().ID = 3;
        plat::db::Connection beta;
        beta.Open(dir.filePath("program/b/info.db"), plat::db::OpenMode::ReadWrite);
        beta.ExecSQL("UPDATE Town SET file = :f",
                     {{"f", townbuilder::mapFieldBytes(townbuilder::mapStreamBytes(plan), 64, 7, 0)}});
        // Without Main the map field can still be read but the town does not connect. Start-up
        // falls back to Alpha, and a count of 3 would mean Beta's map had stayed behind.
        if (!c.betaConnects) beta.ExecSQL("DROP TABLE Main");
        beta.Close();
        ASSERT_TRUE(StartUp({"town=Beta;"}));
        ASSERT_EQ(World->Current, c.current);
        ASSERT_NE(World->currentTown()->Map, nullptr);
        EXPECT_EQ(World->currentTown()->Map->ObjectCount(), c.objects);
    }
}

TEST_F(Startup, DamagedTownIsReportedAndTheOthersOpen) {
    addTown("a", "Alpha");
    // A bad descriptor keeps the town out of the catalogue, unlike a bad database: one message, 2
    // towns counted, and StartUp still succeeds.
    townbuilder::writeInfoDat(dir.filePath("program/b"), townbuilder::InfoDat{.RawDescriptor = "bad"});
    addTown("c", "Gamma");
    ASSERT_TRUE(StartUp({}));
    EXPECT_EQ(messages.texts(), QStringList{ErrorMessage(0)});
    EXPECT_EQ(World->Count, 2);
}

TEST_F(Startup, RunUpdaterStartsTheProgramFolderCopy) {
    addTown("a", "Alpha");
    ASSERT_TRUE(StartUp({}));
    World->RunUpdater(); // absent: nothing happens
    EXPECT_TRUE(shell.calls.empty());
    // An empty file is enough, since the call is caught by the recorder and judged by its target.
    QFile updater(dir.filePath("program/updater"));
    ASSERT_TRUE(updater.open(QIODevice::WriteOnly));
    updater.close();
    World->RunUpdater();
    ASSERT_EQ(shell.calls.size(), 1u);
    EXPECT_EQ(shell.calls[0].what, "start");
    EXPECT_EQ(shell.calls[0].target, dir.filePath("program/updater"));
    EXPECT_TRUE(shell.calls[0].arguments.isEmpty());
}
