/*
 * Checks what a town's database turns into on screen: stored phone numbers, a card's addresses
 * with their working hours and user comment, the history of result lists, the directory panel, and
 * help-file articles. Most tests build a town description with detailsTown(), pass it to the
 * fixture's open(), and run the loaders, which read through the shared DataModule1 and fill the
 * town's Base or a TMain. Several tests change the tables with SQL after open() and before
 * loading, so that order matters. The work times have to be loaded before a card's details,
 * because addresses link to the loaded entries. The article tests share the replaceable file
 * operations in TempFileOps, which their fixture resets after each test.
 */
#include "features/cards/article.h"
#include "features/cards/work_times.h"
#include "tests/support/article_report_recorder.h"
#include "tests/support/help_viewers.h"
#include "tests/features/search/search_fixture.h"
#include "towndata/card_details.h"
#include "towndata/temp_files.h"
#include "towndata/town_setup.h"
#include "mainwindow/options_dialog.h"
#include "townbuilder/help_file.h"

#include <QBuffer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTabBar>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

using townbuilder::Address;
using townbuilder::Card;
using townbuilder::Phone;

namespace {

// Times of day are kept as fractions of a day, so hours(9, 18) gives 0.375 and 0.75. Lunch is only
// switched on here; its times stay at the WorkDay defaults, which the work-times test expects to
// start at 13:00.
townbuilder::WorkDay hours(double start, double end, bool lunch = false) {
    townbuilder::WorkDay d;
    d.Start = start / 24;
    d.End = end / 24;
    d.LunchActive = lunch;
    return d;
}

// Cards 1..7 titled "Карточка n"; card 3 has two addresses stored against their
// order and phones of several kinds; schedules 1 (weekdays with lunch), 2 (past
// midnight) and 3 (round the clock).
townbuilder::InfoDb detailsTown() {
    townbuilder::InfoDb db;
    // Ids start at 1 and indexes at 0, so card 3 is db.Cards[2], and the article tests reach cards
    // 2 and 4 as Cards[1] and Cards[3].
    for (int id = 1; id <= 7; ++id) {
        Card c;
        c.Id = id;
        c.Title = QString::fromUtf8("Карточка %1").arg(id);
        c.Rubrics = {QString::fromUtf8("Рубрика")};
        db.Cards.push_back(c);
    }
    // The first address uses schedule 2 and the second schedule 1, so a loader that paired
    // addresses with schedules by position would be caught. The spaces around two of the phones
    // are deliberate: the loaded numbers have to come out trimmed.
    db.Cards[2].Addresses = {
        Address{.Street = QString::fromUtf8("Мира"), .Number = "1", .WorkTimeId = 2},
        Address{.Street = QString::fromUtf8("Ленина"),
                .Number = "5",
                .WorkTimeId = 1,
                .Phones = {Phone{.Phone = " 123456 "}, Phone{.Phone = "89001234567", .Kind = QString::fromUtf8("м")},
                           Phone{.Phone = " x@y.ru ", .Kind = "@", .Comment = QString::fromUtf8("почта")}}},
    };
    townbuilder::WorkTime weekdays;
    weekdays.Id = 1;
    for (int d = 0; d < 7; ++d) weekdays.Days[size_t(d)] = hours(9, 18, true);
    // The day off keeps its hours and lunch; only the Active flag tells it from the other days.
    weekdays.Days[6].Active = false;
    townbuilder::WorkTime night;
    night.Id = 2;
    // The end, 4/24, is smaller than the start, 20/24, which is how a shift that runs past
    // midnight is stored.
    for (auto& d : night.Days) d = hours(20, 4);
    townbuilder::WorkTime always;
    always.Id = 3;
    always.AllTime = true;
    db.WorkTimes = {weekdays, night, always};
    return db;
}

} // namespace

TEST(PhoneNumbers, StoredForm) {
    struct Case {
        const char* kind;
        const char* phone;
        const char* stored;
    };
    // The kinds т, ф, м and i are trimmed, grouped by length and given two trailing spaces; the
    // other kinds are only trimmed. Five to seven characters are split from the right in pairs,
    // ten stay whole, and eleven take the 8-900 form after 89 or 88 and the bracketed form
    // otherwise. Grouping goes by position: "22-33-4" has seven characters, so it is cut into
    // "22-", "33" and "-4" and joined as "22--33--4".
    const Case cases[] = {
        {"т", "12345", "1-23-45  "},
        {"ф", "123456", "12-34-56  "},
        {"м", "1234567", "123-45-67  "},
        {"i", "1234567890", "1234567890  "},
        {"т", "89001234567", "8-900-123-45-67  "},
        {"ф", "88001234567", "8-800-123-45-67  "},
        {"м", "84951234567", "8(4951)23-45-67  "},
        {"i", "74951234567", "7(4951)23-45-67  "},
        {"т", "  22-33-4  ", "22--33--4  "}, // positions, whatever the characters
        {"т", "1234", "1234  "},
        {"ф", "", "  "},
        {"т", "абвгде", "аб-вг-де  "}, // one position per Cyrillic letter
        {"s", "  1234567 ", "1234567"},
        {"@", " a@b.ru ", "a@b.ru"},
        {"w", "123456", "123456"},
        {"Т", "123456", "123456"}, // kinds are compared exactly
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatPhoneNumber(QString::fromUtf8(c.kind), QString::fromUtf8(c.phone)), QString::fromUtf8(c.stored))
            << c.kind << " " << c.phone;
}

// Follows the schedules from the town's table into Base, then through a card's addresses to the
// open or closed status.
TEST_F(SearchFixture, WorkTimesLoadFromTheTownAndResolveForAddresses) {
    TTown& t = open("Town", detailsTown());
    // Has to come before LoadCardDetails, which links each address to an entry of this list.
    LoadWorkTimes(t);
    const auto& times = t.Base->WorkTimes;
    ASSERT_EQ(times.size(), 3u);
    EXPECT_EQ(times[0]->Id, 1);
    EXPECT_TRUE(times[0]->Days[0].Work.Active);
    EXPECT_FALSE(times[0]->Days[6].Work.Active);
    EXPECT_TRUE(times[0]->Days[2].Lunch.Active);
    EXPECT_DOUBLE_EQ(times[0]->Days[2].Work.End, 18.0 / 24);
    // The lunch start was never set in detailsTown(); 13:00 comes from the builder's default.
    EXPECT_DOUBLE_EQ(times[0]->Days[2].Lunch.Start, 13.0 / 24);
    EXPECT_DOUBLE_EQ(times[1]->Days[4].Work.Start, 20.0 / 24);
    EXPECT_TRUE(times[2]->AllTime);

    TMain card;
    card.Id = 3;
    LoadCardDetails(t, card);
    ASSERT_EQ(card.Addresses.size(), 2u);
    // Compares pointers: the address shares the entry of the town's list and holds no copy of its
    // own.
    EXPECT_EQ(card.Addresses[0]->WorkTime, times[1]);
    EXPECT_EQ(card.Addresses[1]->WorkTime, times[0]);
    QString status;
    // The result depends on the test clock: 10:00 lies within 9 to 18 and before the lunch at 13,
    // on a day that is active.
    WorkTimeNow(*card.Addresses[1], plat::Now(), status); // Wednesday 10:00
    EXPECT_EQ(status, QString::fromUtf8("открыто"));

    // The phones as stored: regrouped by kind, the comment kept.
    const auto& phones = card.Addresses[1]->Phones;
    ASSERT_EQ(phones.size(), 3u);
    EXPECT_EQ(phones[0].Number, "12-34-56  ");
    EXPECT_EQ(phones[1].Number, "8-900-123-45-67  ");
    EXPECT_EQ(phones[2].Number, "x@y.ru");
    EXPECT_EQ(phones[2].Comment, QString::fromUtf8("почта"));

    // Loading again starts from an empty list.
    LoadWorkTimes(t);
    // Three and not six: the second load replaces the entries instead of adding to them.
    EXPECT_EQ(t.Base->WorkTimes.size(), 3u);
}

// A card's addresses, and each address's phones, come in their stored order
// (Range), whatever order their ids give.
TEST_F(SearchFixture, AddressesAndPhonesComeInTheirRangeOrder) {
    TTown& t = open("Town", detailsTown());
    plat::db::Connection& c = DataModule1->ADOConnection1;
    // Subtracting from a constant reverses the order while the ids stay as they were: ranges 1, 2
    // become 2, 1, and the phones' 1, 2, 3 become 3, 2, 1. A loader sorting by id would still give
    // Мира first and fail.
    c.ExecSQL("UPDATE Adr SET Range = 3 - Range WHERE Id_Main = 3");
    c.ExecSQL("UPDATE Phones SET Range = 4 - Range WHERE Id_Adr IN (SELECT Id FROM Adr WHERE Id_Main = 3)");
    TMain card;
    card.Id = 3;
    LoadCardDetails(t, card);
    ASSERT_EQ(card.Addresses.size(), 2u);
    EXPECT_EQ(card.Addresses[0]->Street, QString::fromUtf8("Ленина"));
    EXPECT_EQ(card.Addresses[1]->Street, QString::fromUtf8("Мира"));
    const auto& phones = card.Addresses[0]->Phones;
    ASSERT_EQ(phones.size(), 3u);
    EXPECT_EQ(phones[0].Number, "x@y.ru");
    EXPECT_EQ(phones[1].Number, "8-900-123-45-67  ");
    EXPECT_EQ(phones[2].Number, "12-34-56  ");
}

// A town whose schedule table is missing or lacks a column still has to open its cards: no
// message, an empty list, and addresses without a schedule.
TEST_F(SearchFixture, WorkTimesFailSilently) {
    struct Case {
        const char* name;
        const char* sql;
    };
    const Case cases[] = {
        {"no table", "DROP TABLE worktime"},
        {"a column missing", "ALTER TABLE worktime DROP COLUMN vsobedend"},
    };
    for (const Case& c : cases) {
        // Each case damages its own town, named after the case with the spaces replaced, for
        // example "no_table", so the second starts from an intact table.
        TTown& t = open(QString::fromLatin1(c.name).replace(u' ', u'_'), detailsTown());
        DataModule1->ADOConnection1.ExecSQL(QString::fromLatin1(c.sql));
        // A leftover entry shows that the list is emptied even when the query fails; otherwise
        // addresses could be linked to the schedules of another town.
        t.Base->WorkTimes.push_back(std::make_shared<TWorkTime>()); // from an earlier town
        // Drops whatever opening the town may have reported, so that the check below sees only the
        // messages of LoadWorkTimes.
        messages.shown.clear();
        LoadWorkTimes(t);
        EXPECT_TRUE(t.Base->WorkTimes.empty()) << c.name;
        EXPECT_TRUE(messages.shown.empty()) << c.name;
        TMain card;
        card.Id = 3;
        LoadCardDetails(t, card);
        ASSERT_EQ(card.Addresses.size(), 2u) << c.name;
        EXPECT_EQ(card.Addresses[1]->WorkTime, nullptr) << c.name;
    }
}

TEST_F(SearchFixture, UserCommentComesFromTheUserDatabase) {
    TTown& t = open("Town", detailsTown());
    // The user database has to exist in the town's folder before it is connected, and be connected
    // before the rows are inserted.
    TDataModule1::CreateUserDb(t.Folder);
    TDataModule1::ConnectTownDb(DataModule1->ADOUserConnection, t, "user.db");
    // The row of card 2 is there to show that the comment is looked up by id_main and not taken
    // from the first row.
    DataModule1->ADOUserConnection.ExecSQL(
        "INSERT INTO additional (id_main, comment) VALUES (2, 'не та'), (3, 'Звонить после обеда')");
    struct Case {
        int id;
        bool hasComment;
        const char* expected;
    };
    const Case cases[] = {
        {3, true, "Звонить после обеда"},
        {3, false, ""}, // the flag of the card decides, not the table
        {4, true, ""},  // flagged but without a row
    };
    for (const Case& c : cases) {
        TMain card;
        card.Id = c.id;
        card.HasUserComment = c.hasComment;
        LoadCardDetails(t, card);
        EXPECT_EQ(card.UserComment, QString::fromUtf8(c.expected)) << c.id << c.hasComment;
    }
    // Without a user database the card still loads.
    DataModule1->TblAdditional.Close();
    DataModule1->ADOUserConnection.Close();
    TMain card;
    card.Id = 3;
    // The flag still asks for a comment while the user database is closed; the answer is an empty
    // comment, and both addresses load all the same.
    card.HasUserComment = true;
    LoadCardDetails(t, card);
    EXPECT_TRUE(card.UserComment.isEmpty());
    EXPECT_EQ(card.Addresses.size(), 2u);
}

// The history holds ten snapshots in slots 0 to 9. Position is the slot being shown and Top the
// last one filled; Back and Forward copy a slot into base and return false at either end, leaving
// base as it was.
TEST(History, TenSnapshotsAndTheirPosition) {
    TBase base;
    THistory h;
    // Stands for one search: it puts a single card and a header into base, then pushes base as the
    // new snapshot.
    const auto result = [&](int n) {
        auto m = std::make_shared<TMain>();
        m->Id = n;
        base.Mains = {m};
        base.Header = QString::number(n);
        h.Push(base);
    };
    // Puts the state on one line as header@Position/Top, so "3@1/9" means that result 3 is shown
    // from slot 1 and slot 9 is the last one filled.
    const auto shown = [&] { return base.Header + "@" + QString::number(h.Position) + "/" + QString::number(h.Top); };

    EXPECT_FALSE(h.Back(base));
    EXPECT_FALSE(h.Forward(base));
    // Eleven results for ten slots: the first is pushed out, result 2 moves to slot 0 and result
    // 11 ends in slot 9.
    for (int n = 1; n <= 11; ++n) result(n);
    EXPECT_EQ(shown(), "11@9/9");
    EXPECT_EQ(h.Slots[0]->Header, "2") << "the oldest is dropped";
    EXPECT_FALSE(h.Forward(base)) << "at the top";
    EXPECT_EQ(shown(), "11@9/9");
    for (int k = 0; k < 9; ++k) EXPECT_TRUE(h.Back(base));
    EXPECT_EQ(shown(), "2@0/9");
    EXPECT_FALSE(h.Back(base)) << "at 0";
    EXPECT_TRUE(h.Forward(base));
    EXPECT_EQ(shown(), "3@1/9");

    // A new result after going back drops the forward snapshots.
    result(12);
    // Result 3 was showing from slot 1, so 12 goes into slot 2 and becomes the top; the old slots
    // 3 to 9 can no longer be reached.
    EXPECT_EQ(shown(), "12@2/2");
    EXPECT_EQ(h.Slots[3], nullptr);
    EXPECT_FALSE(h.Forward(base));
    EXPECT_TRUE(h.Back(base));
    EXPECT_EQ(shown(), "3@1/2");

    // Snapshots share the cards: what a card learnt shows again.
    base.Mains[0]->Expanded = true;
    // Going forward replaces base.Mains with the cards of result 12, so the flag seen after Back
    // can only come from the card object that slot 1 shares.
    h.Forward(base);
    h.Back(base);
    EXPECT_TRUE(base.Mains[0]->Expanded);

    h.LogoOnly = true;
    result(13);
    EXPECT_EQ(h.Top, 2);
    EXPECT_EQ(h.Slots[1]->Header, "3");
}

TEST_F(SearchFixture, CardsOfAMarker) {
    TTown& t = open("Town", detailsTown());
    installSetUp();
    // Builds 1500 ids that no card has, 1000 to 2499, with the one real id last: a long list must
    // neither fail nor be cut short.
    QString many;
    for (int id = 1000; id < 2500; ++id) many += QString::number(id) + u';';
    many += "5;";
    struct Case {
        QString ids;
        QStringList titles;
    };
    // An id counts only when a ";" closes it and the piece is a number, with spaces allowed around
    // it. Other pieces are dropped without stopping the rest, a repeated id gives one card, and
    // the cards come in the same order whether the list says "5;7;" or "7; 5 ;5;".
    const Case cases[] = {
        {"5;7;", {"Карточка 5", "Карточка 7"}},
        {"", {}},
        {"5;7", {"Карточка 5"}}, // text after the last ";" is no id
        {"5;x;7;", {"Карточка 5", "Карточка 7"}},
        {"7; 5 ;5;", {"Карточка 5", "Карточка 7"}},
        {"5) OR (1=1;", {}},
        {many, {"Карточка 5"}},
    };
    for (const Case& c : cases) {
        const TCardRows rows = QueryCardsByIds(t, c.ids);
        // The rows returned and the town's current list have to hold the same cards, since the
        // window draws from Base.
        EXPECT_EQ(rows.Cards, t.Base->Mains);
        EXPECT_EQ(titles(t), c.titles) << c.ids.left(40).toStdString();
        EXPECT_EQ(t.Base->Header, QString::fromUtf8("Выборка по карте (%1)").arg(c.titles.size()));
        // The x of "5;x;7;" must not reach the query text. The check looks at the whole statement,
        // so the query's own wording cannot contain that letter either.
        EXPECT_FALSE(DataModule1->QMain.SQL.contains(u'x'));
    }
    // Each result went into the history; Back shows the one before.
    EXPECT_EQ(t.History->Top, 6);
    // Seven cases made seven snapshots, empty results included, so the top is slot 6. One step
    // back shows the empty result of the sixth case, one step forward card 5 from the long list.
    form->sBHistoryBack->click();
    EXPECT_EQ(titles(t), QStringList{});
    form->sBHistoryNext->click();
    EXPECT_EQ(titles(t), QStringList{QString::fromUtf8("Карточка 5")});

    QueryCardById(t, 6);
    EXPECT_EQ(titles(t), QStringList{QString::fromUtf8("Карточка 6")});
    EXPECT_TRUE(t.Base->Mains[0]->Expanded) << "one result opens by itself";
}

// sSpeedButton6 collapses the panel and sSpeedButton5 restores it, and only one of the two is
// shown at a time. The panel's "Tag" property keeps the state: 1 collapsed, 0 open.
TEST_F(SearchFixture, DirectoryPanelHidesAndComesBackWithTheCardList) {
    TTown& t = open("Town", detailsTown());
    // The window's own panel: the fixture's stand-in list is not part of it.
    QWidget* panel = form->sBannerPanel;
    // The tool page is remembered in the town's options; page 1 is sTabSheet2, which has to be
    // current again once the panel returns.
    t.Options->ToolPage = 1;
    form->sToolPanel->show();
    form->ToolButton->setChecked(true);
    const QList<QToolButton*> cardButtons = {form->sBHistoryBack, form->sBHistoryNext, form->SpeedButton1,
                                             form->SpeedButton2};
    EXPECT_TRUE(form->sSpeedButton5->isHidden());

    form->sSpeedButton6->click();
    // Collapsing shrinks the panel to 135 pixels instead of hiding it.
    EXPECT_EQ(panel->height(), 135);
    EXPECT_EQ(panel->property("Tag").toInt(), 1);
    EXPECT_TRUE(form->sSpeedButton6->isHidden());
    EXPECT_FALSE(form->sSpeedButton5->isHidden());
    EXPECT_FALSE(form->sToolPanel->isVisible());
    EXPECT_FALSE(form->ToolButton->isChecked());
    for (QToolButton* b : cardButtons) EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();

    // A new card list brings the panel back with the tool page of the town.
    QueryCardsByIds(t, "1;");
    form->ShowCardList(1);
    EXPECT_EQ(panel->property("Tag").toInt(), 0);
    EXPECT_FALSE(form->sSpeedButton6->isHidden());
    EXPECT_TRUE(form->sSpeedButton5->isHidden());
    EXPECT_TRUE(form->sToolPanel->isVisible());
    EXPECT_EQ(form->sPageControl1->currentWidget(), form->sTabSheet2);
    EXPECT_TRUE(form->ToolButton->isChecked());
    for (QToolButton* b : cardButtons) EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    // The height limit has to be lifted as well, or the panel would stay at its collapsed size
    // although its state says open.
    EXPECT_GT(panel->maximumHeight(), 135);
}

// Hidden, the panel leaves its column to the map and sits at the map's top corner;
// shown again, it takes its column back, on either side.
TEST_F(SearchFixture, HiddenDirectoryPanelGivesItsColumnToTheMap) {
    TTown& t = open("Town", detailsTown());
    form->resize(1000, 700);
    QWidget* central = form->centralWidget();
    auto* mapSide = central->findChild<QWidget*>("pnlMap");
    ASSERT_NE(mapSide, nullptr);
    // Position 0 puts the panel on the left and 1 on the right, as the edge checks below show.
    for (int side : {0, 1}) {
        SCOPED_TRACE(side);
        t.Options->SprPosition = side;
        TForm1::changeSprPosition(side);
        // The new layout is applied while events are processed; measuring before that would give
        // the old widths.
        QCoreApplication::processEvents();
        // Kept as the reference: after hiding and showing, the map has to return to exactly this
        // width.
        const int narrow = mapSide->width();
        EXPECT_LE(narrow, central->width() - form->sBannerPanel->width());

        QTest::mouseClick(form->sSpeedButton6, Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(mapSide->width(), central->width());
        const QRect banner = form->sBannerPanel->geometry();
        EXPECT_EQ(banner.height(), 135);
        // Under the town tabs, not half-way down the window.
        const int tabsBottom = form->spcTowns->tabBar()->mapTo(central, QPoint(0, form->spcTowns->tabBar()->height())).y();
        EXPECT_GE(banner.top(), tabsBottom);
        EXPECT_LT(banner.top(), central->height() / 8);
        if (side == 0)
            EXPECT_LT(banner.left(), 20);
        else
            EXPECT_GT(banner.right(), central->width() - 20);
        EXPECT_TRUE(form->sBannerPanel->isVisible());

        QTest::mouseClick(form->sSpeedButton5, Qt::LeftButton);
        QCoreApplication::processEvents();
        EXPECT_EQ(mapSide->width(), narrow);
        EXPECT_GT(form->sBannerPanel->height(), 135);
    }
}

// "Показать" reopens the page of the module that was open, with its button pressed.
TEST_F(SearchFixture, ShowingThePanelReopensTheModulesOwnPage) {
    TTown& t = open("Town", detailsTown());
    // The realty hook does nothing here, as the test only looks at which page NedvBtn opens.
    ui->on.ConnectRealty = [](TTown&) {};
    const struct {
        QToolButton* button;
        QWidget* page;
    } modules[] = {{form->ToolButton, form->sTabSheet2},
                   {form->TopicButton, form->sTabSheet1},
                   {form->BookmarkBtn, form->Bookmarks},
                   {form->NedvBtn, form->sTabSheet3}};
    for (const auto& m : modules) {
        SCOPED_TRACE(m.button->objectName().toStdString());
        // Each round begins with the tool panel closed, whatever the round before left open.
        form->sToolPanel->hide();
        QTest::mouseClick(m.button, Qt::LeftButton);
        ASSERT_EQ(form->sPageControl1->currentWidget(), m.page);
        QTest::mouseClick(form->sSpeedButton6, Qt::LeftButton);
        QTest::mouseClick(form->sSpeedButton5, Qt::LeftButton);
        EXPECT_TRUE(form->sToolPanel->isVisible());
        EXPECT_EQ(form->sPageControl1->currentWidget(), m.page);
        EXPECT_TRUE(m.button->isChecked());
    }
    // A page picked on its tab counts the same way.
    auto* tabs = form->sPageControl1->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    // Clicks the tab itself instead of BookmarkBtn. The page has to be written to ToolPage on this
    // path too, as 3 for the bookmarks, or restoring the panel would bring back the page of the
    // last button.
    QTest::mouseClick(tabs, Qt::LeftButton, {},
                      tabs->tabRect(form->sPageControl1->indexOf(form->Bookmarks)).center());
    ASSERT_EQ(form->sPageControl1->currentWidget(), form->Bookmarks);
    EXPECT_EQ(t.Options->ToolPage, 3);
    QTest::mouseClick(form->sSpeedButton6, Qt::LeftButton);
    QTest::mouseClick(form->sSpeedButton5, Qt::LeftButton);
    EXPECT_EQ(form->sPageControl1->currentWidget(), form->Bookmarks);
    EXPECT_TRUE(form->BookmarkBtn->isChecked());
}

// The transport and real-estate results disable the history and expand buttons;
// the card list's tab brings them back.
TEST_F(SearchFixture, CardListTabEnablesTheHistoryAndExpandButtons) {
    open("Town", detailsTown());
    const QList<QToolButton*> cardButtons = {form->sBHistoryBack, form->sBHistoryNext, form->SpeedButton1,
                                             form->SpeedButton2};
    EXPECT_EQ(form->sBHistoryBack->toolTip(), QString::fromUtf8("История: назад"));
    EXPECT_EQ(form->sBHistoryNext->toolTip(), QString::fromUtf8("История: вперед"));
    QTabWidget* tabs = form->spcNavigate;
    // No transport or real-estate search runs here, so the test makes each result tab visible by
    // hand before switching to it.
    for (QWidget* other : {form->stsTransp, form->stsNedv}) {
        SCOPED_TRACE(other->objectName().toStdString());
        tabs->setTabVisible(tabs->indexOf(other), true);
        tabs->setCurrentWidget(other);
        for (QToolButton* b : cardButtons) EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
        tabs->setCurrentWidget(form->stsSprav);
        for (QToolButton* b : cardButtons) EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    }
}

namespace {

// Compiles a two-page help file in memory. The given text opens the start page, so tests can check
// how the shown text begins; the picture and the link after it let them check that resources and
// other pages of the book are found.
QByteArray articleFile(const QString& text) {
    townbuilder::HelpFileSpec book;
    book.Title = "Article";
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QByteArray png;
    // The buffer writes straight into png, so the picture has to be saved before png is handed to
    // the book.
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    picture.save(&b, "PNG");
    book.Pages = {{"index.html", "Start", text + "<img src=\"logo.png\"> <a href=\"more.html\">more</a>"},
                  {"more.html", "More", "<p>Second page</p>"}};
    book.Pictures = {{"logo.png", png}};
    return townbuilder::compileHelpFile(book);
}

// Adds what the article tests share: a site to report to, a town with articles, and a recorder
// that takes the reports in place of a real sender.
class ArticleFixture : public SearchFixture {
protected:
    void SetUp() override {
        SearchFixture::SetUp();
        setEditionSites("http://edition.example");
    }
    void TearDown() override {
        // Viewers are closed while the base fixture is still in place. TempFileOps is global, and
        // a test may have put in a lambda that refers to its own local variables; left there, it
        // would be called after they are gone.
        testsupport::closeHelpViewers();
        TempFileOps = TTempFileOps{};
        SearchFixture::TearDown();
    }
    // Card 2 gets a real article. Card 4 gets a file name but no content, which is the case of an
    // article that is announced but missing.
    townbuilder::InfoDb articleTown(const QString& text) {
        townbuilder::InfoDb db = detailsTown();
        db.Cards[1].File = "a.chm";
        db.Cards[1].FileB = articleFile(text);
        db.Cards[3].File = "empty.chm";
        return db;
    }
    // Only the id and the file name are filled in; the article's bytes are read from the town's
    // Main table by that id.
    static TMain card(int id, const char* file) {
        TMain m;
        m.Id = id;
        m.FileName = file;
        return m;
    }
    // Opens the card's article, its view reported to reports.
    void showArticle(TTown& t, TMain& m) { ShowArticle(t, m, reporter); }
    testsupport::ArticleReportRecorder reporter;
    std::vector<testsupport::ArticleReportRecorder::Report>& reports = reporter.reports;
};

} // namespace

TEST_F(ArticleFixture, ArticleOpensInTheViewerAndIsReported) {
    TTown& t = open("Town", articleTown("First page"));
    // The report carries the town's edition month as the first day of that month, here 1 July
    // 2009.
    t.Year = 2009;
    t.Month = 7;
    TMain a = card(2, "a.chm");
    showArticle(t, a);
    auto viewers = testsupport::openHelpViewers();
    ASSERT_EQ(viewers.size(), 1u);
    plat::HelpViewer& v = *viewers[0];
    EXPECT_TRUE(v.Browser->toPlainText().contains("First page"));
    EXPECT_TRUE(v.Browser->document()->resource(QTextDocument::ImageResource, QUrl("logo.png")).isValid());
    v.followLink(QUrl("more.html"));
    EXPECT_EQ(v.Browser->toPlainText().trimmed(), "Second page");
    // The name on disk is built from the card's id, not from "a.chm". The path is also noted in
    // TempFiles, the list of files to delete later.
    const QString path = TownTempFile(t, "tmp2.chm");
    EXPECT_EQ(t.Base->TempFiles, QStringList{path});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].site, "http://edition.example");
    EXPECT_EQ(reports[0].key, "testograd");
    EXPECT_EQ(reports[0].month, plat::EncodeDate(2009, 7, 1));
    EXPECT_EQ(reports[0].id, 2);
    testsupport::closeHelpViewers();

    // The next opening writes the article afresh, over a link planted at its name too.
    QTemporaryDir outside;
    const QString victim = outside.filePath("victim");
    // Creates an empty file, so any byte written through the link would show in its size.
    QFile(victim).open(QIODevice::WriteOnly);
    // QFile::link does not overwrite, so the file of the first opening has to go before the link
    // can take its name.
    QFile::remove(path);
    ASSERT_TRUE(QFile::link(victim, path));
    DataModule1->ADOConnection1.ExecSQL("UPDATE Main SET fileB = :b WHERE Id = 2",
                                        {{":b", articleFile("Changed page")}});
    showArticle(t, a);
    EXPECT_TRUE(testsupport::shownHelpText().startsWith("Changed page"));
    // The link itself was replaced by a regular file, and its target still has 0 bytes. The path
    // stays in TempFiles once although the article was opened twice.
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(QFileInfo(victim).size(), 0);
    EXPECT_EQ(t.Base->TempFiles, QStringList{path});
    testsupport::closeHelpViewers();

    // A file still open in a viewer is opened as it is, and reported again.
    QStringList removals;
    // Returning false acts out a file that cannot be deleted. Opening then shows the copy already
    // on disk, so "Changed page" appears although the database holds "Third page".
    TempFileOps.Remove = [&](const QString& p) {
        removals << p;
        return false;
    };
    DataModule1->ADOConnection1.ExecSQL("UPDATE Main SET fileB = :b WHERE Id = 2",
                                        {{":b", articleFile("Third page")}});
    showArticle(t, a);
    EXPECT_EQ(removals, QStringList{path});
    EXPECT_TRUE(testsupport::shownHelpText().startsWith("Changed page"));
    // One report for each of the three openings; reusing the old file does not suppress it.
    EXPECT_EQ(reports.size(), 3u);
    EXPECT_TRUE(messages.shown.empty());

    // The window's closing deletes through the same seam.
    TempFileOps = TTempFileOps{};
    // The default operations have to be back by now: the lambda above deletes nothing, and the
    // file would survive FormClose.
    t.Loaded = true;
    form->FormClose();
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(ArticleFixture, MissingArticlesAndReports) {
    TTown& t = open("Town", articleTown("x"));
    t.Year = 2009;
    t.Month = 7;
    struct Case {
        int id;
        const char* file;
        const char* message; // "" none
        size_t reports;
    };
    // The report depends on the card naming an article, not on the article being found. Only an
    // empty BLOB is told to the user; a missing row stays silent, and a card without a file name
    // does nothing at all.
    const Case cases[] = {
        {4, "empty.chm", "Не найдена статья. Сообщите разработчикам.", 1}, // empty BLOB
        {99, "gone.chm", "", 1},                                         // no row
        {2, "", "", 0},                                                  // no article name
    };
    for (const Case& c : cases) {
        messages.shown.clear();
        reports.clear();
        TMain m = card(c.id, c.file);
        showArticle(t, m);
        EXPECT_EQ(messages.texts(), c.message[0] ? QStringList{QString::fromUtf8(c.message)} : QStringList{}) << c.id;
        EXPECT_EQ(reports.size(), c.reports) << c.id;
        EXPECT_TRUE(testsupport::openHelpViewers().empty()) << c.id;
        EXPECT_TRUE(t.Base->TempFiles.isEmpty()) << c.id;
    }
    // Without the edition's site nothing is sent.
    setEditionSites("");
    TMain a = card(2, "a.chm");
    showArticle(t, a);
    // The last case left the reports empty, so a report found here could only come from this
    // opening. The article itself still opens without a site.
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(testsupport::openHelpViewers().size(), 1u);
}

// Both towns have a card 2 and so the same file name; the folder derived from TownKey keeps the
// two articles apart.
TEST_F(ArticleFixture, TwoTownsWithTheSameCardIdGetTwoFiles) {
    QStringList paths, texts;
    for (const char* name : {"Alpha", "Beta"}) {
        TTown& t = open(name, articleTown(QString::fromLatin1("Article of ") + name));
        t.Options->TownKey = name;
        TMain a = card(2, "a.chm");
        showArticle(t, a);
        // In the plain text the picture appears as the object replacement character, so cutting
        // there leaves just the given text, such as "Article of Alpha".
        texts << testsupport::shownHelpText().section(QChar::ObjectReplacementCharacter, 0, 0);
        testsupport::closeHelpViewers();
        paths << t.Base->TempFiles;
    }
    ASSERT_EQ(paths.size(), 2);
    EXPECT_NE(paths[0], paths[1]);
    EXPECT_EQ(texts, (QStringList{"Article of Alpha", "Article of Beta"}));
    // Opening the second town's article must not have removed or replaced the first one's file.
    for (const QString& p : paths) EXPECT_TRUE(QFileInfo::exists(p));
    // A key that is no folder name still gives a folder of its own.
    TTown& t = townNamed("Beta");
    // Each of these keys would otherwise lead out of the temp folder, nest deeper or name no
    // folder. The check wants the file's folder to lie exactly one level below
    // privateTempFolder().
    for (const char* key : {"../..", "a/b", ".", ""}) {
        t.Options->TownKey = key;
        const QString p = TownTempFile(t, "tmp2.chm");
        ASSERT_FALSE(p.isEmpty()) << key;
        EXPECT_EQ(QFileInfo(QFileInfo(p).absolutePath()).absolutePath(), plat::privateTempFolder()) << key;
    }
    // A file name that contains a path is refused with an empty result, unlike a bad key, which
    // still gets a folder.
    EXPECT_TRUE(TownTempFile(t, "../x").isEmpty());
}
