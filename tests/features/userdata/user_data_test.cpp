// The rubric page's matching and queries, comments, user rubrics and bookmarks
// over a town's info.db and user.db.
#include "features/userdata/user_data.h"

#include "features/userdata/user_data_feature.h"

#include "features/cards/rv_styles.h"
#include "map/cartorix.h"
#include "tests/features/search/search_fixture.h"
#include "tests/support/file_bytes.h"
#include "tests/support/recorders.h"
#include "tests/support/user_data_asker.h"
#include "townbuilder/map_stream.h"
#include "townbuilder/town_db.h"
#include "towndata/data_module.h"
#include "towndata/globals.h"
#include "towndata/user_db.h"

#include <QComboBox>
#include <QPainter>
#include <QListWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using townbuilder::Card;

// Capitals А to Я and A to Z are folded, and everything else passes through unchanged. Ё and Ä are
// the cases to remember, since a general Unicode lower-casing would change both.
TEST(UserData, LowerCaseCp1251FoldsOnlyLatinAndCyrillicCapitals) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"ABC", "abc"}, {"АБВЯ", "абвя"}, {"Ё", "Ё"}, {"ё", "ё"}, {"0123 -.", "0123 -."}, {"Ä", "Ä"},
                 {"Ул. Мира 5", "ул. мира 5"}};
    for (const auto& c : cases)
        EXPECT_EQ(LowerCaseCp1251(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// Names and filter go through the same folding, so a capital Ё matches a capital Ё whatever the
// case of the other letters: "ЁЛКИ оптом" becomes "Ёлки оптом" and contains "Ёлк".
TEST(UserData, RubricFilterFoldsBothSidesAlike) {
    TBase base;
    for (const char* name : {"Ёлки", "Аптеки", "ЁЛКИ оптом", "Хлеб"}) {
        auto t = std::make_shared<TTopic>();
        t->Name = QString::fromUtf8(name);
        base.Topics.push_back(t);
    }
    EXPECT_EQ(RubricTabEntries(base, QString::fromUtf8("Ёлк")),
              (QStringList{QString::fromUtf8("Ёлки"), QString::fromUtf8("ЁЛКИ оптом")}));
    // A match may start inside the name: "ЛКИ" becomes "лки", which both names contain after their
    // first letter.
    EXPECT_EQ(RubricTabEntries(base, QString::fromUtf8("ЛКИ")),
              (QStringList{QString::fromUtf8("Ёлки"), QString::fromUtf8("ЁЛКИ оптом")}));
    EXPECT_EQ(RubricTabEntries(base, QString::fromUtf8("тек")), QStringList{QString::fromUtf8("Аптеки")});
    // An empty filter lists all four rubrics, unlike the street filter, which keeps its previous
    // result.
    EXPECT_EQ(RubricTabEntries(base, QString()).size(), 4);
    // The small ё equals neither of the capital ones, and a filter without matches gives one
    // message row instead of an empty list.
    EXPECT_EQ(RubricTabEntries(base, QString::fromUtf8("ёлк")),
              QStringList{QString::fromUtf8("\"ёлк\" нигде не встречается..")});
}

namespace {

// Odd card ids go to "Нечётные", even ones to "Чётные", and "Пустая" exists without any card. With
// two or more cards the town thus has three rubrics.
townbuilder::InfoDb rubricTown(int cards) {
    townbuilder::InfoDb db;
    for (int i = 1; i <= cards; ++i) {
        Card c;
        c.Id = i;
        // Titles descend with the id so that a per-batch order differs from the whole order.
        c.Title = QString("Фирма %1").arg(10000 - i);
        c.Rubrics = {i % 2 ? QString::fromUtf8("Нечётные") : QString::fromUtf8("Чётные")};
        db.Cards.push_back(c);
    }
    db.ExtraRubrics = {QString::fromUtf8("Пустая")};
    return db;
}

// Adds a user.db to the search fixture's town. The helpers that read it go through SQL and not
// through the objects in memory, so a test can tell what was stored from what is merely shown.
class UserDataTest : public SearchFixture {
protected:
    // The user.db has to be written before the connection is made to it, and the topics have to be
    // read again before the rubric list is filled from them.
    TTown& openWith(int cards, const townbuilder::UserDb& user) {
        TTown& t = open("Город", rubricTown(cards));
        townbuilder::writeUserDb(folder("Город") + "/user.db", user);
        TDataModule1::ConnectTownDb(DataModule1->ADOUserConnection, t, "user.db");
        DataModule1->TblTopics.Close();
        DataModule1->TblTopics.Open();
        rubrics().FillRubricList(t); // as the set-up shows what it read
        return t;
    }
    // value() throws when the town has no such rubric, so a misspelt name stops the test and does
    // not pass on a wrong id.
    int32_t rubricId(TTown& t, const char* name) { return RubricIdByName(*t.Base, QString::fromUtf8(name)).value(); }
    QString storedComment(int32_t id) {
        plat::db::Query q(&DataModule1->ADOUserConnection);
        q.SQL = "SELECT comment FROM additional WHERE id_main = :id";
        q.Parameters = {{":id", id}};
        q.Open();
        return q.IsEmpty() ? QString("<none>") : q.FieldByName("comment").AsString();
    }
    // Counts rows over all cards, so a second row written for the same card shows up even when
    // storedComment reads the right text.
    int commentRows() {
        plat::db::Query q(&DataModule1->ADOUserConnection);
        q.SQL = "SELECT id FROM additional";
        q.Open();
        return q.RecordCount();
    }
    UserDataFeature& userData() { return *form->UserData; }
    RubricPage& rubrics() { return form->UserData->rubrics(); }
    BookmarksPage& marks() { return form->UserData->bookmarks(); }
    testsupport::ScriptedUserDataAsker asker;
    // Kept apart from openWith because one test first runs the commands with no scripted answers.
    // It has to be called again whenever SetUp has built a new form.
    void scriptAnswers() { userData().UseAsker(asker); }
};

} // namespace

TEST_F(UserDataTest, RubricPageListsAndShowsRubrics) {
    TTown& t = openWith(6, {});
    ASSERT_EQ(rubrics().sListBox1->count(), 3);
    // "ЧЁТ" folds to "чЁт" with the capital Ё left in place, so it does not match "чётные" and the
    // message row appears.
    rubrics().FilterRubricTab(QString::fromUtf8("ЧЁТ"));
    EXPECT_EQ(rubrics().sListBox1->item(0)->text(), QString::fromUtf8("\"ЧЁТ\" нигде не встречается.."));
    rubrics().ShowRubricByName(QString::fromUtf8("Чётные"));
    // Cards 2, 4 and 6 have the titles 9998, 9996 and 9994. They are expected in title order,
    // which is the reverse of their ids.
    EXPECT_EQ(titles(t), (QStringList{"Фирма 9994", "Фирма 9996", "Фирма 9998"}));
    EXPECT_EQ(t.Base->Header, QString::fromUtf8("Рубрика: Чётные"));
    rubrics().ShowRubric(rubricId(t, "Пустая"));
    // QueryRubric answers 3 when no card is found. A rubric that exists but is empty and an id
    // that does not exist, as 999 below, give the same answer.
    EXPECT_EQ(QueryRubric(t, rubricId(t, "Пустая")), 3);
    rubrics().ShowRubricByName("nothing such"); // no rubric: nothing runs
    EXPECT_EQ(QueryRubric(t, 999), 3);
}

TEST_F(UserDataTest, CommentsAreStoredAsTypedAndFollowTheCard) {
    // Card 2 has a row in user.db from the start. CommentIds is then set by hand to agree with it.
    TTown& t = openWith(3, {.Comments = {{2, "old"}}});
    t.Base->CommentIds = {2};
    rubrics().ShowRubricByName(QString::fromUtf8("Нечётные")); // cards 1 and 3
    // The rubric's query still sits in QMain with its parameters. It is closed and both are
    // replaced, so that all three cards are loaded in id order and Mains[0] is card 1.
    DataModule1->QMain.Close();
    DataModule1->QMain.SQL = "SELECT * FROM Main ORDER BY Id";
    DataModule1->QMain.Parameters.clear();
    OpenCards(DataModule1->QMain, t);
    ASSERT_EQ(t.Base->Mains.size(), 3u);
    scriptAnswers();

    asker.comments = {QString::fromUtf8("  Кафе \"У Ольги\" 'лучшее'  ")};
    // The second argument is the command number: here 4 adds a comment, 5 edits it and 8 deletes
    // it. The third is the card id.
    userData().CommentCommand(t, 4, 1);
    // Spaces at both ends are cut off, while double and single quotes inside the text reach the
    // database unchanged.
    EXPECT_EQ(storedComment(1), QString::fromUtf8("Кафе \"У Ольги\" 'лучшее'"));
    EXPECT_TRUE(HasUserComment(*t.Base, 1));

    asker.comments = {QString("new")}; // a row exists already: it is updated, not left stale
    userData().CommentCommand(t, 4, 2);
    EXPECT_EQ(storedComment(2), "new");
    // One row each for cards 1 and 2. Three would mean that the new text for card 2 was inserted
    // beside the old one.
    EXPECT_EQ(commentRows(), 2);

    asker.comments = {std::nullopt}; // Cancel
    userData().CommentCommand(t, 4, 3);
    // Adding only blanks counts as no comment, with the same result as Cancel: no row is made for
    // card 3.
    asker.comments = {QString("   ")};
    userData().CommentCommand(t, 4, 3);
    EXPECT_EQ(storedComment(3), "<none>");

    asker.comments = {QString("edited")};
    userData().CommentCommand(t, 5, 1);
    EXPECT_EQ(storedComment(1), "edited");
    asker.comments = {QString(" ")}; // edit to blanks deletes
    userData().CommentCommand(t, 5, 1);
    EXPECT_EQ(storedComment(1), "<none>");
    EXPECT_FALSE(HasUserComment(*t.Base, 1));
    // The card already loaded must drop its mark as well, or the list would go on showing a
    // comment that is gone.
    EXPECT_FALSE(t.Base->Mains[0]->HasUserComment);

    userData().CommentCommand(t, 8, 3); // no row: nothing to delete
    userData().CommentCommand(t, 8, 2);
    EXPECT_EQ(commentRows(), 0);
    // A deleted comment leaves -1 in its slot and the vector keeps its length. Code that walks
    // CommentIds must expect such entries.
    EXPECT_EQ(t.Base->CommentIds, (std::vector<int32_t>{-1, -1}));

    asker.comments = {QString("x")};
    userData().CommentCommand(t, 4, 77); // not shown: nothing asked, nothing stored
    // The scripted answer is still waiting, which shows that the comment window was not asked for.
    EXPECT_EQ(asker.comments.size(), 1u);
    EXPECT_EQ(commentRows(), 0);
}

namespace {

// Bullets of an image index anywhere in the card list as the window shows it.
int bulletsOf(const plat::RVData& data, int imageIndex) {
    int n = 0;
    for (const plat::RVItem& item : data.Items()) {
        if (item.Type == plat::RVItemType::Bullet && item.ImageIndex == imageIndex) ++n;
        // A table holds a document of its own in each cell, and a bullet may sit at any depth, so
        // the count goes down through the cells recursively.
        if (item.Table)
            for (int r = 0; r < item.Table->RowCount(); ++r)
                for (int c = 0; c < item.Table->ColCount(); ++c)
                    n += bulletsOf(item.Table->Cells(r, c), imageIndex);
    }
    return n;
}

} // namespace

// What cannot be stored is never shown as stored: the card keeps no "К", the
// bookmark list gains nothing, and the user is told why in Russian.
TEST_F(UserDataTest, CommentsAndBookmarksThatCannotBeStoredAreSaid) {
    const QString folderInTheWay = dir.filePath("data/velMORA/towns/testograd");
    const struct {
        const char* name;
        std::function<void()> damage;
        bool asked; // whether the comment window is shown at all
        const char* why;
    } cases[] = {
        // The user's folder for the town cannot be made: no user.db is connected.
        {"no user.db",
         [&] {
             // The connection made by openWith is closed first. A plain file then takes the path
             // where the town's folder should be, so the folder cannot be created.
             DataModule1->ADOUserConnection.Close();
             QDir().mkpath(QFileInfo(folderInTheWay).absolutePath());
             ASSERT_TRUE(testsupport::writeFileBytes(folderInTheWay, "a file, not a folder"));
             // Makes sure that the damage has worked. An ASSERT inside a lambda leaves only the
             // lambda, so the test body goes on after a failure here.
             ASSERT_FALSE(ConnectUserDb(*CurrentTown(), true));
         },
         false, "не открыт"},
        {"the statement fails",
         [] {
             // The connection stays open while its tables are gone. The command can therefore ask
             // for the text first and fails only when it runs its statement.
             DataModule1->ADOUserConnection.ExecSQL("DROP TABLE additional");
             DataModule1->ADOUserConnection.ExecSQL("DROP TABLE mapbookmarks");
         },
         true, "не удалось записать файл пользовательских данных"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case spoils its database, so it gets a new fixture. The framework has already
        // called SetUp once, which is why TearDown comes first; the last SetUp is matched by the
        // framework's own TearDown.
        TearDown();
        SetUp();
        TTown& t = openWith(1, {});
        // The bookmark command further down stores the view of the current map, so the town needs
        // one here.
        auto* map = new TCartorix(form.get());
        t.Map = map;
        DataModule1->QMain.SQL = "SELECT * FROM Main";
        DataModule1->QMain.Parameters.clear();
        OpenCards(DataModule1->QMain, t);
        ASSERT_EQ(t.Base->Mains.size(), 1u);
        testsupport::MessageRecorder boxes;
        c.damage();
        // Drops whatever messages the damage itself caused, so that the counts below belong to the
        // command alone.
        boxes.shown.clear();
        scriptAnswers();
        asker.comments = {QString("text")};
        EXPECT_NO_THROW(userData().CommentCommand(t, 4, 1));
        // Without a connection the user is not asked to type a text that could not be kept. When
        // only the statement fails, the window has been shown once.
        EXPECT_EQ(asker.commentProposals.size(), c.asked ? 1 : 0);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].kind, plat::MsgKind::Error);
        const QString text = boxes.texts()[0];
        EXPECT_TRUE(text.startsWith(
            QString::fromUtf8("Ошибка при сохранении комментария. Комментарий не сохранён: ")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.why))) << text.toStdString();
        // The reason is given in the program's own words: neither the table name nor the
        // database's English error text may come through.
        EXPECT_FALSE(text.contains("additional") || text.contains("database")) << text.toStdString();
        // The failed text must leave no trace in any of the three places that could show it: the
        // loaded card, the town's list of comment ids and the document on screen.
        EXPECT_FALSE(t.Base->Mains[0]->HasUserComment);
        EXPECT_TRUE(t.Base->Mains[0]->UserComment.isEmpty());
        EXPECT_FALSE(HasUserComment(*t.Base, 1));
        EXPECT_EQ(bulletsOf(form->rvFull->Data(), rvs::iComment), 0);

        boxes.shown.clear();
        boxes.inputs = {QString("Здесь")};
        marks().sSpeedButton1Click();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].kind, plat::MsgKind::Error);
        EXPECT_TRUE(boxes.texts()[0].startsWith(
            QString::fromUtf8("Ошибка при сохранении закладки. Закладка не сохранена: ")));
        EXPECT_TRUE(boxes.texts()[0].contains(QString::fromUtf8(c.why)));
        // The name was given, but a bookmark that failed to be stored must be missing both from
        // the list widget and from the town's own vector.
        EXPECT_EQ(marks().lbMapBookmark->count(), 0);
        EXPECT_TRUE(t.Base->Bookmarks.empty());
    }
    // The badge is there once a comment is stored.
    TearDown();
    SetUp();
    TTown& t = openWith(1, {});
    DataModule1->QMain.SQL = "SELECT * FROM Main";
    DataModule1->QMain.Parameters.clear();
    OpenCards(DataModule1->QMain, t);
    scriptAnswers();
    asker.comments = {QString("text")};
    userData().CommentCommand(t, 4, 1);
    // Shows that bulletsOf does find the badge in this list, which gives the zero counts above
    // their meaning.
    EXPECT_EQ(bulletsOf(form->rvFull->Data(), rvs::iComment), 1);
}

TEST_F(UserDataTest, UserRubricIsFetchedInBatchesAndSortedWhole) {
    townbuilder::UserDb user;
    // The rubrics get the ids 1, 2 and 3 by position, and a link is written as card id, rubric id.
    // The first has 450 cards, the second exactly 400 and the third none.
    user.Topics = {{"big"}, {"exact"}, {"none"}};
    for (int i = 1; i <= 450; ++i) user.Links.push_back({i, 1});
    for (int i = 1; i <= 400; ++i) user.Links.push_back({i, 2});
    TTown& t = openWith(450, user);
    t.Base->CommentIds = {7};
    // The query appends the count to the header it finds, so the name has to be there beforehand.
    t.Base->Header = QString::fromUtf8("Рубрика: big");
    rubrics().ShowUserRubric(1);
    ASSERT_EQ(t.Base->Mains.size(), 450u);
    EXPECT_EQ(t.Base->Header, QString::fromUtf8("Рубрика: big (450)"));
    // Counts the ids between "IN (" and the next bracket. qMainUser keeps the SQL of the last
    // batch only, so this tells how large the final batch was.
    const auto lastBatch = [] {
        const QString sql = DataModule1->qMainUser.SQL;
        return sql.section("IN (", 1).section(')', 0, 0).split(',').size();
    };
    EXPECT_EQ(lastBatch(), 50); // 200, 200 and then 50 ids
    // Higher ids have lower titles. Sorting each batch alone would put titles 9800 to 9999 before
    // 9600 to 9799 and break the order at the first batch border. All titles have four digits, so
    // text order equals number order.
    for (size_t i = 1; i < t.Base->Mains.size(); ++i)
        ASSERT_LT(t.Base->Mains[i - 1]->Title, t.Base->Mains[i]->Title) << i;
    // The comment mark comes from the town's own list, not from Main.uComment.
    for (const auto& m : t.Base->Mains) EXPECT_EQ(m->HasUserComment, m->Id == 7) << m->Id;

    // With an empty header only the appended part remains, with its leading space.
    t.Base->Header.clear();
    EXPECT_EQ(QueryUserRubric(t, 2), 1);
    EXPECT_EQ(t.Base->Mains.size(), 400u);
    EXPECT_EQ(t.Base->Header, " (400)");
    // 400 is an exact multiple of the batch size. A further empty batch would leave "IN ()" in the
    // SQL and make this count 1.
    EXPECT_EQ(lastBatch(), 200); // 400 ids: two full batches
    t.Base->Header = "h";
    // Cleared so that a query left over from the rubric before cannot be taken for a new one.
    DataModule1->qMainUser.SQL.clear();
    // The return value tells the cases apart: 4 for a rubric without cards, 1 for one that has
    // some. The header gets no count in the empty case.
    EXPECT_EQ(QueryUserRubric(t, 3), 4);
    EXPECT_TRUE(DataModule1->qMainUser.SQL.isEmpty()); // no card query ran
    EXPECT_EQ(t.Base->Header, "h");
}

// A user-rubric link of a card lists the rubric's cards under its own name with
// their count, whatever the list showed before.
TEST_F(UserDataTest, UserRubricLinkShowsItsNameAndCountInTheHeader) {
    TTown& t = openWith(3, {.Links = {{1, 1}, {3, 1}}, .Topics = {{"Друзья"}}});
    // A header left by an earlier search. The link has to replace it, since appending the count to
    // it would give a wrong title.
    t.Base->Header = QString::fromUtf8("Вы искали: ключевое слово кафе");
    plat::RVData& doc = form->rvFull->Data();
    // The last argument is the tag of the link, here the id of the user rubric. The item's index
    // is kept to find its jump id.
    const int link = doc.AddNL(QString::fromUtf8("Друзья"), rvs::sUserTopics, 0, 1);
    // Formatting comes after the item is added and before the rendering is asked for its jump id,
    // so that the rendering includes the new link.
    form->rvFull->Format();
    const int id = form->rvFull->Rendering()->JumpIdOf(&doc, link);
    ASSERT_GE(id, 0);
    form->rvFullJump(form->rvFull, id);
    const QString expected = QString::fromUtf8("Рубрика: Друзья (2)");
    EXPECT_EQ(t.Base->Header, expected);
    EXPECT_EQ(t.Base->Mains.size(), 2u);
    // The list on screen carries the same header.
    const std::vector<int> headers = itemsInStyle(form->rvFull->Data(), rvs::sListHeader);
    ASSERT_FALSE(headers.empty());
    // The header is checked in the document as well as in the town, since the list must be drawn
    // after the count has been added.
    EXPECT_EQ(form->rvFull->Data().Item(headers[0]).Text, expected);
}

// The rubric filter edit turns what is typed into lower case and filters by it.
TEST_F(UserDataTest, RubricFilterEditTypesInLowerCase) {
    openWith(2, {});
    ASSERT_NE(rubrics().sEdit1, nullptr);
    // The click empties the edit, so the letters typed next are the whole filter.
    QTest::mouseClick(rubrics().sEdit1, Qt::LeftButton);
    EXPECT_TRUE(rubrics().sEdit1->text().isEmpty());
    for (QChar c : QString::fromUtf8("НеЧ")) {
        // The letter travels as the event's text, because there is no key code for it that the
        // edit needs. Press and release are both sent, as a real key stroke would do.
        QTest::sendKeyEvent(QTest::Press, rubrics().sEdit1, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, rubrics().sEdit1, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
    EXPECT_EQ(rubrics().sEdit1->text(), QString::fromUtf8("неч"));
    ASSERT_EQ(rubrics().sListBox1->count(), 1);
    // "неч" is contained in "Нечётные" but not in "Чётные", so a single row remains.
    EXPECT_EQ(rubrics().sListBox1->item(0)->text(), QString::fromUtf8("Нечётные"));
}

TEST_F(UserDataTest, BookmarksActOnTheirOwnRow) {
    // The two bookmarks share their name and differ in scale and position. Looking one up by name
    // would always reach the first, so each command has to go by the selected row.
    TTown& t = openWith(1, {.Bookmarks = {{"Дом", 50, 10, 20}, {"Дом", 200, 300, 400}}});
    auto* map = new TCartorix(form.get());
    map->LoadMapStream(townbuilder::mapStreamBytes(townbuilder::allKindsMap(14)));
    map->resize(400, 300);
    t.Map = map;
    // Opening the table comes before filling the list, which shows the bookmarks held by the town.
    DataModule1->TblMapBookmark.Open();
    marks().FillBookmarkList(t);
    ASSERT_EQ(marks().lbMapBookmark->count(), 2);

    // Clicking the second "Дом" goes to its own position, exactly, and the house
    // numbers take the size of its scale.
    t.Options->Font = 20;
    // Starts away from the expected 10, so the check below can only hold if the click has set the
    // size.
    map->Options().mpNumberDomSizeFont = 40;
    marks().lbMapBookmark->setCurrentRow(1);
    marks().lbMapBookmarkClick();
    EXPECT_DOUBLE_EQ(map->Scale(), 200);
    EXPECT_FLOAT_EQ(map->XWind(), 300);
    EXPECT_FLOAT_EQ(map->YWind(), 400);
    EXPECT_EQ(int(map->Options().mpNumberDomSizeFont), 10); // Trunc(200 / 20)

    testsupport::MessageRecorder boxes;
    boxes.inputs = {QString::fromUtf8("Дача \"у реки\" 'летом'")};
    marks().sSpeedButton2Click(); // renames the selected one, not the first of that name
    ASSERT_EQ(t.Base->Bookmarks.size(), 2u);
    EXPECT_EQ(t.Base->Bookmarks[0]->Name, QString::fromUtf8("Дом"));
    EXPECT_EQ(t.Base->Bookmarks[1]->Name, QString::fromUtf8("Дача \"у реки\" 'летом'"));
    EXPECT_EQ(boxes.asked.at(0).caption, QString::fromUtf8("Изменение названия закладки"));
    // The rename window opens with an empty field: the old name is not offered for editing.
    EXPECT_TRUE(boxes.asked.at(0).value.isEmpty());
    // The list shows each change.
    const auto listed = [&] {
        QStringList out;
        for (int i = 0; i < marks().lbMapBookmark->count(); ++i)
            out << marks().lbMapBookmark->item(i)->text();
        return out;
    };
    EXPECT_EQ(listed(),
              (QStringList{QString::fromUtf8("Дом"), QString::fromUtf8("Дача \"у реки\" 'летом'")}));

    // The proposed name contains the current date, so the clock is fixed to make it predictable.
    plat::setClock([] { return QDateTime(QDate(2009, 8, 12), QTime(10, 0)); });
    boxes.inputs = {std::nullopt};
    marks().lbMapBookmark->setCurrentRow(1);
    marks().sSpeedButton1Click(); // Cancel adds nothing, and leaves the list and its choice
    EXPECT_EQ(boxes.asked.at(1).value, QString::fromUtf8("Закладка 12.08.2009"));
    EXPECT_EQ(t.Base->Bookmarks.size(), 2u);
    // A cancelled addition must not rebuild the list in a way that loses the selected row, because
    // the next command acts on that row.
    EXPECT_EQ(marks().lbMapBookmark->currentRow(), 1);
    boxes.inputs = {QString("Здесь")};
    marks().sSpeedButton1Click();
    ASSERT_EQ(t.Base->Bookmarks.size(), 3u);
    EXPECT_EQ(listed().size(), 3);
    // The new bookmark takes the view the map has at that moment, which is still the one set by
    // the click on the second bookmark: scale 200 at 300.
    EXPECT_DOUBLE_EQ(t.Base->Bookmarks[2]->Scale, 200);
    EXPECT_DOUBLE_EQ(t.Base->Bookmarks[2]->XWind, 300);

    marks().lbMapBookmark->setCurrentRow(0);
    boxes.answers = {plat::MsgResult::No};
    marks().sSpeedButton17Click();
    EXPECT_EQ(t.Base->Bookmarks.size(), 3u);
    // The row is selected again before the second try, so the check does not rely on what the
    // refused deletion left selected.
    marks().lbMapBookmark->setCurrentRow(0);
    boxes.answers = {plat::MsgResult::Yes};
    marks().sSpeedButton17Click();
    ASSERT_EQ(t.Base->Bookmarks.size(), 2u);
    // Only the first row has gone. The renamed bookmark moves up to index 0 and the new one
    // follows it, in the vector and in the list alike.
    EXPECT_EQ(t.Base->Bookmarks[0]->Name, QString::fromUtf8("Дача \"у реки\" 'летом'"));
    EXPECT_EQ(listed(), (QStringList{QString::fromUtf8("Дача \"у реки\" 'летом'"), QString("Здесь")}));
    EXPECT_EQ(boxes.shown.back().caption, QString::fromUtf8("Подтверждение удаления"));
}

TEST_F(UserDataTest, HiddenUserRubricCommands) {
    // Cards 1 and 3 are linked to rubric 1, "Друзья"; rubric 2 has no cards. The deletions at the
    // end rely on this difference.
    TTown& t = openWith(3, {.Links = {{1, 1}, {3, 1}}, .Topics = {{"Друзья"}, {"Пустая своя"}}});
    DataModule1->TblUserTopic.Open();
    ASSERT_EQ(t.Base->UserTopics.size(), 2u);
    // Joins name and icon number with a slash, so that one comparison covers both columns of the
    // row.
    const auto storedRubric = [](int32_t id) {
        plat::db::Query q(&DataModule1->ADOUserConnection);
        q.SQL = "SELECT name, id_icon FROM usertopics WHERE id = :id";
        q.Parameters = {{":id", id}};
        q.Open();
        return q.IsEmpty() ? QString("<none>")
                           : q.FieldByName("name").AsString() + '/' + QString::number(q.FieldByName("id_icon").AsInteger());
    };
    // Reads the rubric ids linked to a card in sorted order; a link stored twice would appear
    // twice.
    const auto links = [](int32_t card) {
        plat::db::Query q(&DataModule1->ADOUserConnection);
        q.SQL = "SELECT id_utopic FROM uJumps WHERE id_main = :c ORDER BY id_utopic";
        q.Parameters = {{":c", card}};
        q.Open();
        QStringList out;
        for (q.First(); !q.Eof(); q.Next()) out << q.FieldByName("id_utopic").AsString();
        return out;
    };

    // Without the dialogs (never created here) the commands do nothing.
    rubrics().sSpeedButton23Click();
    rubrics().N6Click();
    EXPECT_EQ(t.Base->UserTopics.size(), 2u);
    rubrics().N7Click();
    EXPECT_EQ(rubrics().fTopic, nullptr) << "the rubric form is never created";

    scriptAnswers();
    // The answers are taken in order: the first serves the new rubric, the second the change made
    // to it.
    asker.rubrics = {TUserRubricEntry{QString::fromUtf8("Мои \"любимые\" 'места'"), 2},
                     TUserRubricEntry{QString::fromUtf8("Новые"), -1}};
    rubrics().sSpeedButton23Click();
    ASSERT_EQ(t.Base->UserTopics.size(), 3u);
    const int32_t added = t.Base->UserTopics[2]->Id;
    // The chosen icon 2 is stored as 102, that is with 100 added. No choice, -1, is stored as it
    // is and gets no offset, as the edit below shows.
    EXPECT_EQ(storedRubric(added), QString::fromUtf8("Мои \"любимые\" 'места'/102"));
    // The list widget was not filled from the two rubrics read at the start, so the added one is
    // its only row.
    ASSERT_EQ(rubrics().sListBox2->count(), 1);
    rubrics().sListBox2->setCurrentRow(0);
    rubrics().sSpeedButton24Click();
    EXPECT_EQ(asker.rubricCaptions.last(), QString::fromUtf8("Изменить рубрику"));
    EXPECT_EQ(storedRubric(added), QString::fromUtf8("Новые/-1")) << "no icon chosen";
    EXPECT_EQ(t.Base->UserTopics[2]->Name, QString::fromUtf8("Новые"));

    // Assigning: an unknown name links nothing, an existing link is not doubled.
    const QStringList chosen = {QString::fromUtf8("Новые"), QString::fromUtf8("нет такой")};
    // Two equal answers for the two commands that follow. The second run meets a link that exists
    // already.
    asker.choices = {chosen, chosen};
    rubrics().ShowRubricByName(QString::fromUtf8("Чётные")); // card 2
    // The rubric command reads the card id from the data of this menu item, so it has to be set
    // before N6Click.
    form->N4->setData(2);
    rubrics().N6Click();
    rubrics().N6Click();
    EXPECT_EQ(links(2), QStringList{QString::number(added)});
    plat::db::Query main(&DataModule1->ADOConnection1);
    main.SQL = "SELECT id_uTopics FROM Main WHERE Id = 2";
    main.Open();
    // The card's row in the town's own database repeats the links as ids, each followed by a
    // semicolon. It must stay in step with uJumps, also when the same rubric is assigned twice.
    EXPECT_EQ(main.FieldByName("id_uTopics").AsString(), QString::number(added) + ';');

    // Listing a user rubric through its list entry.
    rubrics().sListBox2Click();
    EXPECT_EQ(t.Base->Header, QString::fromUtf8("Рубрика: Новые (1)"));
    EXPECT_EQ(titles(t), QStringList{QString::fromUtf8("Фирма 9998")});

    // Deleting asks only when cards are linked; its links stay.
    testsupport::MessageRecorder boxes;
    // Added by hand because the widget does not hold the rubrics that were read from user.db. The
    // command finds the rubric from the row's text.
    rubrics().sListBox2->addItem(QString::fromUtf8("Друзья"));
    rubrics().sListBox2->setCurrentRow(1);
    boxes.answers = {plat::MsgResult::No};
    rubrics().sSpeedButton25Click();
    EXPECT_EQ(t.Base->UserTopics.size(), 3u);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text,
              QString::fromUtf8("В данную рубрику входит 2 карточек(ка). Вы действительно хотите удалить рубрику?"));
    boxes.answers = {plat::MsgResult::Yes};
    rubrics().sListBox2->setCurrentRow(1);
    rubrics().sSpeedButton25Click();
    ASSERT_EQ(t.Base->UserTopics.size(), 2u);
    EXPECT_EQ(t.Base->UserTopics[0]->Name, QString::fromUtf8("Пустая своя"));
    EXPECT_EQ(t.Base->UserTopics[1]->Name, QString::fromUtf8("Новые"));
    EXPECT_EQ(storedRubric(1), QString("<none>"));
    // The link of card 1 still names rubric 1 although the rubric's row is gone. Code that reads
    // links has to cope with an id that has no rubric.
    EXPECT_EQ(links(1), QStringList{"1"});
    rubrics().sListBox2->addItem(QString::fromUtf8("Пустая своя"));
    rubrics().sListBox2->setCurrentRow(rubrics().sListBox2->count() - 1);
    rubrics().sSpeedButton25Click();
    // The count stays at the two questions asked for "Друзья": a rubric without cards is deleted
    // at once.
    EXPECT_EQ(boxes.shown.size(), 2u) << "no question without cards";
    EXPECT_EQ(t.Base->UserTopics.size(), 1u);
}

TEST_F(UserDataTest, HiddenRubricSwitchAndComboKeys) {
    TTown& t = openWith(4, {});
    rubrics().sRadioButton2Click();
    // isHidden tells whether the widget itself was hidden, while isVisible would also depend on
    // its parents being on screen.
    EXPECT_TRUE(rubrics().sListBox1->isHidden());
    EXPECT_FALSE(rubrics().sListBox2->isHidden());
    EXPECT_FALSE(rubrics().sSpeedButton25->isHidden());
    rubrics().sRadioButton1Click();
    EXPECT_FALSE(rubrics().sListBox1->isHidden());
    EXPECT_TRUE(rubrics().sListBox2->isHidden());
    EXPECT_TRUE(rubrics().sSpeedButton23->isHidden());

    // The owner-drawn entries: navy when selected, the picture at (1, 1), the name from x 29.
    rubrics().sListBox2->addItem(QString::fromUtf8("Своя"));
    // The picture is larger than the 25 by 25 pixels it may take, so the checks show that it is
    // brought down to that size. Drawn from (1, 1), it covers pixels 1 to 25, and 26 is the first
    // one outside.
    QPixmap icon(40, 40);
    icon.fill(Qt::red);
    rubrics().sListBox2->item(0)->setData(Qt::DecorationRole, icon);
    QImage canvas(200, 31, QImage::Format_RGB32);
    for (bool selected : {true, false}) {
        // A colour that none of the checks expects, so a pixel that was not painted over makes
        // them fail.
        canvas.fill(Qt::green);
        QPainter painter(&canvas);
        rubrics().sListBox2DrawItem(painter, canvas.rect(), 0, selected);
        // Painting is ended before the image's pixels are read.
        painter.end();
        EXPECT_EQ(canvas.pixelColor(0, 0), selected ? QColor(0, 0, 0x80) : rubrics().sListBox2->palette().color(QPalette::Base));
        EXPECT_EQ(canvas.pixelColor(1, 1), QColor(Qt::red));
        EXPECT_EQ(canvas.pixelColor(25, 25), QColor(Qt::red));
        EXPECT_NE(canvas.pixelColor(26, 26), QColor(Qt::red)) << "25 by 25 pixels";
    }

    QComboBox combo(form.get());
    combo.setEditable(true);
    combo.setEditText(QString::fromUtf8("чёт"));
    // A letter key does two things: it copies the combo's text to the search settings and filters
    // the rubric page, where "чёт" is found in "Нечётные" and in "Чётные".
    rubrics().scbTopicKeyUp(&combo, 0x0451); // a typed letter
    EXPECT_EQ(t.Find->Topic, QString::fromUtf8("чёт"));
    ASSERT_EQ(rubrics().sListBox1->count(), 2);
    EXPECT_EQ(rubrics().sListBox1->item(1)->text(), QString::fromUtf8("Чётные"));
    rubrics().scbTopicKeyUp(&combo, Qt::Key_Escape);
    EXPECT_TRUE(combo.currentText().isEmpty());
    combo.setEditText(QString::fromUtf8("Пустая"));
    // The text was changed by code, and Shift must not pass it on: Topic keeps the "чёт" of the
    // last typed letter and not "Пустая".
    rubrics().scbTopicKeyUp(&combo, Qt::Key_Shift); // neither typing nor a command
    EXPECT_EQ(t.Find->Topic, QString::fromUtf8("чёт"));
    // Enter runs the search (which reads the search page's edits; these cards have no address).
    type(search().sETitle, QString::fromUtf8("Фирма"));
    rubrics().scbTopicKeyUp(&combo, Qt::Key_Return);
    // The header names the title from the search page's edit, which shows that Enter ran the whole
    // search and did not just list a rubric.
    EXPECT_EQ(t.Base->Header, QString::fromUtf8("Вы искали: название Фирма"));
}
