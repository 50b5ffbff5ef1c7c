#include "platform/input_clock.h"
#include "tests/support/fake_town_ui.h"
#include "tests/mainwindow/town_fixture.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QProgressBar>
#include <QScopeGuard>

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

TEST_F(Loaders, CardsAreTrimmedWithLogosInRussianOrder) {
    TTown& t = open("Alpha", withUnreadableCard());
    makeForm();
    FakeTownUi ui;
    ui.rowProgress = TownFixture::ui.get();
    t.History = std::make_unique<THistory>();
    t.History->LogoOnly = true;
    t.Base = std::make_unique<TBase>();
    t.Base->CommentIds = {103};

    const TCardRows rows = OpenCards(DataModule1->QMain, t);
    EXPECT_EQ(rows.RowCount, 4);
    // The bad row is left out and leaves no empty slot; "Ёлка" sorts under Е.
    EXPECT_EQ(titles(t), (QStringList{QString::fromUtf8("Аптека"), QString::fromUtf8("Ёлка"),
                                      QString::fromUtf8("Пекарня «Колос»")}));
    // The rows returned are the town's result, card for card.
    EXPECT_EQ(rows.Cards, t.Base->Mains);
    EXPECT_EQ(rows.Only(), nullptr);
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
    for (const auto& m : t.Base->Mains) {
        EXPECT_FALSE(m->Expanded) << m->Id;
        EXPECT_TRUE(m->TopicNames.isEmpty()) << m->Id << ": no details for a list of several";
    }
    EXPECT_EQ(t.History->Position, 0); // one history step
    ASSERT_NE(t.History->Slots[0], nullptr);
    EXPECT_EQ(t.History->Slots[0]->Mains.size(), 3u);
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
    // A millisecond of the load's clock whenever the load reads it, at least once a row:
    // the bar shows after 250 rows at most and then moves at most every 40 reads,
    // however long the machine takes.
    int64_t now = 0;
    plat::SetTickSource([&] { return ++now; });
    const auto restoreClock = qScopeGuard([] { plat::SetTickSource({}); });
    FakeTownUi ui;
    ui.rowProgress = TownFixture::ui.get();
    form->sProgressBar1->installEventFilter(&counter);
    OpenCards(DataModule1->QMain, t);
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
    // Whether the bar shows each time the load reads its clock, which then moves on by rowTime.
    std::vector<bool> shown;
    int64_t now = 0, rowTime = 0;
    plat::SetTickSource([&] {
        shown.push_back(!form->sProgressBar1->isHidden());
        return now += rowTime;
    });
    const auto restoreClock = qScopeGuard([] { plat::SetTickSource({}); });
    FakeTownUi ui;
    ui.rowProgress = TownFixture::ui.get();
    OpenCards(DataModule1->QMain, t);
    ASSERT_GE(shown.size(), 4u); // the start and every row
    EXPECT_EQ(shown, std::vector<bool>(shown.size(), false));
    EXPECT_EQ(form->sProgressBar1->value(), 4);
    rowTime = 150;
    shown.clear();
    DataModule1->QMain.Close();
    OpenCards(DataModule1->QMain, t);
    ASSERT_GE(shown.size(), 4u);
    EXPECT_FALSE(shown.front());
    EXPECT_TRUE(shown.back());
    EXPECT_TRUE(form->sProgressBar1->isHidden());
    EXPECT_EQ(form->sProgressBar1->maximum(), 4);
}

TEST_F(Loaders, CardsWithNoRowOrOneRow) {
    TTown& t = open("Alpha", withUnreadableCard());
    t.History = std::make_unique<THistory>();
    plat::db::Query& q = DataModule1->QMain;
    q.SQL = "SELECT * FROM Main WHERE Title LIKE :t";
    struct Case {
        const char* name;
        const char* title;
        int rows;
        int cards;
        int only; // the card opened expanded with its details; 0 none
    };
    const Case cases[] = {
        {"nothing found", "%НИЧЕГО%", 0, 0, 0},
        {"one card", "%КОЛОС%", 1, 1, 101},
        // The one row found does not convert: no card, and nothing opens for it.
        {"one unreadable row", "Bad", 1, 0, 0},
        {"several", "%л%", 2, 2, 0},
    };
    int steps = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        q.SetParam("t", QString::fromUtf8(c.title));
        const TCardRows rows = OpenCards(q, t);
        EXPECT_EQ(rows.RowCount, c.rows);
        ASSERT_EQ(rows.Cards.size(), static_cast<size_t>(c.cards));
        EXPECT_EQ(rows.Cards, t.Base->Mains);
        // Every result is a history step, an empty one too.
        EXPECT_EQ(t.History->Position, steps++);
        if (c.only == 0) {
            EXPECT_EQ(rows.Only(), nullptr);
            for (const auto& m : rows.Cards)
                EXPECT_FALSE(m->Expanded);
            continue;
        }
        ASSERT_NE(rows.Only(), nullptr);
        EXPECT_EQ(rows.Only()->Id, c.only);
        EXPECT_TRUE(rows.Only()->Expanded);
        EXPECT_EQ(rows.Only()->TopicNames.size(), 2);
        ASSERT_EQ(rows.Only()->Addresses.size(), 1u);
        EXPECT_EQ(rows.Only()->Addresses[0]->Phones.size(), 2u);
    }
}

TEST_F(Loaders, UserRubricCardsAreUntrimmedAndCarryWhatTheirMarkersShow) {
    TTown& t = open("Alpha");
    t.History = std::make_unique<THistory>();
    plat::db::Query& q = DataModule1->qMainUser;
    q.SQL = "SELECT * FROM Main WHERE Id IN (101, 102) ORDER BY Id";
    const TCardRows rows = OpenUserRubricCards(q, t);
    ASSERT_EQ(t.Base->Mains.size(), 2u);
    EXPECT_EQ(rows.Cards, t.Base->Mains);
    const TMain& bakery = *t.Base->Mains[0];
    EXPECT_EQ(bakery.Header, "  kolos.gif ");
    EXPECT_EQ(bakery.Color, 1); // a card with an article
    EXPECT_TRUE(bakery.Logo.isNull());
    EXPECT_EQ(t.Base->Mains[1]->Memo, "ab");
    // What the map's markers are put from: the positions, the memo and the article.
    EXPECT_EQ(bakery.MapIds, (std::vector<int32_t>{12, 0, 34}));
    EXPECT_TRUE(!bakery.Memo.isEmpty() && !bakery.FileName.isEmpty());
    EXPECT_EQ(t.Base->Mains[1]->MapIds, std::vector<int32_t>{12});
    EXPECT_TRUE(t.Base->Mains[1]->FileName.isEmpty());
    EXPECT_FALSE(bakery.Expanded);
    // A further batch appends; a batch of one card opens it.
    q.SQL = "SELECT * FROM Main WHERE Id IN (103)";
    const TCardRows more = OpenUserRubricCards(q, t);
    ASSERT_EQ(more.Cards.size(), 1u);
    EXPECT_EQ(t.Base->Mains.size(), 3u);
    EXPECT_EQ(t.Base->Mains[2], more.Cards[0]);
    EXPECT_TRUE(t.Base->Mains[2]->Expanded);
    EXPECT_EQ(t.Base->Mains[2]->TopicNames, QStringList{QString::fromUtf8("Здоровье")});
    EXPECT_EQ(t.History->Position, 1); // a step per batch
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
    const TCardRows rows = OpenUserRubricCards(q, t);
    EXPECT_EQ(rows.RowCount, 2);
    EXPECT_EQ(titles(t), QStringList{QString::fromUtf8("Пекарня «Колос»")});
    ASSERT_EQ(rows.Cards.size(), 1u);
    EXPECT_EQ(rows.Cards[0]->MapIds.size(), 3u); // the good card's map ids 12, 0 and 34
    EXPECT_EQ(t.History->Position, 0);
    EXPECT_FALSE(t.History->LogoOnly);
    EXPECT_FALSE(form->sProgressBar1->isVisible());
}

TEST_F(Loaders, ListLoaders) {
    TTown& t = open("Alpha");
    FakeTownUi ui;
    DataModule1->TblTopics.Open();
    QStringList names;
    for (const auto& r : t.Base->Topics)
        names << r->Name;
    EXPECT_EQ(names, (QStringList{QString::fromUtf8("Здоровье"), QString::fromUtf8("Магазины"),
                                  QString::fromUtf8("Хлеб")}));
    DataModule1->TblStreetMap.Open();
    ASSERT_EQ(t.Base->Streets.size(), 2u);
    EXPECT_EQ(t.Base->Streets[0]->Name, QString::fromUtf8("Ленина"));

    // An empty table keeps the previous list (the set-up then leaves the box as it is).
    DataModule1->ADOConnection1.ExecSQL("DELETE FROM Topics");
    DataModule1->TblTopics.Open();
    EXPECT_EQ(t.Base->Topics.size(), 3u);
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
    DataModule1->TblUserTopic.Open();
    ASSERT_EQ(t.Base->UserTopics.size(), 2u);
    EXPECT_EQ(t.Base->UserTopics[0]->Name, "B"); // by id
    EXPECT_EQ(t.Base->UserTopics[1]->IconId, 100);
    DataModule1->TblMapBookmark.Open();
    ASSERT_EQ(t.Base->Bookmarks.size(), 1u);
    EXPECT_DOUBLE_EQ(t.Base->Bookmarks[0]->Scale, 2.5);
    EXPECT_DOUBLE_EQ(t.Base->Bookmarks[0]->YWind, 20);
    DataModule1->ADOUserConnection.ExecSQL("DELETE FROM mapbookmarks; DELETE FROM usertopics");
    DataModule1->TblMapBookmark.Open();
    DataModule1->TblUserTopic.Open();
    EXPECT_TRUE(t.Base->Bookmarks.empty());
    EXPECT_TRUE(t.Base->UserTopics.empty());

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
