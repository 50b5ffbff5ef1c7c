/*
 * Drives the main window through its widgets and handlers, then checks the towns, maps, dialogs
 * and files it leaves. Most tests write towns to disk, scan them, make the form and open towns
 * with LoadTown, in that order; EndToEnd goes through StartUp and ShutDown instead. World, Form1
 * and DataModuleCustom are globals that the code under test reads, so tests that replace one must
 * mind how long the new object lives. Modal dialogs are answered by a timer set before they open.
 */
#include "features/adverts/adverts.h"
#include "features/core/guide_shell.h"
#include "features/events/events_window.h"
#include "features/mapclicks/map_clicks_feature.h"
#include "features/mapcoupling/zoom_slider.h"
#include "features/realty/realty_page.h"
#include "features/search/search_page.h"
#include "features/transport/transport_page.h"
#include "features/userdata/user_data_feature.h"
#include "mainwindow/options_dialog.h"
#include "mainwindow/splash.h"
#include "mainwindow/startup.h"
#include "mainwindow/town_setup_ui.h"
#include "map/cartorix.h"
#include "platform/fs.h"
#include "platform/richview_render.h"
#include "platform/richview_view.h"
#include "tests/mainwindow/town_fixture.h"
#include "tests/support/captions.h"
#include "tests/support/focus_chain.h"
#include "tests/support/help_viewers.h"
#include "townbuilder/bmp.h"
#include "townbuilder/help_file.h"
#include "towndata/data_module_custom.h"
#include "towndata/settings_file.h"
#include "towndata/town_setup.h"
#include "towndata/world.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <map>
#include <set>
#include <tuple>

namespace {

// The rows the visible map tools take.
size_t toolRows(const TForm1& form) {
    // Buttons of one row share their top edge, so the number of different tops is the number of
    // rows. A tool counts only while it is really on screen: in a window that was not shown the
    // answer is 0.
    std::set<int> tops;
    for (const QToolButton* b : form.ToolPanel->findChildren<QToolButton*>())
        if (b->isVisible()) tops.insert(b->y());
    return tops.size();
}

// A separator becomes "-", so one comparison covers the grouping of a menu as well as its captions
// and their order.
QStringList menuCaptions(const QMenu* menu) {
    QStringList out;
    for (const QAction* a : menu->actions()) out << (a->isSeparator() ? QString("-") : a->text());
    return out;
}

} // namespace

class MainWindow : public TownFixture {
public:
    // Every caption whole at both screen sizes under the look given: the skin is
    // applied before the window is made, as the program's start-up does.
    void captionsAreWhole(const QString& sheet);

protected:
    void SetUp() override {
        TownFixture::SetUp();
        installSetUp();
        QString folder;
        TWorld::GetUserDataFolder(folder);
        // Settings stored by an earlier test would be read back when a town with the same key
        // opens, and would replace the values its own database gives.
        for (const QString& name : QDir(folder).entryList({"*.xml"}, QDir::Files)) QDir(folder).remove(name);
    }

    QString addCompleteTown(const QString& name, const std::function<void(townbuilder::InfoDb&)>& change = {}) {
        townbuilder::InfoDb db = townbuilder::sampleInfoDb();
        db.Town.File = testtown::squareMapField();
        // Keys count up within one test: the first town gets key1, the second key2. A town's
        // settings file is named after its key, so the order of the calls decides which file
        // belongs to which town.
        db.Town.Town = QString("key%1").arg(++keys);
        // The change comes after the map and the key are filled in, so it can replace either of
        // them.
        if (change) change(db);
        const QString f = addTown(name, db);
        testtown::writeTownExtras(f);
        return f;
    }

    // Alpha and Beta opened in a shown window, Beta the current town.
    void openAlphaAndBeta() {
        addCompleteTown("Alpha");
        addCompleteTown("Beta");
        scan();
        makeForm();
        form->show();
        // A failed ASSERT leaves only this helper and not the test that called it, which is why
        // callers wrap the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(LoadTown("Alpha", true));
        ASSERT_TRUE(LoadTown("Beta", false));
    }

    QStringList tabCaptions() const {
        QStringList c;
        for (int i = 0; i < form->spcTowns->count(); ++i) c << form->spcTowns->tabText(i);
        return c;
    }

    int keys = 0;
};

// The members that nothing in this edition reaches still do what they would.
TEST_F(MainWindow, UnboundMapMembersAct) {
    addCompleteTown("Alpha", [](townbuilder::InfoDb& db) {
        townbuilder::MapStreamPlan plan = testtown::squareMap();
        // ЛЕНИНА is also in the sample directory and САДОВАЯ is not, while Тихая below is added to
        // the directory alone. The street comparison further down needs one street of each kind.
        plan.Streets = {{QString::fromUtf8("ЛЕНИНА"), 1}, {QString::fromUtf8("САДОВАЯ"), 2}};
        plan.NextStreetCode = 3;
        db.Town.File = townbuilder::mapFieldBytes(townbuilder::mapStreamBytes(plan), 64, 7, 0);
        db.ExtraStreets = {QString::fromUtf8("Тихая")};
    });
    scan();
    makeForm();
    ASSERT_TRUE(LoadTown("Alpha", true));
    TTown& t = townNamed("Alpha");
    TCartorix* map = t.Map;
    ASSERT_NE(map, nullptr);

    // The zoom actions are the zoom buttons.
    const double s0 = map->Scale();
    form->ActionMapZoomInExecute();
    // Zooming in multiplies the scale by 1.5 and zooming out halves it, so the pair ends at 0.75
    // of the start and not at the start.
    EXPECT_DOUBLE_EQ(map->Scale(), s0 * 1.5);
    form->ActionMapZoomOutExecute();
    EXPECT_DOUBLE_EQ(map->Scale(), s0 * 0.75);
    // A scale change about the mouse puts the town's smoothing back.
    form->ChangeScale(1);
    // The argument is added to the scale, not multiplied with it.
    EXPECT_DOUBLE_EQ(map->Scale(), s0 * 0.75 + 1);
    EXPECT_EQ(map->Options().AntiAliasing, zevSmoothingModeHighQuality); // AntiAliasing 3 of the town

    // The hidden region button picks the region tool; the map's region event is bound.
    ASSERT_NE(form->sSpeedButton32, nullptr);
    EXPECT_TRUE(form->sSpeedButton32->isHidden());
    // A disabled button ignores click(), and the window is disabled until the start window is
    // answered. Being hidden does not stop a click made by the program.
    form->setEnabled(true);
    form->sSpeedButton32->click();
    EXPECT_EQ(map->Instrument(), iRegionRect);
    ASSERT_TRUE(bool(map->OnRegion));
    // Nothing is asserted after the call: the bound handler only has to take a region with the
    // objects 0 and 1.
    map->OnRegion(map, {0, 1});

    // The real-estate map link: style 5 with a tag shows that object and blinks it.
    plat::RVData& doc = form->Realty->rvNedvView->Data();
    doc.Clear();
    // Both links have style 5 and differ in the tag alone: 1 names an object of the map, -1 names
    // none.
    const int link = doc.AddNL("1", 5, 0, 1);
    const int none = doc.AddNL("x", 5, 0, -1);
    form->Realty->rvNedvView->Format();
    // The link without an object is followed first; after the other one, object 1 would be
    // blinking already and the check would prove nothing.
    form->rvNedvView1Jump(form->Realty->rvNedvView, form->Realty->rvNedvView->Rendering()->JumpIdOf(&doc, none));
    EXPECT_FALSE(map->IsBlinking(1));
    form->rvNedvView1Jump(form->Realty->rvNedvView, form->Realty->rvNedvView->Rendering()->JumpIdOf(&doc, link));
    EXPECT_TRUE(map->IsBlinking(1));

    // Icons off: classes from 100 up hidden, 50..99 shown, through the filter.
    map->SetClassVisible(60, false);
    form->HideAllIcons();
    for (int code : {100, 300, 512000}) EXPECT_FALSE(map->IsClassVisible(code)) << code;
    for (int code : {50, 60, 99}) EXPECT_TRUE(map->IsClassVisible(code)) << code;
    // Class 49 lies just under the shown range and keeps the state it had.
    EXPECT_TRUE(map->IsClassVisible(49));
    EXPECT_TRUE(map->Filter());

    // The street comparison writes its three lists and times itself.
    messages.shown.clear();
    form->StreetCompareExecute();
    // A missing file gives a marker line, so it cannot be mistaken for a list that was written
    // empty. The lines are split at CR LF, and the empty piece after the last one is dropped.
    const auto lines = [&](const char* name) {
        QFile f(QDir(plat::programFolder()).filePath(QString::fromUtf8(name)));
        if (!f.open(QIODevice::ReadOnly)) return QStringList{"<missing>"};
        return QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    };
    // The map's САДОВАЯ comes out with only its first letter large. ЛЕНИНА, present on both sides,
    // is in none of the three lists.
    EXPECT_EQ(lines("Нет_в_справочнике.txt"), QStringList{QString::fromUtf8("Садовая")});
    EXPECT_EQ(lines("Нет_на_карте_УДАЛИТЬ.txt"), QStringList{QString::fromUtf8("Тихая")});
    EXPECT_EQ(lines("Нет_на_карте_Косяк.txt"), QStringList{QString::fromUtf8("Мира")});
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.texts()[0].startsWith(QString::fromUtf8("Время выполнения: ")));

    // The start window's unbound members: hiding it, and the timer that acts as "Далее".
    ASSERT_NE(t.Splash, nullptr);
    // Ready was set by the loading; it is taken back here so that the timer's effect on it can be
    // seen.
    t.Ready = false;
    t.Splash->show();
    t.Splash->sSpeedButton1Click();
    EXPECT_FALSE(t.Splash->isVisible());
    t.Splash->AutoCloseTimerTimer();
    EXPECT_TRUE(t.Ready);
    EXPECT_TRUE(form->isEnabled());
}

// The town data asks the window it was given; once that window is gone it asks
// nothing: a town opening then ends instead of reaching into a deleted window.
TEST_F(MainWindow, TheTownDataLosesTheWindowWithIt) {
    addTown("Alpha");
    scan();
    {
        // Made directly, so the braces decide when it goes. Its constructor alone has to announce
        // it to the town data, and its destructor has to withdraw it.
        TForm1 own;
        ASSERT_EQ(townUi().Window(), &own);
    }
    EXPECT_EQ(townUi().Window(), nullptr);
    EXPECT_FALSE(LoadTown("Alpha", true));
    // The refused opening leaves nothing half built: the town has no tab page.
    EXPECT_TRUE(townNamed("Alpha").TabSheet.isNull());
}

// Tab walks the tool panel's pages in their order: the transport controls come
// right after the panel's own, before the rubric page's, as the panel built them; the
// real-estate page, made with the features, comes last.
TEST_F(MainWindow, TheToolPanelsControlsFollowItsPagesInTheFocusChain) {
    makeForm();
    // The page of the tool panel a widget lies on; empty for none of them.
    auto pageOf = [&](QWidget* w) -> QString {
        for (const char* name : {"sTabSheet3", "TabTransp1", "TabTransp", "sTabSheet1", "Bookmarks"})
            if (QWidget* page = form->findChild<QWidget*>(name); page != nullptr && page->isAncestorOf(w))
                return QString::fromLatin1(name);
        // isAncestorOf is false for the page itself, so only what lies on a page counts, and the
        // page the walk starts from does not enter the order by itself.
        return {};
    };
    QStringList order;
    QWidget* w = form->findChild<QWidget*>("sTabSheet3");
    ASSERT_NE(w, nullptr);
    // The focus chain is a ring, and the walk ends when it comes to the window. The limit ends the
    // test if the chain is broken so that it never gets there.
    for (int guard = 0; guard < 5000; ++guard) {
        w = w->nextInFocusChain();
        if (w == form.get() || w == nullptr) break;
        const QString page = pageOf(w);
        // Only the first control found on a page is noted, so the list holds the order in which
        // the pages are entered.
        if (!page.isEmpty() && !order.contains(page)) order << page;
    }
    EXPECT_EQ(order, (QStringList{"TabTransp1", "TabTransp", "sTabSheet1", "Bookmarks", "sTabSheet3"}));
    EXPECT_EQ(form->Transport->seStationFind->nextInFocusChain(), form->Transport->slbStations);
}

// Tab walks the whole window in the order its parts are built: the directory panel, the map
// tools, the town tabs, the tool panel and its pages, the town chooser, the card list. The
// window's own controls keep their place between the features' pages, whichever makes them.
TEST_F(MainWindow, TabWalksTheWholeWindowInTheOrderItsPartsAreBuilt) {
    makeForm();
    // The whole chain is compared, so a control that is added, removed or built at another moment
    // needs its entry changed here, at the place where Tab reaches it.
    const std::vector<std::string> expected = {
        "ToolButton",     "TopicButton",    "TranspButton",   "BookmarkBtn",    "NedvBtn",
        "sbMenu",         "spcNavigate",    "rvTransp",       "SpeedButton1",   "SpeedButton2",
        "sBHistoryBack",  "sBHistoryNext",  "sSpeedButton6",  "sSpeedButton5",  "sSBdragmap",
        "sSBlinse",       "sSBmeasure",     "sSpeedButton29", "sSpeedButton37", "sbOptions",
        "sbUpdate",       "sSpeedButton8",  "sB3d",           "sBMiniMap",      "sbZoomIn",
        "sbZoomOut",      "sSpeedButton32", "spcTowns",       "AddTab",         "sSpeedButton28",
        "sPageControl1",  "seStationFind",  "slbStations",    "scbStationA",    "scbStationB",
        "scbMarshrut",    "sbStationA",     "sbStationB",     "sSpeedButton36", "sbFindMarshrut",
        "QToolButton:1",  "QToolButton:2",  "sLTopicBox",     "sLStreetBox",    "sLNumberBox",
        "sEdit1",         "sListBox1",      "sRadioButton1",  "sRadioButton2",  "sListBox2",
        "sSpeedButton23", "sSpeedButton24", "sSpeedButton25", "sSpeedButton1",  "sSpeedButton2",
        "sSpeedButton17", "lbMapBookmark",  "btn1",           "rvTown",         "sEMegaFind",
        "sETitle",        "sEPhone",        "sETopic",        "sEStreet",       "sENumber",
        "sEWWW",          "sEEmail",        "sSpeedButton4",  "sBFind",         "sBClear",
        "rvFull",         "scbNedvSort",    "rvNedvView",     "scbNedvTypes",   "sbNedvUpdate",
        "sCheckBox1",     "sCheckBox2",     "sCheckBox6",     "sCheckBox4",     "sCheckBox5",
        "sCheckBox3",     "sCheckBox7",     "sCheckBox14",    "sCheckBox15",    "sCheckBox16",
        "sCheckBox8",     "sCheckBox9",     "sCheckBox10",    "sCheckBox11",    "sCheckBox12",
        "sCheckBox13",    "seNedvPriceBeg", "seNedvPriceEnd", "sbNedvFind",     "scbAgent"};
    EXPECT_EQ(testsupport::FocusOrderBelow(form.get()), expected);
}

TEST_F(MainWindow, ControlsCarryTheirNames) {
    makeForm();
    // Object names are relied on elsewhere: tests here fetch buttons and pages with findChild, and
    // a renamed control would give them a null pointer.
    for (const char* name :
         {"spcTowns", "AddTab", "TownMenu", "sToolPanel", "sDragBar1", "sSpeedButton28", "sPageControl1", "sTabSheet2",
          "sTabSheet1", "TabTransp", "TabTransp1", "Bookmarks", "sTabSheet3", "sLTopicBox", "sLStreetBox",
          "sLNumberBox", "sBannerPanel", "BannerImage", "ToolButton", "TopicButton", "TranspButton", "BookmarkBtn",
          "NedvBtn", "sbMenu", "spcNavigate", "stsSprav", "stsNedv", "stsTransp", "rvNedvView", "rvTransp",
          "sSpravBtnPanel", "ToolPanel", "sSBdragmap", "sSBlinse", "sSBmeasure", "sSpeedButton29", "sSpeedButton37",
          "sbOptions", "sbUpdate", "sSpeedButton8", "sB3d", "sBMiniMap", "sbZoomIn", "sbZoomOut", "sRecBtnPanel",
          "sTownPanel", "btn1", "rvTown", "PopupMenu1", "DDPrint", "DDaddition", "BannerTimer", "MenuTimer"})
        EXPECT_NE(form->findChild<QObject*>(name), nullptr) << name;
    EXPECT_FALSE(form->isEnabled()); // until the start window lets go
    EXPECT_EQ(form->AddTab->parentWidget(), form->spcTowns);
    EXPECT_EQ(form->MenuTimer->interval(), 2000);
    EXPECT_TRUE(form->MenuTimer->isActive());
    EXPECT_EQ(form->Transport->scbStationA->currentText(), QString::fromUtf8("Введите название остановки.."));
    EXPECT_EQ(form->Transport->scbMarshrut->currentText(), QString::fromUtf8("Введите номер маршрута.."));
    EXPECT_EQ(menuCaptions(form->DDPrint), (QStringList{QString::fromUtf8("Печать фрагмента &карты"),
                                                        QString::fromUtf8("Печать &справочника"),
                                                        QString::fromUtf8("Печать карты и справочника")}));
    const QStringList pages = {"sTabSheet2", "sTabSheet1", "TabTransp", "TabTransp1", "Bookmarks", "sTabSheet3"};
    // The position in this list is the tab index, and other code counts on it: tab 4 is the
    // bookmark page, for one.
    for (int i = 0; i < pages.size(); ++i) EXPECT_EQ(form->sPageControl1->widget(i)->objectName(), pages[i]);
    // Tab 3 is TabTransp1. It starts hidden but keeps its index, so the pages after it do not move
    // up.
    EXPECT_FALSE(form->sPageControl1->isTabVisible(3));
}

// The tool panel's pages come from the features that fill them: each row a feature
// brings names the page at its tab, and one of the feature's controls lies on that page.
TEST_F(MainWindow, EveryToolPageStandsWhereTheRowOfItsFeatureSays) {
    makeForm();
    struct Case {
        const char* feature;
        const GuideFeature* rows;
        std::vector<QWidget*> controls; // one per row, in row order
    };
    const Case cases[] = {
        {"search", form->Search, {form->Search->sEMegaFind}},
        {"user data",
         form->UserData,
         {form->UserData->rubrics().sEdit1, form->UserData->bookmarks().lbMapBookmark}},
        {"transport", form->Transport, {form->Transport->scbStationA, form->Transport->seStationFind}},
        {"real estate", form->Realty, {form->Realty->sbNedvFind}},
    };
    // The rows of all cases are added up, 1 + 2 + 2 + 1, and compared with the number of tabs: a
    // page without a feature's row, or a row too many, shows there.
    int rows = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.feature);
        const std::span<const ToolPage> own = c.rows->toolPages();
        ASSERT_EQ(own.size(), c.controls.size());
        for (size_t i = 0; i < own.size(); ++i, ++rows) {
            // The page is looked up by the tab number in the row and only then compared by name,
            // so a row whose number and name disagree fails.
            QWidget* page = form->sPageControl1->widget(own[i].tab);
            ASSERT_NE(page, nullptr) << own[i].page;
            EXPECT_EQ(page->objectName(), QString::fromLatin1(own[i].page));
            EXPECT_TRUE(page->isAncestorOf(c.controls[i])) << own[i].page;
        }
    }
    EXPECT_EQ(rows, form->sPageControl1->count());
    // The other features have no page and must say so with an empty list, or the window would
    // expect a tab for them.
    for (const GuideFeature* none : std::initializer_list<const GuideFeature*>{
             form->MapClicks, form->Adverts, &form->Events, &form->StreetSearch})
        EXPECT_TRUE(none->toolPages().empty());
}

TEST_F(MainWindow, PlanEditionRenamesTheMap) {
    // Set before the form is made, because the captions are checked straight after it is built.
    EditionTitle = QString::fromUtf8("Лимбра");
    makeForm();
    EXPECT_EQ(form->N2->text(), QString::fromUtf8("Печать фрагмента &план-схемы"));
    EXPECT_EQ(form->N14->text(), QString::fromUtf8("Печать план-схемы &и справочника"));
    EXPECT_EQ(form->sPageControl1->tabText(4), QString::fromUtf8("Закладки на план-схеме"));
    EXPECT_EQ(form->sSpeedButton29->toolTip(), QString::fromUtf8("Поиск объектов на план-схеме"));
}

TEST_F(MainWindow, TownMenuListsRegionsFirst) {
    for (auto [folderName, name] : {std::pair{"a", "Город"}, std::pair{"b", "Северная область"},
                                    std::pair{"c", "Малая Область"}, std::pair{"d", "Южная область"}}) {
        townbuilder::writeInfoDat(folder(folderName), townbuilder::InfoDat{.Name = QString::fromUtf8(name)});
        townbuilder::InfoDb db = townbuilder::sampleInfoDb();
        db.Town.Name = QString::fromUtf8(name);
        townbuilder::writeInfoDb(QDir(folder(folderName)).filePath("info.db"), db);
    }
    scan();
    makeForm();
    // The regions come first, each followed by a separator, then the other towns. Only a name with
    // "область" in small letters counts: "Малая Область" has a capital and stays among the towns
    // after "Город".
    EXPECT_EQ(menuCaptions(form->TownMenu),
              (QStringList{QString::fromUtf8("Северная область (Июль 2009)"), "-",
                           QString::fromUtf8("Южная область (Июль 2009)"), "-", QString::fromUtf8("Город (Июль 2009)"),
                           QString::fromUtf8("Малая Область (Июль 2009)")}));
    // Index 2, since the separator after the first region takes index 1.
    const QAction* south = form->TownMenu->actions().at(2);
    // The item carries the town's id, so the position in the menu need not match the catalogue.
    EXPECT_EQ(south->data().toInt(), townNamed(QString::fromUtf8("Южная область")).Id);
}

TEST_F(MainWindow, TownMenuItemOpensItsTownWithAClosableTab) {
    addCompleteTown("Alpha");
    addCompleteTown("Beta");
    scan();
    makeForm();
    ASSERT_TRUE(LoadTown("Alpha", true));
    // Neither town is a region, so the menu has no separators and index 1 is Beta.
    form->TownMenu->actions().at(1)->trigger();
    EXPECT_EQ(tabCaptions(), (QStringList{"Alpha", "Beta"}));
    // A tab button is null when the tab has none, so this shows that the new tab can be closed.
    EXPECT_NE(form->spcTowns->tabBar()->tabButton(1, QTabBar::RightSide), nullptr);
    EXPECT_TRUE(townNamed("Beta").Loaded);
    EXPECT_EQ(World->currentTown(), &townNamed("Beta"));
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join("|").toStdString();
}

TEST_F(MainWindow, TwoTownsSwitchAndClose) {
    ASSERT_NO_FATAL_FAILURE(openAlphaAndBeta());
    TTown& alpha = townNamed("Alpha");
    TTown& beta = townNamed("Beta");
    ASSERT_EQ(World->currentTown(), &beta);

    form->spcTowns->setCurrentIndex(0); // the tab shows its town again
    EXPECT_EQ(World->currentTown(), &alpha);
    form->spcTowns->setCurrentIndex(1);
    EXPECT_EQ(World->currentTown(), &beta);

    // A QPointer turns null when its object is deleted. It therefore proves that the map itself is
    // gone, while the check of beta.Map proves only that the town forgot it.
    QPointer<TCartorix> betaMap = beta.Map;
    form->spcTownsCloseBtnClick(1);
    EXPECT_EQ(tabCaptions(), QStringList{"Alpha"});
    EXPECT_TRUE(betaMap.isNull());
    EXPECT_EQ(beta.Map, nullptr);
    // Closing takes away everything the opening made, while the TTown stays in World, so
    // references to it remain valid and it can be opened again.
    EXPECT_FALSE(beta.Loaded);
    EXPECT_FALSE(beta.Opened);
    EXPECT_FALSE(beta.TabSheet);
    EXPECT_FALSE(beta.Options);
    EXPECT_FALSE(beta.Base);
    EXPECT_EQ(World->currentTown(), &alpha); // the remaining page was shown
    EXPECT_EQ(World->Count, 2);              // still in the catalogue

    // The last tab: nothing is current, and timers and resizes find nothing freed.
    form->spcTownsCloseBtnClick(0);
    EXPECT_EQ(form->spcTowns->count(), 0);
    EXPECT_EQ(World->Current, -1);
    EXPECT_EQ(alpha.Map, nullptr);
    // From here to the next opening no town is current. The handlers are called for their side
    // effects alone: each has to cope with Current being -1.
    form->resize(900, 650);
    form->FormResize();
    form->MenuTimerTimer();
    // One millisecond, so that the real timer fires during the wait of 20 and runs its handler
    // through the event loop.
    form->BannerTimer->start(1);
    QTest::qWait(20);
    form->N13Click();
    form->sSpeedButton8Click();
    form->Events.nTVClick();

    // And it opens again from the menu.
    form->TownMenu->actions().at(0)->trigger();
    EXPECT_EQ(tabCaptions(), QStringList{"Alpha"});
    ASSERT_NE(alpha.Map, nullptr);
    // A new map with both objects, as the one before was deleted with the tab.
    EXPECT_EQ(alpha.Map->ObjectCount(), 2);
    EXPECT_EQ(World->currentTown(), &alpha);
}

TEST_F(MainWindow, ClosingATabThatWasNeverShownFreesItsMap) {
    addCompleteTown("Alpha");
    addCompleteTown("Beta");
    scan();
    makeForm();
    ASSERT_TRUE(LoadTown("Alpha", true));
    // This gives Beta a tab and a map without the rest of an opening, so the tab has never been
    // the current one when it is closed.
    AddTownTab("Beta", false);
    TTown& beta = townNamed("Beta");
    QPointer<TCartorix> map = beta.Map;
    ASSERT_FALSE(map.isNull());
    form->spcTownsCloseBtnClick(1);
    // The map has to be deleted even though no change of tab ever brought it up.
    EXPECT_TRUE(map.isNull());
    EXPECT_EQ(form->spcTowns->count(), 1);
    EXPECT_EQ(World->currentTown(), &townNamed("Alpha"));
}

namespace {

// A feature that notes each hook it takes, with the town and what see finds then.
class HookRecorder : public GuideFeature {
public:
    // The log is kept as a reference, so the list has to outlive the feature, and with it the
    // window that adopts the feature.
    HookRecorder(QString name, QStringList& log, std::function<QString(TTown&)> see = {})
        : name_(std::move(name)), log_(log), see_(std::move(see)) {}
    void townOpened(TTown& t) override { note("opened", t); }
    void townActivated(TTown& t) override { note("activated", t); }
    void townClosing(TTown& t) override { note("closing", t); }

private:
    void note(const char* hook, TTown& t) {
        // Builds lines such as "first opened Alpha: map on, its rubrics listed". Without a see
        // function the line ends after the town's name.
        log_ << name_ + ' ' + hook + ' ' + t.Name + (see_ ? ": " + see_(t) : QString());
    }
    QString name_;
    QStringList& log_;
    std::function<QString(TTown&)> see_;
};

} // namespace

// Each point of a town's life reaches every feature once, for that town, in the
// order of the list: the recorders come after the window's own features, whose
// hooks have acted when the first recorder looks.
TEST_F(MainWindow, TheFeaturesTakeEachPointOfATownsLifeOnceInListOrder) {
    addCompleteTown("Alpha");
    // Beta's rubric list is one longer than Alpha's.
    addCompleteTown("Beta",
                    [](townbuilder::InfoDb& db) { db.ExtraRubrics = {QString::fromUtf8("Только в Бете")}; });
    addCompleteTown("Gamma");
    scan();
    makeForm();
    form->show();
    TForm1* window = form.get();
    QStringList log;
    // The window takes over the recorder. What this one looks at, the filled rubric list, is the
    // work of the window's own user data feature, so "listed" also proves that this feature acted
    // before the recorder was called.
    window->AdoptFeature(std::make_unique<HookRecorder>("first", log, [window](TTown& t) {
        const bool listed =
            t.Base && window->UserData->rubrics().sListBox1->count() == int(t.Base->Topics.size());
        return QString("map %1, its rubrics %2")
            .arg(t.Map != nullptr ? "on" : "gone", listed ? "listed" : "not listed");
    }));
    window->AdoptFeature(std::make_unique<HookRecorder>("second", log));
    // Joined into one string, so a failure prints the two sequences line by line.
    const auto lines = [](const QStringList& l) { return l.join('\n').toStdString(); };

    ASSERT_TRUE(LoadTown("Alpha", true));
    ASSERT_TRUE(LoadTown("Beta", false));
    townNamed("Beta").Splash->sbNext->click();
    // Choosing the tab activates Alpha. Beta, which loses its place, gets no hook, as the log
    // below shows.
    form->spcTowns->setCurrentIndex(0);
    EXPECT_EQ(lines(log), lines({
                              "first opened Alpha: map on, its rubrics listed",
                              "second opened Alpha",
                              "first opened Beta: map on, its rubrics listed",
                              "second opened Beta",
                              "first activated Alpha: map on, its rubrics listed",
                              "second activated Alpha",
                          }));

    // An opened town opened again is activated and ends like a first opening.
    log.clear();
    ASSERT_TRUE(LoadTown("Alpha", false));
    townNamed("Alpha").Splash->sbNext->click();
    EXPECT_EQ(lines(log), lines({
                              "first activated Alpha: map on, its rubrics listed",
                              "second activated Alpha",
                              "first opened Alpha: map on, its rubrics listed",
                              "second opened Alpha",
                          }));

    // A closing town still has its map; a tab that was only added never opened.
    log.clear();
    AddTownTab("Gamma", false);
    // Gamma is the last tab. It was added and never opened, so closing it must add no line to the
    // log.
    form->spcTownsCloseBtnClick(form->spcTowns->count() - 1);
    // Beta is not current at this moment. The rubric box still shows Alpha's shorter list, hence
    // "not listed", and no activation of another town follows.
    form->spcTownsCloseBtnClick(1);
    EXPECT_EQ(lines(log), lines({
                              "first closing Beta: map on, its rubrics not listed",
                              "second closing Beta",
                          }));

    // The window goes: its towns close for its features first.
    log.clear();
    // The window is taken down here and not by the fixture, because the recorders write to log
    // while it goes and log is a local of this test. Form1 is cleared before the window is
    // deleted.
    scope.reset();
    ui.reset();
    Form1 = nullptr;
    form.reset();
    EXPECT_EQ(lines(log), lines({
                              "first closing Alpha: map on, its rubrics listed",
                              "second closing Alpha",
                          }));
}

// No feature keeps what it held of a town whose tab closed: what each does next on the
// town left runs on that town alone (ASan sees any reach into the freed one).
TEST_F(MainWindow, AClosedTownLeavesNoFeaturePointingAtIt) {
    ASSERT_NO_FATAL_FAILURE(openAlphaAndBeta());
    TTown& alpha = townNamed("Alpha");
    TTown& beta = townNamed("Beta");
    const auto click = [&](TTown& t) {
        // The square's class is in no legend: unfiltered, a click finds it.
        t.Map->SetFilter(false);
        // WorldToScreen works in place: the world point 0, 0 goes in and the matching screen
        // position comes out.
        float x = 0, y = 0;
        t.Map->SetInstrument(iDragMap);
        t.Map->WorldToScreen(x, y);
        // Press and release at the same point make a click; the drag tool would take a movement
        // between them as a drag.
        form->MapClicks->Cartorix1MouseDown(t.Map, 1, 0, int(x), int(y));
        form->MapClicks->Cartorix1MouseUp(t.Map, 1, 0, int(x), int(y));
    };
    // Beta's tool pages, its map and its directory in use.
    for (int i = 0; i < form->sPageControl1->count(); ++i)
        form->sPageControl1->setCurrentIndex(i);
    click(beta);
    // Beta's click must have found an object, or the -1 expected after the closing would prove
    // nothing.
    ASSERT_GE(form->MapClicks->ClickedObject, 0);
    form->Search->sEMegaFind->setText(QString::fromUtf8("Кафе"));
    form->Search->sBFindClick();
    form->Realty->stsNedvShow();
    form->Transport->stsTranspShow();

    form->spcTownsCloseBtnClick(1);
    ASSERT_EQ(World->currentTown(), &alpha);
    // The index belonged to Beta's map and would mean another object, or none, on Alpha's.
    EXPECT_EQ(form->MapClicks->ClickedObject, -1);
    // Alpha's map takes a release without a press; then all of it again, on Alpha.
    float x = 0, y = 0;
    alpha.Map->WorldToScreen(x, y);
    form->MapClicks->Cartorix1MouseUp(alpha.Map, 1, 0, int(x), int(y));
    for (int i = 0; i < form->sPageControl1->count(); ++i)
        form->sPageControl1->setCurrentIndex(i);
    click(alpha);
    form->Search->sBFindClick();
    form->Realty->stsNedvShow();
    form->Transport->stsTranspShow();
    form->Adverts->BannerTimerTimer();
    // Alpha is already the current tab, so choosing it again must change nothing.
    form->spcTowns->setCurrentIndex(0);
    EXPECT_EQ(World->currentTown(), &alpha);
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join("|").toStdString();
}

TEST_F(MainWindow, FormCloseWritesSettingsOfLoadedTownsAndDeletesTheirTempFiles) {
    addCompleteTown("Alpha");
    addCompleteTown("Beta");
    addCompleteTown("Gamma");
    scan();
    makeForm();
    ASSERT_TRUE(LoadTown("Alpha", true));
    ASSERT_TRUE(LoadTown("Beta", false));
    // The towns were added in this order, so the keys are key1, key2 and key3 for Alpha, Beta and
    // Gamma.
    ASSERT_TRUE(LoadTown("Gamma", false));
    form->spcTownsCloseBtnClick(2); // its settings are not written
    const QString temp = dir.filePath("article.tmp");
    // Opening creates the empty file, and the temporary QFile closes it at once.
    QFile(temp).open(QIODevice::WriteOnly);
    // The same path is entered twice, so the second deletion finds no file and has to pass without
    // trouble.
    townNamed("Alpha").Base->TempFiles << temp << temp;
    // An unusual value that nothing else here sets; found again in the settings file, it shows
    // that the view was taken from the map at closing.
    townNamed("Alpha").Map->SetXWind(-321);
    form->close();
    EXPECT_FALSE(QFileInfo::exists(temp));
    EXPECT_FALSE(MapReady);
    EXPECT_FALSE(townNamed("Alpha").Loaded);
    QString folder;
    TWorld::GetUserDataFolder(folder);
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath("key1.xml")));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath("key2.xml")));
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath("key3.xml")));
    EXPECT_TRUE(QFileInfo::exists(QDir(folder).filePath("Options.xml")));
    // A new town with only the key filled in. Whatever it holds after the reading comes from the
    // file and not from the Alpha still in memory.
    TTown back(1, "Alpha", dir.path(), 2009, 7);
    back.Options->TownKey = "key1";
    ASSERT_TRUE(ReadSettingsFile(back));
    EXPECT_EQ(back.Options->P1, -321);
}

TEST_F(MainWindow, ModulesDecideTabsMenusAndPictures) {
    struct Case {
        const char* name;
        bool ndv, trnsp;
        int verTrnsp;
        bool afs, rasp;
        int discont;
        bool tv;
        bool nedvTab, transpTab;
        int width;
        int pictures;
        bool menu;
    };
    // Events, timetable and TV each add a picture, so "everything" has 3. The menu shows for any
    // of them and for a discount of 1 or 2, but the discount item only for 1. The transport tab
    // needs transport version 2. The tabs are 123 wide by themselves, 135 with transport beside
    // them and 97 with real estate too.
    const std::vector<Case> cases = {
        {"nothing", false, false, 2, false, false, 0, false, false, false, 123, 0, false},
        {"transport 2 with real estate", true, true, 2, false, false, 0, false, true, true, 97, 0, false},
        {"transport 2", false, true, 2, false, false, 0, false, false, true, 135, 0, false},
        {"transport 1", false, true, 1, false, false, 0, false, false, false, 123, 0, false},
        {"discount 2", false, false, 0, false, false, 2, false, false, false, 123, 0, true},
        {"everything", false, false, 0, true, true, 1, true, false, false, 123, 3, true},
        {"events only", false, false, 0, true, false, 0, false, false, false, 123, 1, true},
    };
    makeForm();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Not in World and without a database: ApplyModules is given the town, and the options set
        // below are what the cases vary.
        TTown town(1, "T", dir.path(), 2009, 7);
        TOptions& o = *town.Options;
        o.Ndv = c.ndv;
        o.Trnsp = c.trnsp;
        o.VerTrnsp = static_cast<uint8_t>(c.verTrnsp);
        o.Afs = c.afs;
        o.Rasp = c.rasp;
        o.Discont = c.discont;
        o.TvShow = c.tv;
        ApplyModules(town);
        EXPECT_EQ(form->spcNavigate->isTabVisible(form->spcNavigate->indexOf(form->stsNedv)), c.nedvTab);
        EXPECT_EQ(form->spcNavigate->isTabVisible(form->spcNavigate->indexOf(form->stsTransp)), c.transpTab);
        EXPECT_EQ(form->spcNavigate->property("tabWidth").toInt(), c.width);
        EXPECT_EQ(form->sAlphaImageList4.size(), c.pictures);
        // The window is not shown in this test, so isVisible() would be false for every widget;
        // isVisibleTo asks what would show if the window did.
        EXPECT_EQ(form->sbMenu->isVisibleTo(form.get()), c.menu);
        EXPECT_EQ(form->nDiscont->isVisible(), c.discont == 1);
        EXPECT_EQ(form->NedvBtn->isVisibleTo(form.get()), c.ndv);
        EXPECT_EQ(form->sPageControl1->isTabVisible(form->sPageControl1->indexOf(form->TabTransp)), c.verTrnsp == 2);
    }
    // No pictures left: the timer keeps the index.
    form->sbMenuImageIndex = 2;
    form->sAlphaImageList4.clear();
    form->MenuTimerTimer();
    // Stepping round an empty list would mean a division by zero or an index to nothing, so the
    // index has to stay at 2.
    EXPECT_EQ(form->sbMenuImageIndex, 2);
    form->sAlphaImageList4 = form->sAlphaImageList6;
    form->MenuTimerTimer();
    // Index 2 was the last picture, so the tick wraps to 0, and the next goes on to 1.
    EXPECT_EQ(form->sbMenuImageIndex, 0);
    form->MenuTimerTimer();
    EXPECT_EQ(form->sbMenuImageIndex, 1);
}

// Each module button opens its own page (transport's by the town's transport version) with
// only itself down and stores its number; hiding and showing the directory reopens that page,
// picking its tab presses the button again, and the panel's × puts every button up.
TEST_F(MainWindow, EveryModuleButtonOpensItsOwnPageAndComesBack) {
    for (const auto& [name, version] : {std::pair{"Alpha", 2}, std::pair{"Beta", 1}})
        addCompleteTown(name, [version](townbuilder::InfoDb& db) {
            // Alpha and Beta differ only in the transport version, which decides between the pages
            // TabTransp and TabTransp1.
            db.Town.Trnsp = true;
            db.Town.VerTrnsp = version;
            db.Town.Ndv = true;
        });
    scan();
    makeForm();
    form->show();
    ASSERT_TRUE(LoadTown("Alpha", true));
    ASSERT_TRUE(LoadTown("Beta", false));
    form->setEnabled(true);
    const char* const buttons[] = {"ToolButton", "TopicButton", "TranspButton", "BookmarkBtn", "NedvBtn"};
    // Gives every button that is down and not just the first, so comparing it with a list of one
    // also proves that the others are up.
    const auto down = [&] {
        QStringList names;
        for (const char* b : buttons)
            if (form->findChild<QToolButton*>(b)->isChecked()) names << b;
        return names;
    };
    struct Case {
        const char* town;
        const char* button;
        const char* page;
        int module;
        int height; // of the panel once the page's tab is picked
    };
    // TranspButton comes twice, once for each town: the page differs but the module number stored
    // is 2 both times. The real-estate page is the one that needs 300 pixels.
    const Case cases[] = {
        {"Alpha", "ToolButton", "sTabSheet2", 1, 265},  {"Alpha", "TopicButton", "sTabSheet1", 0, 265},
        {"Alpha", "TranspButton", "TabTransp", 2, 265}, {"Beta", "TranspButton", "TabTransp1", 2, 265},
        {"Alpha", "BookmarkBtn", "Bookmarks", 3, 265},  {"Alpha", "NedvBtn", "sTabSheet3", 4, 300},
    };
    QTabBar* tabs = form->sPageControl1->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        form->spcTowns->setCurrentIndex(qstrcmp(c.town, "Alpha") == 0 ? 0 : 1);
        TTown& t = townNamed(c.town);
        ASSERT_EQ(World->currentTown(), &t);
        // The panel's × is pressed first, so each case starts with the panel closed and no button
        // down, whatever the case before left.
        form->sSpeedButton28->click();
        auto* button = form->findChild<QToolButton*>(c.button);
        QWidget* page = form->findChild<QWidget*>(c.page);
        ASSERT_NE(page, nullptr);

        button->click();
        EXPECT_TRUE(form->sToolPanel->isVisible());
        EXPECT_EQ(form->sPageControl1->currentWidget(), page);
        EXPECT_EQ(down(), QStringList{c.button});
        // The number kept in the town's options is what lets the page come back after the
        // directory was hidden.
        EXPECT_EQ(t.Options->ToolPage, c.module);

        // Hides the directory, and the tool panel with it; the button goes up although its module
        // is still remembered.
        form->sSpeedButton6->click();
        EXPECT_FALSE(form->sToolPanel->isVisible());
        EXPECT_EQ(down(), QStringList{});
        form->sSpeedButton5->click();
        EXPECT_TRUE(form->sToolPanel->isVisible());
        EXPECT_EQ(form->sPageControl1->currentWidget(), page);
        EXPECT_EQ(down(), QStringList{c.button});

        // Another page turned to by the program, another button down: the user's pick of the tab.
        form->sPageControl1->setCurrentIndex(c.module == 0 ? 0 : 1);
        // Page, button, module number and height are all set wrong on purpose, so each value
        // checked after the click must have come from the click. Module 0 owns the page at index
        // 1, so that case starts from page 0 instead.
        form->findChild<QToolButton*>(c.module == 0 ? "ToolButton" : "TopicButton")->setChecked(true);
        t.Options->ToolPage = -1;
        form->sToolPanel->resize(form->sToolPanel->width(), 200);
        // A real mouse click on the tab, since a page set by setCurrentIndex does not count as the
        // user's choice.
        QTest::mouseClick(tabs, Qt::LeftButton, {},
                          tabs->tabRect(form->sPageControl1->indexOf(page)).center());
        ASSERT_EQ(form->sPageControl1->currentWidget(), page);
        EXPECT_EQ(down(), QStringList{c.button});
        EXPECT_EQ(t.Options->ToolPage, c.module);
        EXPECT_EQ(form->sToolPanel->height(), c.height);

        form->sSpeedButton28->click();
        EXPECT_FALSE(form->sToolPanel->isVisible());
        EXPECT_EQ(down(), QStringList{});
    }
}

TEST_F(MainWindow, HelpArticleOpensInTheViewerFromTheTownsOwnFolder) {
    // Two towns whose help articles have the same card id.
    for (const char* name : {"Alpha", "Beta"})
        addCompleteTown(name, [name](townbuilder::InfoDb& db) {
            // The card id goes into the name of the file, so both towns would write tmp101.chm;
            // only separate folders keep Beta from showing Alpha's article.
            db.Town.Help = 101;
            db.Cards[0].File = "help.chm";
            db.Cards[0].FileB = townbuilder::simpleHelpFile("Help", QString::fromLatin1("Help of ") + name);
        });
    scan();
    makeForm();
    QStringList paths;
    for (const char* name : {"Alpha", "Beta"}) {
        ASSERT_TRUE(LoadTown(name, true));
        TTown& t = townNamed(name);
        ASSERT_EQ(t.Options->Help, 101);
        form->sSpeedButton8Click();
        EXPECT_EQ(testsupport::shownHelpText(), QString::fromLatin1("Help\nHelp of ") + name);
        // Closed within the loop, so the text read for the next town cannot come from this viewer.
        testsupport::closeHelpViewers();
        ASSERT_EQ(t.Base->TempFiles.size(), 1u);
        const QString path = t.Base->TempFiles[0];
        EXPECT_EQ(QFileInfo(path).fileName(), "tmp101.chm");
        EXPECT_TRUE(QFileInfo(path).absolutePath().startsWith(plat::privateTempFolder() + "/"));
        paths << path;
    }
    EXPECT_NE(paths[0], paths[1]);
    // The article opens in the program's own viewer; nothing is handed to the system.
    EXPECT_TRUE(shell.calls.empty());

    // Present already: opened again from the file, without the database.
    DataModule1->ADOConnection1.Close();
    form->sSpeedButton8Click();
    EXPECT_EQ(testsupport::shownHelpText(), "Help\nHelp of Beta");
    testsupport::closeHelpViewers();
    // Opening the article again must not enter its path a second time.
    EXPECT_EQ(townNamed("Beta").Base->TempFiles, QStringList{paths[1]});
    // The window's closing deletes them.
    form->FormClose();
    for (const QString& p : paths) EXPECT_FALSE(QFileInfo::exists(p)) << p.toStdString();
}

TEST_F(MainWindow, TownChooserListsTheOtherTownsAndOpensOne) {
    addCompleteTown("Alpha");
    addCompleteTown("Beta");
    addCompleteTown("Gamma");
    scan();
    makeForm();
    ASSERT_TRUE(LoadTown("Alpha", true));
    ShowTownChooser(form->rvTown);
    const plat::RVData& d = form->rvTown->Data();
    // A heading in style 23 and one link for each town that is not current. Alpha is the current
    // town and is left out.
    ASSERT_EQ(d.ItemCount(), 3);
    EXPECT_EQ(d.Item(0).StyleNo, 23);
    EXPECT_EQ(d.Item(1).Text, "Beta");
    EXPECT_EQ(d.Item(1).StyleNo, 27);
    EXPECT_EQ(d.Item(2).Text, "Gamma");
    // Jump ids are not item indexes, so the ids from 0 to 9 are asked for their place until one
    // answers with item 2, the link of Gamma.
    int jump = -1;
    for (int id = 0; id < 10; ++id) {
        plat::RVData* data = nullptr;
        int item = -1;
        if (form->rvTown->GetJumpPointLocation(id, data, item) && item == 2) jump = id;
    }
    ASSERT_GE(jump, 0);
    form->rvTownJump(form->rvTown, jump);
    EXPECT_TRUE(townNamed("Gamma").Loaded);
    EXPECT_EQ(World->currentTown(), &townNamed("Gamma"));
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // StartUp finds the towns under the program folder, so that folder is moved into the
        // temporary directory before anything is written.
        plat::setProgramFolder(dir.filePath("program"));
        const QString town = dir.filePath("program/alpha");
        townbuilder::writeInfoDat(town, townbuilder::InfoDat{.Name = "Alpha"});
        townbuilder::InfoDb db = townbuilder::sampleInfoDb();
        db.Town.Name = "Alpha";
        // A fixed key, so both starts within a test use the same settings file, alpha-e2e.xml.
        db.Town.Town = "alpha-e2e";
        db.Town.File = testtown::squareMapField(4096, 1);
        townbuilder::writeInfoDb(QDir(town).filePath("info.db"), db);
        testtown::writeTownExtras(town);
        QString folder;
        TWorld::GetUserDataFolder(folder);
        // With a file left from an earlier run, the first start would show the stored view and not
        // the one in the town's table.
        QDir(folder).remove("alpha-e2e.xml");
        QDir(folder).remove("Options.xml");
    }
    void TearDown() override {
        // Shut down while the program folder still points to the temporary directory; only then is
        // the folder given back. This runs after a failed assertion too.
        ShutDown();
        plat::setProgramFolder({});
    }

    QTemporaryDir dir;
    testsupport::MessageRecorder messages;
    testsupport::ShellRecorder shell;
};

TEST_F(EndToEnd, TownOpensThroughStartUpAndKeepsItsViewAcrossRuns) {
    ASSERT_TRUE(StartUp({}));
    ASSERT_NE(Form1, nullptr);
    EXPECT_FALSE(Form1->isEnabled());
    // Valid for the first run only; the second start makes its towns anew, and the test fetches
    // the town again.
    TTown& town = *World->Towns.at(0);
    ASSERT_NE(town.Splash, nullptr);
    // The start window's Next button ends the opening: it marks the town ready and enables the
    // main window.
    town.Splash->sbNextClick();
    EXPECT_TRUE(Form1->isEnabled());
    EXPECT_TRUE(town.Ready);
    ASSERT_EQ(Form1->spcTowns->count(), 1);
    EXPECT_EQ(Form1->spcTowns->tabText(0), "Alpha");
    ASSERT_NE(town.Map, nullptr);
    EXPECT_EQ(town.Map->ObjectCount(), 2);
    EXPECT_EQ(town.Map->XWind(), 100.0f); // the table's view: no settings file yet
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join("|").toStdString();

    // Three values unlike the defaults and unlike each other, so two that change places in the
    // file are noticed.
    town.Map->SetScale(4);
    town.Map->SetXWind(-2000);
    town.Map->SetYWind(-3000);
    // Closing writes the settings, so it has to come before ShutDown takes the town and its map
    // away.
    Form1->close();
    QString folder;
    TWorld::GetUserDataFolder(folder);
    ASSERT_TRUE(QFileInfo::exists(QDir(folder).filePath("alpha-e2e.xml")));
    ShutDown();

    ASSERT_TRUE(StartUp({}));
    TTown& again = *World->Towns.at(0);
    ASSERT_NE(again.Map, nullptr);
    // Checked before the start window is answered: the stored view is already in place when the
    // map appears.
    EXPECT_EQ(again.Map->Scale(), 4.0);
    EXPECT_EQ(again.Map->XWind(), -2000.0f);
    EXPECT_EQ(again.Map->YWind(), -3000.0f);
}

// The two panel pictures are there on the first opening of a town, not only
// when the town is activated again.
TEST_F(EndToEnd, PanelPicturesShowOnTheFirstOpening) {
    townbuilder::InfoDb db = townbuilder::sampleInfoDb();
    db.Town.Name = "Alpha";
    db.Town.Town = "alpha-e2e";
    db.Town.File = testtown::squareMapField(4096, 1);
    // A flat 24-bit bitmap; its size and colour tell the two pictures apart.
    const auto picture = [](int w, int h, QRgb colour) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        return townbuilder::bmp24Bytes(image);
    };
    db.Panels = {{5, 21, picture(60, 30, qRgb(255, 0, 0))}, {6, 22, picture(40, 30, qRgb(0, 0, 255))}};
    const QString info = dir.filePath("program/alpha/info.db");
    // SetUp has already written this database without these panels; it is removed so that the new
    // one starts from nothing.
    QFile::remove(info);
    townbuilder::writeInfoDb(info, db);
    ASSERT_TRUE(StartUp({}));
    TTown& town = *World->Towns.at(0);
    ASSERT_NE(town.Splash, nullptr);
    town.Splash->sbNextClick();
    ASSERT_EQ(town.Base->Panels.size(), 2u);
    // The expected state of each label, in the order of the rows: the first goes to ImPanel, the
    // second to imPanel2. The card number, 21 or 22, is kept in the label's Tag.
    const struct {
        QLabel* label;
        QSize size;
        QRgb colour;
        int card;
    } shown[] = {{Form1->ImPanel, {60, 30}, qRgb(255, 0, 0), 21},
                 {Form1->imPanel2, {40, 30}, qRgb(0, 0, 255), 22}};
    for (const auto& p : shown) {
        SCOPED_TRACE(p.label->objectName().toStdString());
        // isHidden tells whether the label itself was hidden, so the result does not depend on the
        // rest of the window being on screen.
        EXPECT_FALSE(p.label->isHidden());
        const QPixmap pixmap = p.label->pixmap();
        ASSERT_FALSE(pixmap.isNull());
        EXPECT_EQ(pixmap.size(), p.size);
        EXPECT_EQ(pixmap.toImage().pixel(5, 5), p.colour);
        EXPECT_EQ(p.label->property("Tag").toInt(), p.card);
    }
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join("|").toStdString();
}

TEST_F(MainWindow, SettingsDialogOkAppliesItsChoicesToTheTownAndMap) {
    addCompleteTown("Alpha");
    scan();
    makeForm();
    ASSERT_TRUE(LoadTown("Alpha", true));
    TTown& t = townNamed("Alpha");
    TfOptions dialog;
    form->SetOptionsDialog(&dialog);
    // Widened so that position 5, which the dialog would not offer, can be set at all.
    dialog.stbAntiAliasing->setMaximum(5); // one position past the smoothing codes
    // Overwritten when the dialog opens and shows the town's options, so the answer sets the
    // colour again.
    dialog.SetColour(dialog.sColorSelected, 0x123456);
    // The dialog shows the town's options when it opens: the user's choices come after.
    const auto answer = [&](bool ok, int smoothing) {
        QTimer::singleShot(0, &dialog, [&dialog, ok, smoothing] {
            dialog.sSprPosition->setCurrentIndex(ok ? 1 : 0);
            dialog.sMapViewCh->setCurrentIndex(1);
            dialog.scbPsevdo3d->setChecked(true);
            dialog.stbAntiAliasing->setValue(smoothing);
            dialog.SetColour(dialog.sColorSelected, 0x123456);
            ok ? dialog.accept() : dialog.reject();
        });
    };

    // The order matters: position 5 has no code of its own and is expected to leave the smoothing
    // that position 4 set just before.
    const std::vector<std::pair<int, zevSmothing>> positions = {{0, zevSmoothingModeNone},
                                                                {1, zevSmoothingModeDefault},
                                                                {2, zevSmoothingModeHighSpeed},
                                                                {3, zevSmoothingModeHighQuality},
                                                                {4, zevSmoothingModeAntiAlias},
                                                                {5, zevSmoothingModeAntiAlias}};
    for (const auto& [position, code] : positions) {
        SCOPED_TRACE(position);
        // Set up before sbOptionsClick, which comes back only when the dialog is closed. The timer
        // of zero milliseconds fires inside the dialog's own event loop, makes the choices and
        // answers.
        answer(true, position);
        form->sbOptionsClick();
        EXPECT_EQ(t.Options->SprPosition, 1);
        EXPECT_EQ(t.Options->MapMove, 1);
        EXPECT_TRUE(t.Options->Pseudo3D);
        EXPECT_TRUE(form->sB3d->isChecked());
        EXPECT_TRUE(t.Map->Options().View3D);
        EXPECT_EQ(t.Options->CS, 0x123456);
        EXPECT_EQ(t.Map->Options().AntiAliasing, code); // position 5 leaves the smoothing as it was
    }

    answer(false, 0);
    form->sbOptionsClick();
    // The cancelled answer had picked side 0; the town keeps the 1 from the last OK.
    EXPECT_EQ(t.Options->SprPosition, 1); // cancelled
}

TEST_F(MainWindow, TvProgrammeStoresTheEventsVersionAndOpensInTheHelpViewer) {
    const QString f = addCompleteTown("Alpha");
    townbuilder::AfishaDb db;
    // An otherwise unused number, so a VerAfs of 3 shows that the version was read from the events
    // database.
    db.Version = 3;
    db.Tv = townbuilder::simpleHelpFile(QString::fromUtf8("Телепрограмма"), QString::fromUtf8("Вечерний выпуск"));
    townbuilder::writeAfishaDb(QDir(f).filePath("afisha.db"), db);
    scan();
    makeForm();
    ASSERT_TRUE(LoadTown("Alpha", true));
    TfAfisha events;
    // The events feature works with a window handed to it, as the settings do with their dialog;
    // the test supplies one of its own.
    form->Events.SetWindow(&events);
    // Emptied after the loading, so that the check below speaks of the TV menu item alone.
    shell.calls.clear();
    form->nTV->trigger();
    EXPECT_EQ(townNamed("Alpha").Options->VerAfs, 3);
    EXPECT_TRUE(shell.calls.empty());
    EXPECT_EQ(testsupport::shownHelpText(), QString::fromUtf8("Телепрограмма\nВечерний выпуск"));
    testsupport::closeHelpViewers();
    EXPECT_TRUE(messages.shown.empty());
}

namespace {

// Every control the directory-side layout moves, by name, with its place in the window.
std::map<QString, QRect> sideGeometry(TForm1& f, TTown& t) {
    // The controls have different parents, so each position is converted to window coordinates;
    // positions within the parent would miss a panel that moves as a whole.
    std::map<QString, QRect> g;
    for (QWidget* w : std::initializer_list<QWidget*>{f.sBannerPanel, f.sTownPanel, f.ToolPanel, f.sbMenu, f.NedvBtn,
                                                      f.TranspButton, f.BookmarkBtn, f.TopicButton, f.ToolButton})
        g[w->objectName()] = QRect(w->mapTo(&f, QPoint(0, 0)), w->size());
    // The scale bar's parts are taken in their own parent's coordinates, as they belong to the map
    // and have no useful names.
    for (int i : {0, 14, 15, 16}) g[QString("slider%1").arg(i)] = t.ScaleBar->Parts[size_t(i)]->geometry();
    return g;
}

} // namespace

TEST_F(MainWindow, DirectorySideSwapsAndComesBack) {
    addCompleteTown("Alpha");
    scan();
    makeForm();
    form->show();
    ASSERT_TRUE(LoadTown("Alpha", true));
    TTown& t = townNamed("Alpha");
    ASSERT_NE(t.ScaleBar, nullptr);
    // The side is set outright first, so the reference geometry does not depend on what the town's
    // options asked for.
    TForm1::changeSprPosition(0);
    const auto left = sideGeometry(*form, t);
    const double scale = t.Map->Scale();

    TForm1::changeSprPosition(1);
    const auto right = sideGeometry(*form, t);
    const QRect banner = right.at("sBannerPanel"), town = right.at("sTownPanel");
    // QRect::right() is the last pixel inside, so a panel touching the window's edge ends at width
    // - 1. The same rule explains the + 1 in the comparisons that follow.
    EXPECT_EQ(banner.right(), form->width() - 1);
    EXPECT_EQ(town.right() + 1, banner.left()); // the town panel meets the directory panel
    // On the left side 5 pixels stay free between the two panels; on the right there are none.
    EXPECT_EQ(left.at("sTownPanel").left(), left.at("sBannerPanel").right() + 1 + 5);
    EXPECT_EQ(town.height(), 340);
    // Module buttons run in reverse, 3 pixels apart (buttons of absent modules are hidden).
    std::vector<QString> order;
    for (const char* name : {"ToolButton", "TopicButton", "BookmarkBtn", "TranspButton", "NedvBtn", "sbMenu"})
        if (form->findChild<QToolButton*>(name)->isVisibleTo(form.get())) order.push_back(name);
    // With fewer than three buttons the reversal of the order would hardly be tested.
    ASSERT_GE(order.size(), 3u);
    for (size_t i = 1; i < order.size(); ++i) {
        // On the right side a button follows the one before it in the list; on the left the same
        // list runs from right to left.
        EXPECT_EQ(right.at(order[i]).left(), right.at(order[i - 1]).right() + 1 + 3) << order[i].toStdString();
        EXPECT_EQ(left.at(order[i - 1]).left(), left.at(order[i]).right() + 1 + 3) << order[i].toStdString();
    }
    EXPECT_EQ(right.at("slider15").left(), 40);
    // The part is 80 pixels from the map's right edge when the directory is on the left, and 40
    // from the left edge when it is on the right, so it stays away from the directory.
    EXPECT_EQ(left.at("slider15").left(), t.Map->width() - 80);
    EXPECT_EQ(t.Map->Scale(), scale); // a side change never moves the map
    TForm1::changeSprPosition(7);  // no such side
    // The whole geometry is compared: an unknown side may move nothing, not even back to a default
    // place.
    EXPECT_EQ(sideGeometry(*form, t), right);
    TForm1::changeSprPosition(0);
    // Going there and back gives exactly the same places, so repeated changes do not shift the
    // controls little by little.
    EXPECT_EQ(sideGeometry(*form, t), left);
}

// The settings dialog's side choice moves the directory panel at once, in the
// window the dialog was handed to; the shell reads the hidden settings from its choice.
TEST_F(MainWindow, TheWindowFollowsTheSettingsDialogItWasHanded) {
    addCompleteTown("Alpha");
    scan();
    makeForm();
    form->show();
    ASSERT_TRUE(LoadTown("Alpha", true));
    TTown& t = townNamed("Alpha");
    // Both layouts are recorded by direct calls first; the dialog's picks are then measured
    // against them.
    TForm1::changeSprPosition(1);
    const auto right = sideGeometry(*form, t);
    TForm1::changeSprPosition(0);
    const auto left = sideGeometry(*form, t);
    GuideShell& shell = form->Shell();
    {
        TfOptions dialog;
        // Setting the index alone is not a user's pick, so the click handler is called by hand
        // after it.
        const auto pick = [](TfOptions& d, int side) {
            d.sSprPosition->setCurrentIndex(side);
            d.sSprPositionClick();
        };
        pick(dialog, 1);
        EXPECT_EQ(sideGeometry(*form, t), left); // not handed yet
        EXPECT_FALSE(shell.printCardFrame());
        // Without a dialog the shell answers with an empty string and no frame, which callers must
        // tell from a limit that was set.
        EXPECT_EQ(shell.suggestionLimitSetting(), QString());

        form->SetOptionsDialog(&dialog);
        pick(dialog, 1);
        EXPECT_EQ(sideGeometry(*form, t), right);
        pick(dialog, 0);
        EXPECT_EQ(sideGeometry(*form, t), left);
        EXPECT_FALSE(shell.printCardFrame());
        EXPECT_EQ(shell.suggestionLimitSetting(), "200");
        // The whole choice is taken, changed in two fields and shown again; the shell has to see
        // the new values without the dialog being confirmed.
        TOptionsChoice choice = dialog.Choice();
        choice.CardFrame = true;
        choice.SuggestionLimit = "35";
        dialog.ShowChoice(choice);
        EXPECT_TRUE(shell.printCardFrame());
        EXPECT_EQ(shell.suggestionLimitSetting(), "35");

        TfOptions other;
        form->SetOptionsDialog(&other);
        pick(dialog, 1);
        // The window follows one dialog at a time. The earlier one still exists and still runs its
        // handler, yet it has no hold on the window any more.
        EXPECT_EQ(sideGeometry(*form, t), left); // the dialog handed before moves nothing now
        EXPECT_FALSE(shell.printCardFrame());
        pick(other, 1);
        EXPECT_EQ(sideGeometry(*form, t), right);
        pick(other, 0);
        // The first dialog is handed over again, so that the window holds a dialog that is freed
        // at the end of this block.
        form->SetOptionsDialog(&dialog);
    }
    // Freed, the dialog is gone from the window.
    EXPECT_EQ(form->OptionsDialog(), nullptr);
    EXPECT_FALSE(shell.printCardFrame());
    EXPECT_EQ(shell.suggestionLimitSetting(), QString());
}

// Each card colour has its caption beside it; the hidden one keeps its caption, hidden with it.
TEST(SettingsDialog, CardColoursCarryTheirCaptions) {
    // The dialog stands alone here, with no main window and no town.
    TfOptions dialog;
    const struct {
        QToolButton* control;
        const char* caption;
        bool shown;
    } rows[] = {
        {dialog.sColorCollapsed, "Четная свернутая карточка", true},
        {dialog.sColorCollapsed2, "Нечетная свернутая карточка", true},
        {dialog.sColorEven, "Четный адрес", true},
        {dialog.sColorOdd, "Нечетный адрес", true},
        {dialog.sColorMain, "Основной цвет", true},
        {dialog.sColorExpanded, "Развернутая карточка", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.caption);
        auto* form = qobject_cast<QFormLayout*>(r.control->parentWidget()->layout());
        ASSERT_NE(form, nullptr);
        // The form layout knows which label belongs to a field, so the test compares the pairing
        // itself and not the nearness of two widgets.
        auto* label = qobject_cast<QLabel*>(form->labelForField(r.control));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString::fromUtf8(r.caption));
        // The dialog is never shown, so isVisible() would be false for every row; isHidden speaks
        // of the control's own state.
        EXPECT_EQ(!label->isHidden(), r.shown);
        EXPECT_EQ(!r.control->isHidden(), r.shown);
    }
}

TEST_F(MainWindow, SettingsDialogShowsAndReturnsEveryOption) {
    addCompleteTown("Alpha");
    scan();
    makeForm();
    ASSERT_TRUE(LoadTown("Alpha", true));
    TTown& t = townNamed("Alpha");
    TfOptions dialog;
    form->SetOptionsDialog(&dialog);
    TOptions& o = *t.Options;
    o.CC = 0x010101, o.CC2 = 0x020202, o.CE = 0x030303, o.CEv = 0x040404, o.CO = 0x050505, o.CM = 0x060606;
    o.CS = 0x070707, o.MapMove = 1, o.SprPosition = 1, o.Pseudo3D = true, o.AntiAliasing = 2;
    // A copy, because the options are wiped while the dialog is open and have to be compared with
    // what they were.
    const TOptions before = o;
    dialog.FormShow();
    EXPECT_EQ(dialog.sSprPosition->currentIndex(), 1);
    EXPECT_EQ(dialog.stbAntiAliasing->value(), 2);
    EXPECT_FALSE(dialog.CheckBox4->isChecked());
    EXPECT_EQ(dialog.sEdit2->text(), "200");
    // The dialog shows the options; OK alone must bring every one of them back.
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_EQ(dialog.sColorMain->property("ColorValue").toInt(), 0x060606);
        // With the options back to their defaults, the values found after OK can only have come
        // from the dialog's controls. The colours all differ, so two that change places are
        // noticed.
        o = TOptions{};
        dialog.sBitBtn1->click();
    });
    form->sbOptionsClick();
    EXPECT_EQ(std::tuple(o.CC, o.CC2, o.CE, o.CEv, o.CO, o.CM, o.CS),
              std::tuple(before.CC, before.CC2, before.CE, before.CEv, before.CO, before.CM, before.CS));
    EXPECT_EQ(std::tuple(o.MapMove, o.SprPosition, o.Pseudo3D, o.AntiAliasing),
              std::tuple(before.MapMove, before.SprPosition, before.Pseudo3D, before.AntiAliasing));
    EXPECT_TRUE(t.Map->Options().View3D);
    // The stored 2 is a position of the slider, and the map gets the smoothing code that belongs
    // to it.
    EXPECT_EQ(t.Map->Options().AntiAliasing, zevSmoothingModeHighSpeed);

    // A stored move outside the choices shows the first one.
    o.MapMove = 9;
    dialog.FormShow();
    // Nine has no entry in the list; without this rule the box could be left with nothing chosen.
    EXPECT_EQ(dialog.sMapViewCh->currentIndex(), 0);
}

TEST_F(MainWindow, RestoringDefaultsShowsAndAppliesTheTownRow) {
    addCompleteTown("Alpha", [](townbuilder::InfoDb& db) {
        // The values of the town's database row, which restoring has to bring back; each is
        // changed in the options below.
        db.Town.Pseudo3D = true;
        db.Town.AntiAliasing = 4;
        db.Town.CC = 0x111111;
    });
    scan();
    makeForm();
    ASSERT_TRUE(LoadTown("Alpha", true));
    TTown& t = townNamed("Alpha");
    TfOptions dialog;
    form->SetOptionsDialog(&dialog);
    TOptions& o = *t.Options;
    // As a settings file would have changed them.
    o.CC = 0x222222, o.Pseudo3D = false, o.AntiAliasing = 0, o.MapMove = 1, o.BalloonColor = 5;
    // The map and the button are made to match the changed options, so their later state shows
    // that restoring also applied what it restored.
    t.Map->Options().View3D = false;
    form->sB3d->setChecked(false);
    QTimer::singleShot(0, &dialog, [&dialog] { dialog.sBitBtn3->click(); });
    form->sbOptionsClick();
    EXPECT_EQ(o.CC, 0x111111);
    EXPECT_EQ(dialog.sColorCollapsed->property("ColorValue").toInt(), 0x111111);
    EXPECT_TRUE(o.Pseudo3D);
    EXPECT_EQ(o.AntiAliasing, 4);
    EXPECT_EQ(o.BalloonColor, 15915452);
    // The move setting keeps the 1 it was given, although the colours, the smoothing and the
    // balloon colour go back.
    EXPECT_EQ(o.MapMove, 1); // not reset
    // Applied as OK applies them: the map and the button agree with the options.
    EXPECT_TRUE(t.Map->Options().View3D);
    EXPECT_TRUE(form->sB3d->isChecked());
    EXPECT_EQ(t.Map->Options().AntiAliasing, zevSmoothingModeAntiAlias);
}

TEST_F(MainWindow, SkinListWithoutAndWithSkinFiles) {
    TDataModuleCustom custom;
    // The global points to a local of this test, so it has to be cleared before the test returns.
    DataModuleCustom = &custom;
    custom.sSkinManager1.SkinDirectory = dir.filePath("Skins");
    const auto listed = [](TfOptions& d) {
        QStringList names;
        for (int i = 0; i < d.SkinsListBox->count(); ++i) names << d.SkinsListBox->item(i)->text();
        return names;
    };
    {
        TfOptions dialog;
        // The skin folder does not exist yet: the list still offers the built-in look and reports
        // nothing.
        EXPECT_EQ(listed(dialog), QStringList{plat::SkinManager::kBuiltInSkin});
    }
    QDir().mkpath(custom.sSkinManager1.SkinDirectory);
    const auto pack = [&](const QString& name, const QByteArray& sheet) {
        QFile f(QDir(custom.sSkinManager1.SkinDirectory).filePath(name + ".asz"));
        // Inside a lambda a failed ASSERT leaves the lambda only, and the test goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(qCompress(sheet).mid(4)); // the zlib stream without Qt's length prefix
    };
    pack("Янтарь", "QWidget { color: #123456; }");
    pack("Аквамарин", "QWidget { color: #654321; }");
    TfOptions dialog;
    // The built-in look stands first and the files follow by name: Аквамарин comes before Янтарь
    // although it was written later.
    EXPECT_EQ(listed(dialog), (QStringList{plat::SkinManager::kBuiltInSkin, "Аквамарин", "Янтарь"}));
    dialog.SkinsListBox->setCurrentRow(2);
    dialog.SkinsListBoxClick();
    EXPECT_EQ(custom.sSkinManager1.skinName(), "Янтарь");
    EXPECT_EQ(qApp->styleSheet(), "QWidget { color: #123456; }");
    // A damaged skin file leaves the built-in look.
    QFile broken(QDir(custom.sSkinManager1.SkinDirectory).filePath("Аквамарин.asz"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("not a zlib stream");
    broken.close();
    // Bytes that do not unpack give an empty sheet, the same as no skin at all, so a damaged file
    // cannot put rubbish into the style sheet.
    EXPECT_TRUE(plat::SkinManager::readPackedSkin(broken.fileName()).isEmpty());
    dialog.SkinsListBox->setCurrentRow(0);
    dialog.SkinsListBoxClick();
    EXPECT_EQ(qApp->styleSheet(), "");
    DataModuleCustom = nullptr;
}

TEST_F(MainWindow, CancelGivesBackTheSkinTheDialogOpenedWith) {
    addCompleteTown("Alpha", [](townbuilder::InfoDb&) {});
    scan();
    makeForm();
    ASSERT_TRUE(LoadTown("Alpha", true));
    TDataModuleCustom custom;
    DataModuleCustom = &custom;
    custom.sSkinManager1.SkinDirectory = dir.filePath("Skins");
    QDir().mkpath(custom.sSkinManager1.SkinDirectory);
    for (const auto& [name, sheet] : {std::pair{"Янтарь", "QWidget { color: #123456; }"},
                                      std::pair{"Аквамарин", "QWidget { color: #654321; }"}}) {
        QFile f(QDir(custom.sSkinManager1.SkinDirectory).filePath(QString::fromUtf8(name) + ".asz"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(qCompress(QByteArray(sheet)).mid(4));
    }
    // The current skin is recorded in World and applied through the manager, as two separate
    // steps; cancelling has to leave both as they were.
    World->SkinName = "Янтарь";
    custom.sSkinManager1.SetSkinName(World->SkinName);
    custom.sSkinManager1.Apply();
    TfOptions dialog;
    form->SetOptionsDialog(&dialog);
    // The user tries another skin in the list, then cancels.
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.GenerateSkinsList();
        const auto items = dialog.SkinsListBox->findItems("Аквамарин", Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1);
        dialog.SkinsListBox->setCurrentItem(items.front());
        dialog.SkinsListBoxClick();
        // Choosing a skin in the list applies it at once, before the dialog is answered, which is
        // why cancelling has something to undo.
        EXPECT_EQ(qApp->styleSheet(), "QWidget { color: #654321; }");
        // Cancelled by its button and not by reject(), so the button's own handling is covered.
        dialog.sBitBtn2->click();
    });
    form->sbOptionsClick();
    EXPECT_EQ(custom.sSkinManager1.skinName(), "Янтарь");
    EXPECT_EQ(qApp->styleSheet(), "QWidget { color: #123456; }");
    EXPECT_EQ(World->SkinName, "Янтарь");
    // The style sheet belongs to the application and would stay for the tests that follow, so the
    // built-in look is put back.
    custom.sSkinManager1.SetSkinName(plat::SkinManager::kBuiltInSkin);
    custom.sSkinManager1.Apply();
    DataModuleCustom = nullptr;
}

TEST_F(MainWindow, EveryCaptionIsShownWholeOnSmallAndCommonScreens) {
    const QStringList sheets = testsupport::ShippedSkinSheets();
    // The two tests below take the sheets at 1 and 2; a skin added to the program fails this count
    // until it gets a test of its own.
    ASSERT_EQ(sheets.size(), 3) << "the built-in look and the two packed skins";
    captionsAreWhole(sheets[0]);
}

TEST_F(MainWindow, EveryCaptionIsShownWholeUnderTheFirstPackedSkin) {
    const QStringList sheets = testsupport::ShippedSkinSheets();
    ASSERT_EQ(sheets.size(), 3);
    // Each look has a separate test because the sheet has to be in place before the window is
    // built.
    captionsAreWhole(sheets[1]);
}

TEST_F(MainWindow, EveryCaptionIsShownWholeUnderTheSecondPackedSkin) {
    const QStringList sheets = testsupport::ShippedSkinSheets();
    ASSERT_EQ(sheets.size(), 3);
    captionsAreWhole(sheets[2]);
}

TEST_F(MainWindow, OpensMaximisedWithoutAnEmptyStatusStrip) {
    form = std::make_unique<TForm1>(); // as the program makes it, without the fixture's size
    // The code under test finds the window through Form1, which makeForm is not there to set.
    Form1 = form.get();
    form->show();
    EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);
    // The status bar has nothing to show without the progress bar, and its empty strip would take
    // height from the map.
    EXPECT_FALSE(form->statusBar()->isVisible());
    form->sProgressBar1->show();
    EXPECT_TRUE(form->statusBar()->isVisible());
    // The strip follows the progress bar both ways, so it goes again with the end of a load.
    form->sProgressBar1->hide();
    EXPECT_FALSE(form->statusBar()->isVisible());
}

// With the directory on the right the floating search panel lies over the map's middle: what is shown
// (a fly-to, a jump) lands in the middle of the part of the map the panel leaves free.
TEST_F(MainWindow, AShownObjectLandsBesideTheSearchPanel) {
    addCompleteTown("Alpha");
    scan();
    makeForm();
    form->show();
    ASSERT_TRUE(LoadTown("Alpha", true));
    form->setEnabled(true);
    TTown& t = townNamed("Alpha");
    TCartorix* map = t.Map;
    ASSERT_NE(map, nullptr);
    ASSERT_GT(map->ObjectCount(), 0);
    // The pause between the steps of a flight does nothing here, so the flight ends at once and
    // does not slow the test.
    form->FlightSleep = [](int) {};
    TForm1::changeSprPosition(1);
    // Pressed only while the panel is hidden, since the test needs it open and its state after the
    // loading is not taken for granted.
    if (!form->sToolPanel->isVisible()) form->ToolButtonClick();
    // Lets the pending layout run; the rectangles read below would otherwise be those from before
    // the side change.
    QCoreApplication::processEvents();
    ASSERT_TRUE(form->sToolPanel->isVisible());
    // The panel and the map do not share a parent, so the corner goes through screen coordinates
    // into those of the map, where FreeMapPart answers.
    const QRect panel(map->mapFromGlobal(form->sToolPanel->mapToGlobal(QPoint())), form->sToolPanel->size());
    ASSERT_TRUE(panel.intersects(map->rect())) << "the panel lies over the map";
    const QRect free = form->FreeMapPart(*map);
    EXPECT_FALSE(free.intersects(panel));
    // An empty rectangle would also keep clear of the panel, so the free part must be at least a
    // third of the map's width.
    EXPECT_GE(free.width(), map->width() / 3);
    for (const int move : {0, 1}) {
        SCOPED_TRACE(move == 0 ? "flight" : "jump");
        t.Options->MapMove = move;
        // The object of index 1 is wanted for the flight and 2 for the jump, cut to the last
        // index: on a map with two objects both cases show object 1.
        const int object = std::min(map->ObjectCount() - 1, 1 + move);
        form->ViewMapObj({object}, map);
        const auto& b = map->Objects()[static_cast<size_t>(object)].Bounds;
        // Corners 0 and 2 lie opposite each other, so their mean is the middle of the object.
        float x = (b[0].X + b[2].X) / 2, y = (b[0].Y + b[2].Y) / 2;
        // Converts in place: x and y hold world coordinates before the call and pixels of the map
        // after it.
        map->WorldToScreenNT(x, y);
        EXPECT_FALSE(panel.contains(QPoint(qRound(x), qRound(y))));
        // Three pixels are allowed for rounding. Only the horizontal place is compared, as the
        // panel takes its share from the side.
        EXPECT_NEAR(x, free.left() + free.width() / 2.0, 3);
    }
    // Hidden, the panel leaves the whole map.
    form->sToolPanel->hide();
    EXPECT_EQ(form->FreeMapPart(*map), map->rect());
    // The left side is set again, since changeSprPosition is static and not tied to this test's
    // window.
    TForm1::changeSprPosition(0);
}

void MainWindow::captionsAreWhole(const QString& sheet) {
    qApp->setStyleSheet(sheet);
    // Takes the sheet away however the function ends, a failed ASSERT included, so the next test
    // starts with the plain look.
    const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    addCompleteTown("Alpha", [](townbuilder::InfoDb& db) {
        // With real estate and transport on, their tabs and buttons are there as well; this is the
        // fullest window, where captions have the least room.
        db.Town.Ndv = true;
        db.Town.Trnsp = true;
    });
    scan();
    makeForm();
    form->show();
    ASSERT_TRUE(LoadTown("Alpha", true));
    form->setEnabled(true);
    form->ToolButtonClick(); // the floating search panel with its pages
    for (const QSize size : {QSize(1366, 768), QSize(800, 600)}) {
        SCOPED_TRACE(QString("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        // The window opens maximised, and a size given in that state would not take effect, so the
        // normal state comes first.
        form->setWindowState(Qt::WindowNoState);
        form->resize(size);
        QCoreApplication::processEvents();
        // The cut captions are joined and compared with an empty string, so a failure prints which
        // ones they are.
        EXPECT_EQ(testsupport::CutCaptions(form.get()).join(u'|').toStdString(), "");
        EXPECT_EQ(testsupport::TouchingButtons(form.get()).join(u' ').toStdString(), "");
        // The tools must fit in one row even at 800 pixels, as a second row would take height from
        // the map.
        EXPECT_EQ(toolRows(*form), 1u);
        // The floating panel keeps clear of the town tabs.
        const QRect tabs(form->spcTowns->tabBar()->mapTo(form->centralWidget(), QPoint()),
                         form->spcTowns->tabBar()->size());
        // Hidden and shown again, so the panel has the chance to take its place for the new window
        // size before the rectangles are compared.
        form->sToolPanel->hide();
        form->sToolPanel->show();
        EXPECT_FALSE(form->sToolPanel->geometry().intersects(tabs));
    }
    // The directory's tab carries the result count: whole beside the other two tabs, whatever the count.
    QTabWidget* navigate = form->spcNavigate;
    QTabBar* bar = navigate->tabBar();
    // The count is part of the caption, so the tab grows with it: from one digit to the four of
    // 9999.
    for (const int cards : {0, 205, 2998, 9999}) {
        SCOPED_TRACE(cards);
        navigate->setTabText(navigate->indexOf(form->stsSprav),
                             QString::fromUtf8("Организации (%1)").arg(cards));
        QCoreApplication::processEvents();
        // If one of the other tabs were hidden, the caption would have more room and the check
        // would prove less, so both are required first.
        ASSERT_TRUE(navigate->isTabVisible(navigate->indexOf(form->stsTransp)));
        ASSERT_TRUE(navigate->isTabVisible(navigate->indexOf(form->stsNedv)));
        // With eliding on, a bar that is too narrow would shorten the caption with dots and still
        // seem to fit.
        EXPECT_EQ(bar->elideMode(), Qt::ElideNone);
        EXPECT_EQ(testsupport::CutCaptions(form->sBannerPanel).join(u'|').toStdString(), "");
        for (int i = 0; i < bar->count(); ++i) {
            if (bar->isTabVisible(i)) {
                // A tab's last pixel must lie inside the bar. Beyond it the tab would be cut off,
                // or the bar would need scroll buttons.
                EXPECT_LE(bar->tabRect(i).right(), bar->width() - 1) << i;
            }
        }
        // The bar as a whole is measured too, since tabs that fit in a bar wider than its tab
        // widget would still run out of sight.
        EXPECT_LE(bar->geometry().right(), navigate->width() - 1);
    }
}
