// The demo town through the program's own readers: the catalogue scan, the
// data module's loaders and the start-up.
#include "features/events/events_window.h"
#include "map/cartorix.h"
#include "tests/support/program_folder_scope.h"
#include "tests/mainwindow/town_fixture.h"
#include "townbuilder/demo_town.h"
#include "mainwindow/startup.h"
#include "towndata/world.h"

#include <QTabWidget>

namespace {

townbuilder::DemoTownOptions smallDemo() {
    townbuilder::DemoTownOptions o;
    o.Objects = 4000;
    o.Cards = 300;
    o.Today = QDate(2026, 12, 1);
    return o;
}

class DemoLoaders : public TownFixture {};

} // namespace

TEST_F(DemoLoaders, CatalogueAndLoadersReadTheDemoTown) {
    townbuilder::WriteDemoTown(dir.filePath("program"), smallDemo());
    scan();
    EXPECT_TRUE(messages.shown.empty());
    ASSERT_EQ(World->Count, 1);
    TTown& t = *World->Towns[0];
    EXPECT_EQ(t.Name, QString::fromUtf8("Демоград"));
    EXPECT_EQ(t.Year, 2026);
    EXPECT_EQ(t.Month, 12);
    World->Current = 0;
    makeForm();
    TDataModule1& dm = *DataModule1;
    TDataModule1::ConnectTownDb(dm.ADOConnection1, t, "info.db");

    OpenCards(dm.QMain, t);
    ASSERT_EQ(t.Base->Mains.size(), 300u);
    int logos = 0;
    for (const auto& m : t.Base->Mains) {
        if (m->FileName != "help.chm") {
            EXPECT_FALSE(m->MapIds.empty()) << m->Id;
        }
        logos += !m->Logo.isNull();
    }
    EXPECT_GT(logos, 0);

    dm.TblTopics.Open();
    EXPECT_GT(t.Base->Topics.size(), 30u);
    dm.TblStreetMap.Open();
    EXPECT_GT(t.Base->Streets.size(), 20u);

    TDataModule1::ConnectTownDb(dm.ADONedvConnect, t, "ndv.db");
    dm.ADONedvQuery.SQL = "SELECT * FROM nedv";
    dm.ADONedvQuery.Open();
    EXPECT_GE(t.Base->Nedv.size(), 60u);
    for (const auto& n : t.Base->Nedv) EXPECT_GE(n->IdMap, 0);

    // user.db is the program's to make; it can.
    TDataModule1::CreateUserDb(t.Folder);
    TDataModule1::ConnectTownDb(dm.ADOUserConnection, t, "user.db");
    dm.TblUserTopic.Open();
    EXPECT_EQ(t.Base->UserTopics.size(), 5u);
}

namespace {

class DemoStartup : public ::testing::Test {
protected:
    void TearDown() override { ShutDown(); }
    QTemporaryDir dir;
    testsupport::ProgramFolderScope folders{dir.filePath("program"), dir.filePath("data")};
    testsupport::MessageRecorder messages;
    testsupport::ShellRecorder shell;
};

} // namespace

// Covers the start-up as towndata/startup.cpp has it: catalogue, settings row,
// start window, tab, map and set-up of the first town. The map is then loaded
// from the map field the way the set-up loads it.
TEST_F(DemoStartup, OpensThroughTheStartUpWithoutAnyMessage) {
    townbuilder::WriteDemoTown(dir.filePath("program"), smallDemo());
    ASSERT_TRUE(StartUp({}));
    EXPECT_TRUE(messages.shown.empty()) << qPrintable(messages.texts().join(" | "));
    ASSERT_EQ(Form1->spcTowns->count(), 1);
    EXPECT_EQ(Form1->spcTowns->tabText(0), QString::fromUtf8("Демоград"));
    TTown* t = World->currentTown();
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->Map, nullptr);
    // The set-up loaded the schedules and opened the town on its autoload rubric,
    // the help card last.
    ASSERT_TRUE(t->Base);
    EXPECT_EQ(t->Base->WorkTimes.size(), 7u);
    EXPECT_EQ(t->Base->Header, QString::fromUtf8("Текущая рубрика: Автозагрузка"));
    ASSERT_GE(t->Base->Mains.size(), 3u);
    EXPECT_EQ(t->Base->Mains.back()->FileName, "help.chm");
    EXPECT_EQ(t->History->Top, 0);

    plat::db::Table& opt = DataModule1->TblOptions;
    opt.Open();
    t->Map->LoadMapStream(DecodeMapField(opt.FieldByName("file").AsBytes()));
    // The map's own objects, then the advertisers' logos placed after the load:
    // six pictures and six notes, each with its pointer line and dot.
    EXPECT_EQ(t->Map->ObjectCount(), 4000 + 6 * 3 + 6 * 3);
    int pictures = 0, notes = 0;
    for (const auto& o : t->Map->Objects()) {
        pictures += o.Kind == cBitmap && o.Class == 99;
        notes += o.Kind == cZametka && o.Class == 98;
    }
    EXPECT_EQ(pictures, 6);
    EXPECT_EQ(notes, 6);
    EXPECT_EQ(t->Base->LogoNotes.size(), 12u);
    EXPECT_FALSE(t->Base->CardLogoPlaces.empty());
}

TEST_F(DemoLoaders, EventsWindowReadsTheDemoEventsAndItsBackground) {
    townbuilder::WriteDemoTown(dir.filePath("program"), smallDemo());
    townbuilder::WriteEventsBackground(dir.filePath("program"));
    scan();
    World->Current = 0;
    plat::setClock([] { return QDateTime(QDate(2026, 12, 1), QTime(12, 0)); });
    TfAfisha events;
    EXPECT_EQ(events.GetCurrVersion(), 1);
    events.LoadFilms(0, 99999);
    events.LoadTypesMeasure();
    const TAfisha& a = *events.CurrentAfisha;
    EXPECT_GE(a.Measures.size(), 30u);
    EXPECT_EQ(a.Types.size(), 8u); // "Все" and the seven types
    int times = 0;
    for (const auto& m : a.Measures)
        for (const TPlace& p : m->Places) {
            EXPECT_GT(p.MainId, 0);
            for (const TDates& d : p.Dates) times += int(d.Times.size());
        }
    EXPECT_GT(times, 0);
    EXPECT_EQ(TfAfisha::LoadPict(124).size(), QSize(96, 96));
    events.ShowFilmInfo(a.Measures.front()->Id);
    EXPECT_EQ(a.DocMode, 1);
    EXPECT_TRUE(messages.shown.empty());
    plat::setClock({});
}
