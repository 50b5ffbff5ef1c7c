#include "platform/input_clock.h"
#include "tests/support/fake_town_ui.h"
#include "tests/mainwindow/town_fixture.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QProgressBar>
#include <QScopeGuard>

#include <functional>


using townbuilder::Card;

namespace {

// The sample directory and a card "Bad" whose Id does not read as a number.
townbuilder::InfoDb withUnreadableCard() {
    townbuilder::InfoDb db = townbuilder::sampleInfoDb();
    Card bad;
    bad.Id = "x";
    bad.Title = "Bad";
    db.Cards.push_back(bad);
    return db;
}

class Loaders : public TownFixture {
protected:
    // Makes town name current with its info.db connected.
    TTown& open(const QString& name, townbuilder::InfoDb db = townbuilder::sampleInfoDb()) {
        addTown(name, std::move(db));
        scan();
        World->Current = World->IndexOfTown(name);
        TTown& t = townNamed(name);
        TDataModule1::ConnectTownDb(DataModule1->ADOConnection1, t, "info.db");
        return t;
    }

    QStringList titles(const TTown& t) const {
        QStringList out;
        for (const auto& m : t.Base->Mains)
            out << m->Title;
        return out;
    }

    const TMain& card(const TTown& t, int id) const {
        for (const auto& m : t.Base->Mains)
            if (m->Id == id) return *m;
        throw std::runtime_error("no card");
    }
};

} // namespace

TEST(ParseIdTerms, Terms) {
    struct Case {
        const char* text;
        std::vector<int32_t> ids;
    };
    const Case cases[] = {
        {"12;x;34;", {12, 0, 34}}, {"12;34", {12}}, {"", {}}, {";", {0}}, {"-3;", {-3}}, {" 7 ;8;", {7, 8}},
        // Nine digits and more, hexadecimal, a sign, digits beside a letter.
        {"999999999;2147483647;2147483648;", {999999999, 2147483647, 0}}, {"$1F;0x10;+5;", {31, 16, 5}},
        {"007;1a;a1;", {7, 0, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseIdTerms(c.text), c.ids) << c.text;
}

TEST_F(Loaders, QMainBuildsCardsTrimmedWithLogosInRussianOrder) {
    TTown& t = open("Alpha", withUnreadableCard());
    makeForm();
    struct Ui : FakeTownUi {
        bool HasUserComment(TTown& town, int32_t id) override {
            FakeTownUi::HasUserComment(town, id);
            return id == 103;
        }
    } ui;
    ui.rowProgress = TownFixture::ui.get();
    t.History = std::make_unique<THistory>();
    t.History->LogoOnly = true;

    DataModule1->QMain.Open();
    EXPECT_EQ(DataModule1->QMain.RecordCount(), 4);
    // The bad row is left out and leaves no empty slot; "Ёлка" sorts under Е.
    EXPECT_EQ(titles(t), (QStringList{QString::fromUtf8("Аптека"), QString::fromUtf8("Ёлка"),
                                      QString::fromUtf8("Пекарня «Колос»")}));
    const TMain& bakery = card(t, 101);
    EXPECT_EQ(bakery.Header, "kolos.gif");
    EXPECT_EQ(bakery.FileName, "kolos.chm");
    EXPECT_EQ(bakery.Logo.size(), QSize(1, 1));
    EXPECT_FALSE(bakery.TitleRow); // logo-only results show the logo in place of the title
    EXPECT_EQ(bakery.MapIds, (std::vector<int32_t>{12, 0, 34}));
    EXPECT_EQ(bakery.Color, 3);
    const TMain& tree = card(t, 102);
    EXPECT_TRUE(tree.Memo.isEmpty()); // two characters are dropped
    EXPECT_TRUE(tree.Logo.isNull());
    EXPECT_TRUE(tree.TitleRow);
    EXPECT_EQ(tree.MapIds, std::vector<int32_t>{12});
    EXPECT_TRUE(card(t, 103).HasUserComment);
    EXPECT_FALSE(bakery.HasUserComment);
    EXPECT_EQ(ui.count("PushHistory"), 1);
    EXPECT_EQ(ui.count("LoadCardDetails"), 0);
    for (const TTown* town : ui.towns)
        EXPECT_EQ(town, &t);
    EXPECT_FALSE(t.History->LogoOnly);
    EXPECT_FALSE(form->sProgressBar1->isVisible());
    EXPECT_EQ(form->sProgressBar1->maximum(), 4);
}

TEST_F(Loaders, AProgressBarIsNotRepaintedForEveryRow) {
    townbuilder::InfoDb db = townbuilder::sampleInfoDb();
    for (int i = 0; i < 600; ++i) {
        Card c;
        c.Id = 1000 + i;
        c.Title = QStringLiteral("Card %1").arg(i);
        db.Cards.push_back(c);
    }
    TTown& t = open("Alpha", db);
    makeForm();
    form->show();
    QCoreApplication::processEvents();
    // Counts the paints of the bar: shown, it repaints whenever its drawn value moves.
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) ++paints;
            return false;
        }
    } counter;
    // A millisecond of the load's clock per row: the bar shows after 250 rows and then
    // moves at most every 40 rows, however long the machine takes.
    int64_t now = 0;
    plat::SetTickSource([&] { return now; });
    const auto restoreClock = qScopeGuard([] { plat::SetTickSource({}); });
    struct Ui : FakeTownUi {
        explicit Ui(int64_t& now) : now(now) {}
        int64_t& now;
        bool HasUserComment(TTown&, int32_t) override {
            ++now;
            return false;
        }
    } ui(now);
    ui.rowProgress = TownFixture::ui.get();
    form->sProgressBar1->installEventFilter(&counter);
    DataModule1->QMain.Open();
    form->sProgressBar1->removeEventFilter(&counter);
    EXPECT_GE(t.Base->Mains.size(), 600u);
    EXPECT_GE(now, 600);
    EXPECT_LT(counter.paints, 30);
    EXPECT_FALSE(form->sProgressBar1->isVisible());
}

// Showing the bar makes room for the status bar, a layout of the whole window: a short
// load shows none; a long one shows it while it runs.
TEST_F(Loaders, TheProgressBarShowsOnlyForALongLoad) {
    TTown& t = open("Alpha", withUnreadableCard());
    makeForm();
    t.History = std::make_unique<THistory>();
    std::vector<bool> shown;
    // Each row takes rowTime of the load's clock.
    int64_t now = 0, rowTime = 0;
    plat::SetTickSource([&] { return now; });
    const auto restoreClock = qScopeGuard([] { plat::SetTickSource({}); });
    struct Ui : FakeTownUi {
        std::function<void()> row;
        bool HasUserComment(TTown&, int32_t) override {
            row();
            return false;
        }
    } ui;
    ui.rowProgress = TownFixture::ui.get();
    ui.row = [&] {
        shown.push_back(!form->sProgressBar1->isHidden());
        now += rowTime;
    };
    DataModule1->QMain.Open();
    EXPECT_EQ(shown, std::vector<bool>(3, false));
    EXPECT_EQ(form->sProgressBar1->value(), 4);
    rowTime = 150;
    shown.clear();
    DataModule1->QMain.Close();
    DataModule1->QMain.Open();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_FALSE(shown.front());
    EXPECT_TRUE(shown.back());
    EXPECT_TRUE(form->sProgressBar1->isHidden());
    EXPECT_EQ(form->sProgressBar1->maximum(), 4);
}

TEST_F(Loaders, QMainWithNoRowOrOneRow) {
    TTown& t = open("Alpha", withUnreadableCard());
    FakeTownUi ui;
    const auto pushes = [&] { return ui.count("PushHistory"); };
    const auto callsOf = [&](const std::string& name) {
        std::vector<std::string> out;
        for (const std::string& c : ui.calls)
            if (c.rfind(name + ' ', 0) == 0) out.push_back(c.substr(name.size() + 1));
        return out;
    };
    plat::db::Query& q = DataModule1->QMain;
    q.SQL = "SELECT * FROM Main WHERE Title LIKE :t";
    q.SetParam("t", "%НИЧЕГО%");
    q.Open();
    EXPECT_TRUE(t.Base->Mains.empty());
    EXPECT_EQ(pushes(), 1); // an empty result is still a history step
    q.SetParam("t", "%КОЛОС%");
    q.Open();
    ASSERT_EQ(t.Base->Mains.size(), 1u);
    EXPECT_TRUE(t.Base->Mains[0]->Expanded);
    EXPECT_EQ(callsOf("LoadCardDetails"), std::vector<std::string>{"101"});
    EXPECT_EQ(callsOf("ShowArticle"), std::vector<std::string>{"101"});
    EXPECT_EQ(pushes(), 2);
    // The one row found does not convert: no card, and nothing opens for it.
    q.SetParam("t", "Bad");
    q.Open();
    EXPECT_EQ(q.RecordCount(), 1);
    EXPECT_TRUE(t.Base->Mains.empty());
    EXPECT_EQ(callsOf("LoadCardDetails"), std::vector<std::string>{"101"});
    EXPECT_EQ(callsOf("ShowArticle"), std::vector<std::string>{"101"});
    EXPECT_EQ(pushes(), 3);
}

TEST_F(Loaders, UserRubricCardsAreUntrimmedAndPutMarkers) {
    TTown& t = open("Alpha");
    struct Marker {
        int mapId, cardId;
        bool memo, article;
    };
    struct Ui : FakeTownUi {
        std::vector<Marker> markers;
        void PutOrgMarker(TTown& town, int32_t m, int32_t c, bool memo, bool article) override {
            FakeTownUi::PutOrgMarker(town, m, c, memo, article);
            markers.push_back({m, c, memo, article});
        }
    } ui;
    const std::vector<Marker>& markers = ui.markers;
    plat::db::Query& q = DataModule1->qMainUser;
    q.SQL = "SELECT * FROM Main WHERE Id IN (101, 102) ORDER BY Id";
    q.Open();
    ASSERT_EQ(t.Base->Mains.size(), 2u);
    const TMain& bakery = *t.Base->Mains[0];
    EXPECT_EQ(bakery.Header, "  kolos.gif ");
    EXPECT_EQ(bakery.Color, 1); // a card with an article
    EXPECT_TRUE(bakery.Logo.isNull());
    EXPECT_EQ(t.Base->Mains[1]->Memo, "ab");
    EXPECT_EQ(ui.count("ClearOrgMarkers"), 1);
    ASSERT_EQ(markers.size(), 4u);
    EXPECT_EQ(markers[0].mapId, 12);
    EXPECT_EQ(markers[1].mapId, 0);
    EXPECT_TRUE(markers[0].memo && markers[0].article);
    EXPECT_EQ(markers[3].cardId, 102);
    EXPECT_FALSE(markers[3].article);
    // A further batch appends.
    q.SQL = "SELECT * FROM Main WHERE Id IN (103)";
    q.Open();
    EXPECT_EQ(t.Base->Mains.size(), 3u);
    EXPECT_TRUE(t.Base->Mains[2]->Expanded);
}

// One card that cannot be read is left out; the others, the bar and the history go on.
TEST_F(Loaders, UserRubricCardsLeaveOutAnUnreadableRow) {
    TTown& t = open("Alpha", withUnreadableCard());
    makeForm();
    FakeTownUi ui;
    ui.rowProgress = TownFixture::ui.get();
    t.History = std::make_unique<THistory>();
    t.History->LogoOnly = true;
    plat::db::Query& q = DataModule1->qMainUser;
    q.SQL = "SELECT * FROM Main WHERE Id IN (101, 'x') ORDER BY Title";
    q.Open();
    ASSERT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(titles(t), QStringList{QString::fromUtf8("Пекарня «Колос»")});
    EXPECT_EQ(ui.count("PutOrgMarker"), 3); // the good card's map ids 12, 0 and 34
    EXPECT_EQ(ui.count("PushHistory"), 1);
    EXPECT_FALSE(t.History->LogoOnly);
    EXPECT_FALSE(form->sProgressBar1->isVisible());
}

TEST_F(Loaders, ListLoaders) {
    TTown& t = open("Alpha");
    FakeTownUi ui;
    const auto rubricFills = [&] { return ui.count("FillRubricList"); };
    DataModule1->TblTopics.Open();
    QStringList names;
    for (const auto& r : t.Base->Topics)
        names << r->Name;
    EXPECT_EQ(names, (QStringList{QString::fromUtf8("Здоровье"), QString::fromUtf8("Магазины"),
                                  QString::fromUtf8("Хлеб")}));
    EXPECT_EQ(rubricFills(), 1);
    DataModule1->TblStreetMap.Open();
    ASSERT_EQ(t.Base->Streets.size(), 2u);
    EXPECT_EQ(t.Base->Streets[0]->Name, QString::fromUtf8("Ленина"));

    // An empty table keeps the previous list and does not refill the box.
    DataModule1->ADOConnection1.ExecSQL("DELETE FROM Topics");
    DataModule1->TblTopics.Open();
    EXPECT_EQ(t.Base->Topics.size(), 3u);
    EXPECT_EQ(rubricFills(), 1);
    // A missing column goes to the caller.
    DataModule1->ADOConnection1.ExecSQL("ALTER TABLE Streets RENAME COLUMN Name TO Title");
    EXPECT_THROW(DataModule1->TblStreetMap.Open(), plat::db::DbError);
}

TEST_F(Loaders, UserDatabaseListsAndRealEstate) {
    TTown& t = open("Alpha");
    townbuilder::UserDb u;
    u.Topics = {{"B", 101}, {"A", 100}};
    u.Bookmarks = {{QString::fromUtf8("Центр"), 2.5, 10, 20}};
    townbuilder::writeUserDb(QDir(t.Folder).filePath("user.db"), u);
    TDataModule1::ConnectTownDb(DataModule1->ADOUserConnection, t, "user.db");
    FakeTownUi ui;
    const auto changed = [&] { return ui.count("UserRubricsChanged"); };
    const auto boxCleared = [&] { return ui.count("ClearBookmarkListBox"); };
    const auto bookmarkFills = [&] { return ui.count("FillBookmarkList"); };
    DataModule1->TblUserTopic.Open();
    ASSERT_EQ(t.Base->UserTopics.size(), 2u);
    EXPECT_EQ(t.Base->UserTopics[0]->Name, "B"); // by id
    EXPECT_EQ(t.Base->UserTopics[1]->IconId, 100);
    EXPECT_EQ(changed(), 1);
    DataModule1->TblMapBookmark.Open();
    ASSERT_EQ(t.Base->Bookmarks.size(), 1u);
    EXPECT_DOUBLE_EQ(t.Base->Bookmarks[0]->Scale, 2.5);
    EXPECT_DOUBLE_EQ(t.Base->Bookmarks[0]->YWind, 20);
    DataModule1->ADOUserConnection.ExecSQL("DELETE FROM mapbookmarks; DELETE FROM usertopics");
    DataModule1->TblMapBookmark.Open();
    DataModule1->TblUserTopic.Open();
    EXPECT_TRUE(t.Base->Bookmarks.empty());
    EXPECT_TRUE(t.Base->UserTopics.empty());
    EXPECT_EQ(boxCleared(), 2);
    EXPECT_EQ(bookmarkFills(), 2); // also for an empty table
    EXPECT_EQ(changed(), 1);       // only with rows

    for (bool withIdMap2 : {true, false}) {
        townbuilder::NdvDb n;
        n.WithIdMap2 = withIdMap2;
        n.Listings = {{.Id = 1,
                       .Komnat = 2,
                       .DateAdd = 40000.5,
                       .Adress = "A",
                       .IdAgent = "Agency",
                       .Price = 1500,
                       .IdMap = 4,
                       .IdMap2 = 77}};
        townbuilder::writeNdvDb(QDir(t.Folder).filePath("ndv.db"), n);
        TDataModule1::ConnectTownDb(DataModule1->ADONedvConnect, t, "ndv.db");
        DataModule1->ADONedvQuery.SQL = "SELECT * FROM nedv";
        DataModule1->ADONedvQuery.Open();
        ASSERT_EQ(t.Base->Nedv.size(), 1u);
        EXPECT_EQ(t.Base->Nedv[0]->IdMap2, withIdMap2 ? 77 : -1);
        EXPECT_DOUBLE_EQ(t.Base->Nedv[0]->DateAdd, 40000.5);
        EXPECT_EQ(t.Base->Nedv[0]->IdAgent, "Agency");
        DataModule1->ADONedvConnect.Close();
    }
}

TEST(DataModuleSort, SortsTheFirstCount) {
    QStringList items{"d", "b", "a", "c", "0"};
    TDataModule1::Sort(items, 4);
    EXPECT_EQ(items, (QStringList{"a", "b", "c", "d", "0"}));
}
