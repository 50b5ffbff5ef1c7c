/*
 * Checks the directory search from the SQL text up to real key presses. The first tests compare
 * the built conditions and their parameters as strings; the later ones open a small town database
 * and follow a criterion from an edit into the town's TFind, through the query, and out to the
 * cards, the list, the map markers and the tab caption. Criteria and the last condition outlive a
 * search, so tests that loop over cases clear the page before each one. Expected titles, counts
 * and positions all come from the cards set up below, so a changed card can shift the results of
 * several tests.
 */
#include "features/cards/rv_styles.h"
#include "features/cards/search_clause.h"
#include "features/realty/realty_page.h"
#include "map/cartorix.h"
#include "tests/features/search/search_fixture.h"
#include "tests/support/fake_guide_shell.h"
#include "tests/support/hang_guard.h"
#include "tests/support/typing.h"
#include "townbuilder/map_stream.h"
#include "towndata/card_details.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include <iterator>
#include <map>
#include <set>

using townbuilder::Address;
using townbuilder::Card;
using townbuilder::Phone;

namespace {

// Writes the parameters as "name=value" in the order the container gives them. std::get throws for
// a value of another type, so a parameter bound as a number fails the test instead of passing as
// similar text.
QString paramsText(const plat::db::Params& params) {
    QStringList out;
    for (const auto& [name, value] : params)
        out << name + u'=' + std::get<QString>(value.raw());
    return out.join(u' ');
}

// Each card stands for one situation: 4 has no address and 5 no rubric, 7 has three addresses and
// two phones on one of them, and 8 and 9 hold a percent sign and an underscore. "Колос" occurs in
// five titles, but a search finds just cards 1, 6 and 7.
townbuilder::InfoDb searchTown() {
    townbuilder::InfoDb db;
    // The returned pointer goes into db.Cards and holds only until the next card is added, because
    // push_back may move the vector. That is why Www and Mail are set in the same statement as the
    // call.
    const auto card = [&](int id, const char* title, QStringList rubrics, std::vector<Address> addresses,
                          const char* memo = "") {
        Card c;
        c.Id = id;
        c.Title = QString::fromUtf8(title);
        c.Memo = QString::fromUtf8(memo);
        c.Rubrics = std::move(rubrics);
        c.Addresses = std::move(addresses);
        db.Cards.push_back(c);
        return &db.Cards.back();
    };
    const QString lenina = QString::fromUtf8("Ленина");
    const QString mira = QString::fromUtf8("Мира");
    card(1, "Пекарня Колос", {QString::fromUtf8("Хлеб")},
         {Address{.Street = lenina, .Number = "5", .MapId = 3, .Phones = {Phone{.Phone = "123456"}}}},
         "Свежий хлеб каждый день")
        ->Www = "kolos.example";
    card(2, "Аптека", {QString::fromUtf8("Здоровье")},
         {Address{.Street = mira, .Number = "1", .Phones = {Phone{.Phone = "654321"}}}});
    card(3, "Ёлочная база", {QString::fromUtf8("Магазины")}, {Address{.Street = lenina, .Number = "7"}});
    card(4, "Колос без адреса", {QString::fromUtf8("Хлеб")}, {});
    card(5, "Колос без рубрики", {}, {Address{.Street = mira, .Number = "2"}});
    card(6, "Кафе \"Колос\"", {QString::fromUtf8("Кафе")}, {Address{.Street = mira, .Number = "7"}});
    card(7, "Салон Колос", {QString::fromUtf8("Салоны")},
         {Address{.Street = lenina, .Number = "1"}, Address{.Street = lenina, .Number = "2"},
          Address{.Street = mira, .Number = "3", .Phones = {Phone{.Phone = "1"}, Phone{.Phone = "2"}}}})
        ->Mail = "salon@example.org";
    card(8, "Ремонт 100%", {QString::fromUtf8("Услуги")}, {Address{.Street = mira, .Number = "9"}});
    card(9, "Сервис_24", {QString::fromUtf8("Услуги")}, {Address{.Street = mira, .Number = "9"}});
    // The indexes count from 0 and the ids from 1, so these are cards 2 and 7. The two values
    // differ to give the autoload rubric a definite order: the card with 5 comes before the card
    // with 1.
    db.Cards[1].AutoLoad = 1;
    db.Cards[6].AutoLoad = 5;
    return db;
}

} // namespace

TEST(SearchClause, WordConditions) {
    struct Case {
        const char* fields;
        const char* words;
        uint8_t mode;
        const char* sql;
        const char* params;
    };
    // Mode 1 puts percent signs around a word to find it anywhere in a field; mode 0 binds the
    // word as it is. With several fields the words are numbered once and used again: "a b" over
    // two fields needs :w1 and :w2, not four parameters. Since "and" binds tighter than "or", one
    // field has to hold all the words.
    const Case cases[] = {
        {"Main.Title", "", 1, "", ""},
        {"Main.Title", "   ", 1, "", ""},
        {"Main.Title", "хлеб", 1, "Main.Title like :w1 E", ":w1=%хлеб%"},
        {"Main.Title", "  свежий   хлеб ", 1, "Main.Title like :w1 E and Main.Title like :w2 E",
         ":w1=%свежий% :w2=%хлеб%"},
        {" Main.MEMO  Topics.Name ", "a b", 1,
         "Main.MEMO like :w1 E and Main.MEMO like :w2 E or Topics.Name like :w1 E and Topics.Name like :w2 E",
         ":w1=%a% :w2=%b%"},
        {"Main.WWW", "x'; DROP TABLE Main; --", 0,
         "Main.WWW like :w1 E and Main.WWW like :w2 E and Main.WWW like :w3 E and Main.WWW like :w4 E and "
         "Main.WWW like :w5 E",
         ":w1=x'; :w2=DROP :w3=TABLE :w4=Main; :w5=--"},
        // The wildcards and the escape character typed stand for themselves.
        {"Main.Title", "100% a_b", 1, "Main.Title like :w1 E and Main.Title like :w2 E",
         ":w1=%100\\%% :w2=%a\\_b%"},
        {"Main.Title", "_ \\%", 0, "Main.Title like :w1 E and Main.Title like :w2 E", ":w1=\\_ :w2=\\\\\\%"},
    };
    for (const Case& c : cases) {
        TLikeClause clause;
        // The number is passed in because one query can join several clauses, whose names must not
        // clash. Each case starts again at 1.
        int paramNo = 1;
        BuildLikeClause(QString::fromUtf8(c.fields), QString::fromUtf8(c.words), clause, "and", c.mode,
                        paramNo);
        // The " E" in the table is short for the escape clause and is expanded here. With the
        // backslash as escape character, a typed "100%" is bound as "%100\%%": the outer signs are
        // wildcards, the escaped one is the character itself.
        EXPECT_EQ(clause.Sql, QString::fromUtf8(c.sql).replace(" E", " escape '\\'")) << c.words;
        EXPECT_EQ(paramsText(clause.Params), QString::fromUtf8(c.params)) << c.words;
    }
}

TEST(SearchClause, GroupsHeaderAndParameters) {
    TFind find;
    QString header = "old";
    // With no criterion at all the function returns false and must leave the caller's header
    // alone, which the text "old" shows.
    EXPECT_FALSE(BuildSearchWhere(find, header));
    EXPECT_EQ(header, "old");
    EXPECT_TRUE(find.Where.isEmpty());

    // The quotes are dropped from the bound words but kept in the header, and so are the dashes of
    // the phone: the query gets 123456, the user reads 12-34-56.
    find.Keyword = QString::fromUtf8("\"Колос\" хлеб");
    find.Title = QString::fromUtf8("Пекарня");
    find.Topic = QString::fromUtf8("Хлеб");
    find.Street = QString::fromUtf8("Ленина ");
    find.House = "5";
    find.Phone = "12-34-56";
    find.Email = "a@b";
    find.Www = "kolos";
    ASSERT_TRUE(BuildSearchWhere(find, header));
    // The numbering runs on from group to group: the keyword takes :w1 and :w2 for all its six
    // fields, so the title starts at :w3. Street and house are compared whole under fixed names,
    // so the blank after "Ленина" stays in the value.
    EXPECT_EQ(
        find.Where,
        QString(
            "(Main.MEMO like :w1 E and Main.MEMO like :w2 E or Main.Title like :w1 E and Main.Title like "
            ":w2 E or Topics.Name like :w1 E and Topics.Name like :w2 E or Streets.Name like :w1 E and "
            "Streets.Name like :w2 E or Adr.Number like :w1 E and Adr.Number like :w2 E or Phones.Phone "
            "like :w1 E and Phones.Phone like :w2 E) and (Main.Title like :w3 E) and (Topics.Name like :w4 "
            "E) and (Streets.Name = :street COLLATE RU) and (Adr.Number = :house COLLATE RU) and "
            "(Phones.Phone like :w5 E) and (Main.Mail like :w6 E) and (Main.WWW like :w7 E)")
            .replace(" E", " escape '\\'"));
    EXPECT_EQ(paramsText(find.WhereParams),
              QString::fromUtf8(":w1=%Колос% :w2=%хлеб% :w3=%Пекарня% :w4=%Хлеб% :street=Ленина  :house=5 "
                                ":w5=%123456% :w6=%a@b% :w7=%kolos%"));
    EXPECT_EQ(header, QString::fromUtf8("Вы искали: ключевое слово \"Колос\" хлеб, название Пекарня, Ленина , 5, "
                                        " в рубрике Хлеб,  т. 12-34-56,  сайт kolos,  почта a@b"));

    // A blank street or house makes no group; the previous condition is replaced.
    TFind blank;
    blank.Street = "  ";
    blank.House = " ";
    // An old condition is planted here because a search that adds no group must not run the one
    // before it. The call still returns true, as the fields aren't empty, and the header shows
    // their blanks.
    blank.Where = "(x)";
    ASSERT_TRUE(BuildSearchWhere(blank, header));
    EXPECT_TRUE(blank.Where.isEmpty());
    EXPECT_EQ(header, QString::fromUtf8("Вы искали:   ,  "));
}

TEST_F(SearchFixture, FindsCardsByEveryKindOfCriterion) {
    TTown& t = open("Town", searchTown());
    struct Case {
        const char* name;
        // A pointer to member lets the table name an edit before a page is at hand;
        // search().*c.edit turns it into the real edit.
        QLineEdit* TSearchPage::*edit;
        const char* text;
        QStringList expected;
    };
    const QString kolos = QString::fromUtf8("Пекарня Колос");
    const QString cafe = QString::fromUtf8("Кафе \"Колос\"");
    const QString salon = QString::fromUtf8("Салон Колос");
    const Case cases[] = {
        // Cards without an address or without a rubric are never found; the
        // card with three addresses comes once; titles in Russian order.
        {"one word, any case", &TSearchPage::sEMegaFind, "КОЛОС", {cafe, kolos, salon}},
        {"two words in one field", &TSearchPage::sEMegaFind, "свежий ХЛЕБ", {kolos}},
        {"words split over title and rubric", &TSearchPage::sEMegaFind, "аптека здоровье", {}},
        {"quotes ignored", &TSearchPage::sEMegaFind, "\"колос\" кафе", {cafe}},
        {"yo in capitals", &TSearchPage::sETitle, "ёЛОЧНАЯ", {QString::fromUtf8("Ёлочная база")}},
        {"rubric", &TSearchPage::sETopic, "магаз", {QString::fromUtf8("Ёлочная база")}},
        {"street", &TSearchPage::sEStreet, "ленина", {QString::fromUtf8("Ёлочная база"), kolos, salon}},
        {"street with trailing blank", &TSearchPage::sEStreet, "Ленина ", {}},
        {"phone typed with dashes", &TSearchPage::sEPhone, "12-34-56", {kolos}},
        {"web site", &TSearchPage::sEWWW, "KOLOS.example", {kolos}},
        {"e-mail", &TSearchPage::sEEmail, "salon@", {salon}},
        {"text that is SQL", &TSearchPage::sETitle, "' OR 1=1 --", {}},
        // Typed wildcards are characters: they find only the cards that hold them.
        {"a percent sign", &TSearchPage::sEMegaFind, "%", {QString::fromUtf8("Ремонт 100%")}},
        {"an underscore", &TSearchPage::sEMegaFind, "_", {QString::fromUtf8("Сервис_24")}},
        {"an underscore in a title", &TSearchPage::sETitle, "с_р", {}},
        {"a percent sign in a rubric", &TSearchPage::sETopic, "%", {}},
        {"a percent sign in a site", &TSearchPage::sEWWW, "%", {}},
        {"a backslash", &TSearchPage::sEMegaFind, "\\", {}},
        // Ё sorts as Е, after А (its bytes come before А's).
        {"Russian order with Ё", &TSearchPage::sETitle, "а",
         {QString::fromUtf8("Аптека"), QString::fromUtf8("Ёлочная база"), cafe, kolos, salon}},
    };
    for (const Case& c : cases) {
        // Clearing comes first because a criterion stays in TFind until it is replaced or emptied,
        // and the next case would otherwise be joined to it with "and".
        search().sBClearClick();
        type(search().*c.edit, QString::fromUtf8(c.text));
        search().sBFindClick();
        EXPECT_EQ(titles(t), c.expected) << c.name;
        // Mode 1 is a list of cards and mode 6 the answer that nothing was found; an empty result
        // is thus told apart from a search that did not run, which leaves -1 in a new town.
        EXPECT_EQ(t.Base->CardMode, c.expected.isEmpty() ? 6 : 1) << c.name;
    }
    EXPECT_TRUE(messages.shown.empty());

    // Street and house together: the house of that street only.
    search().sBClearClick();
    // Number 7 exists in both streets, for card 3 in Ленина and card 6 in Мира, so either
    // criterion alone would bring other cards too.
    type(search().sEStreet, QString::fromUtf8("Мира"));
    type(search().sENumber, "7");
    search().sBFindClick();
    EXPECT_EQ(titles(t), QStringList{cafe});
    EXPECT_EQ(t.Base->Header, QString::fromUtf8("Вы искали: Мира, 7"));
    // The card rows come without the article.
    EXPECT_FALSE(DataModule1->QMain.HasField("fileB"));
    EXPECT_TRUE(DataModule1->QMain.HasField("HeaderB"));
}

// A search shows what its query returns: the card list lists its rows in their order,
// and the map marks each position of those cards once, with the cards' ids, as a
// memo or an article marker when one of them has one.
TEST_F(SearchFixture, TheListAndTheMarkersShowTheRowsOfTheQuery) {
    townbuilder::InfoDb db = searchTown();
    // Positions shared by several cards, one outside the map (99), one card without any.
    const char* positions[] = {"0;", "1;2;", "2;", "0;", "1;", "2;99;", "", "1;", "0;"};
    // Positions go by index, so Cards[1], which is card 2, gets positions 1 and 2. They must be
    // set before open(), which takes the database as it is then.
    for (size_t i = 0; i < db.Cards.size(); ++i)
        db.Cards[i].Ids = positions[i];
    // Card 6 becomes the one card with an article, while card 1 is the one with a memo, so all
    // three kinds of marker can occur.
    db.Cards[5].File = "cafe.chm";
    TTown& t = open("Town", db);
    auto* map = new TCartorix(form.get());
    map->LoadMapStream(townbuilder::mapStreamBytes(townbuilder::allKindsMap(14)));
    // The positions 0 to 2 have to exist on the map and 99 must not, or the cases would no longer
    // test both sides of the range check.
    ASSERT_GT(map->ObjectCount(), 2);
    ASSERT_LT(map->ObjectCount(), 99);
    t.Map = map;
    struct Case {
        const char* name;
        QLineEdit* TSearchPage::*edit;
        const char* text;
        int cards;
    };
    const Case cases[] = {
        {"cards sharing positions, memo and article", &TSearchPage::sEMegaFind, "колос", 3},
        {"one card, opened", &TSearchPage::sETitle, "аптека", 1},
        {"a street", &TSearchPage::sEStreet, "мира", 5},
        {"a card without positions", &TSearchPage::sETitle, "салон", 1},
        {"nothing", &TSearchPage::sETitle, "нет такой", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        search().sBClearClick();
        type(search().*c.edit, QString::fromUtf8(c.text));
        search().sBFindClick();
        // Ids are read from the tag of the first item in each row, and only if the table is the
        // list of cards. When nothing is found the list stays empty here, which is what the empty
        // query result is compared with.
        std::vector<int32_t> listed;
        if (plat::RVTable* list = firstTable(form->rvFull->Data());
            list != nullptr && list->Tag == kCardRowsTable)
            for (int r = 0; r < list->RowCount(); ++r)
                listed.push_back(list->Cells(r, 0).FirstItemTag());
        std::map<int32_t, std::pair<QString, int>> marked; // position: ids, layer
        for (size_t k = 0; k < t.Base->MarkerMapIds.size(); ++k) {
            // The object has to be loaded first: the note and the layer are then read from the
            // map's current object. MarkerMapIds and MarkerNoteIndexes run in parallel, so k must
            // name the same marker in both.
            map->LoadObject(t.Base->MarkerNoteIndexes[k]);
            TZEVMapZametka note;
            map->GetZametka(note);
            marked[t.Base->MarkerMapIds[k]] = {note.Text, map->CurrentObject.Layer};
        }

        // The query's rows, read again.
        const TCardRows rows = OpenCards(DataModule1->QMain, t);
        ASSERT_EQ(rows.Cards.size(), static_cast<size_t>(c.cards));
        std::vector<int32_t> ids;
        std::map<int32_t, std::pair<QString, int>> expected;
        for (const auto& m : rows.Cards) {
            ids.push_back(m->Id);
            for (int32_t at : m->MapIds) {
                // Card 6 also names position 99, which lies outside the map; such a position gets
                // no marker and must not be expected.
                if (at < 0 || at >= map->ObjectCount()) continue;
                auto& [text, layer] = expected[at];
                // The ids pile up in the order of the rows. For the street "мира", cards 2 and 6
                // share position 2, so its text becomes "2;6;".
                text += QString::number(m->Id) + u';';
                const int own = !m->FileName.isEmpty() ? 51 : !m->Memo.isEmpty() ? 52 : 50;
                // A layer of 0 means no card has reached this position yet. After that an article
                // (51) beats a memo (52), and a memo beats a plain marker (50), in whatever order
                // the cards come. At position 2 card 2 gives 50, then card 6 with its article
                // raises it to 51.
                layer = layer == 0 ? own : layer == 51 || own == 51 ? 51 : layer == 52 || own == 52 ? 52 : 50;
            }
        }
        EXPECT_EQ(listed, ids);
        EXPECT_EQ(marked, expected);
        EXPECT_EQ(t.Base->CardMode, c.cards > 0 ? 1 : 6);
    }
    EXPECT_TRUE(messages.shown.empty()) << qPrintable(messages.texts().join(" | "));
}

TEST_F(SearchFixture, EveryTextFieldIgnoresLetterCase) {
    townbuilder::InfoDb db;
    Card klen;
    klen.Id = 1;
    klen.Title = QString::fromUtf8("Аптека «Агат»");
    klen.Rubrics = {QString::fromUtf8("Аптеки")};
    // The addresses carry the letters that matter here: "ё" in the street of the second card, and
    // a Cyrillic capital in its house number, 12А. The database compares street and house for
    // equality but looks for the other fields with "like", so letter case has to be ignored on
    // both ways.
    klen.Addresses = {Address{.Street = QString::fromUtf8("Кленовая"), .Number = "5",
                              .Phones = {Phone{.Phone = "223344"}}}};
    klen.Www = "Agat.Example";
    klen.Mail = "Info@Agat.Example";
    db.Cards.push_back(klen);
    Card yo;
    yo.Id = 2;
    yo.Title = QString::fromUtf8("Ёлка");
    yo.Rubrics = {QString::fromUtf8("Ёлочные игрушки")};
    yo.Addresses = {Address{.Street = QString::fromUtf8("Берёзовая"), .Number = QString::fromUtf8("12А")}};
    db.Cards.push_back(yo);
    TTown& t = open("Town", std::move(db));
    const QString agat = QString::fromUtf8("Аптека «Агат»");
    const QString elka = QString::fromUtf8("Ёлка");
    // An empty street or house and a null edit mean that the field is left untouched. It then
    // keeps its placeholder, which is different from typing an empty text.
    struct Case {
        const char* street;
        const char* house;
        QLineEdit* TSearchPage::*edit;
        const char* text;
        QStringList expected;
    };
    const Case cases[] = {
        {"кленовая", "5", nullptr, "", {agat}},
        {"КЛЕНОВАЯ", "5", nullptr, "", {agat}},
        {"Кленовая", "5", nullptr, "", {agat}},
        {"кленовая", "6", nullptr, "", {}},
        {"кленов", "", nullptr, "", {}}, // the street is compared whole
        {"берёзовая", "12а", nullptr, "", {elka}},
        {"БЕРЁЗОВАЯ", "12А", nullptr, "", {elka}},
        {"", "12а", nullptr, "", {elka}},
        {"", "", &TSearchPage::sETitle, "ЁЛКА", {elka}},
        {"", "", &TSearchPage::sETitle, "ёлка", {elka}},
        {"", "", &TSearchPage::sETopic, "ёЛОЧНЫЕ", {elka}},
        {"", "", &TSearchPage::sEMegaFind, "кленовая", {agat}},
        {"", "", &TSearchPage::sEWWW, "agat.EXAMPLE", {agat}},
        {"", "", &TSearchPage::sEEmail, "INFO@agat", {agat}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.street) + " / " + c.house + " / " + c.text);
        search().sBClearClick();
        // Only fields with a text are entered, because type() goes through SearchEditEnter, which
        // turns an edit from showing its placeholder to holding the user's text.
        if (*c.street) type(search().sEStreet, QString::fromUtf8(c.street));
        if (*c.house) type(search().sENumber, QString::fromUtf8(c.house));
        if (c.edit != nullptr) type(search().*c.edit, QString::fromUtf8(c.text));
        search().sBFindClick();
        EXPECT_EQ(titles(t), c.expected);
    }
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SearchFixture, PlaceholdersAreNoCriteria) {
    TTown& t = open("Town", searchTown());
    // Edits show their placeholders in grey, Tag 0.
    EXPECT_EQ(search().sEMegaFind->text(), QString::fromUtf8("Введите слово для поиска.."));
    EXPECT_EQ(search().sENumber->text(), QString::fromUtf8("№ дома.."));
    EXPECT_EQ(TSearchPage::EditTag(search().sETitle), 0);
    EXPECT_TRUE(search().sEMegaFind->font().bold());
    EXPECT_EQ(search().sETitle->palette().color(QPalette::Text), QColor(Qt::gray));

    // A fresh town with nothing typed: no search at all.
    search().sBFindClick();
    // The mode is still -1, the value of a town whose list was not opened yet, so the button did
    // nothing, rather than running a search that found nothing.
    EXPECT_EQ(t.Base->CardMode, -1);
    EXPECT_TRUE(t.Find->Where.isEmpty());
    EXPECT_TRUE(t.Find->Keyword.isEmpty());

    type(search().sETitle, QString::fromUtf8("аптека"));
    EXPECT_EQ(TSearchPage::EditTag(search().sETitle), 1);
    EXPECT_EQ(search().sETitle->palette().color(QPalette::Text), QColor(Qt::black));
    // The criterion reaches TFind as soon as the text changes, before the button is pressed.
    EXPECT_EQ(t.Find->Title, QString::fromUtf8("аптека"));
    search().sBFindClick();
    EXPECT_EQ(titles(t), QStringList{QString::fromUtf8("Аптека")});

    // "Показать подсказки": placeholders again, the criterion kept; "Найти"
    // then runs the last condition again.
    search().sSpeedButton4Click();
    EXPECT_EQ(search().sETitle->text(), QString::fromUtf8("Поиск по названию.."));
    EXPECT_EQ(t.Find->Title, QString::fromUtf8("аптека"));
    // The cards are emptied and the header is replaced by a mark. If the card comes back while the
    // "x" stays, the stored condition was run again and not built anew.
    t.Base->Mains.clear();
    t.Base->Header = "x";
    search().sBFindClick();
    EXPECT_EQ(titles(t), QStringList{QString::fromUtf8("Аптека")});
    EXPECT_EQ(t.Base->Header, "x");
    // The search takes the criteria from the edits, and this one shows its placeholder, so the
    // title kept until now is emptied. The condition in Where is separate and still finds the
    // card.
    EXPECT_TRUE(t.Find->Title.isEmpty());
    EXPECT_EQ(search().sETitle->text(), QString::fromUtf8("Поиск по названию.."));

    // "Очистить" empties the criteria, not the condition; the start window blocks the search.
    type(search().sEPhone, "1");
    search().sBClearClick();
    EXPECT_TRUE(t.Find->Phone.isEmpty());
    EXPECT_FALSE(t.Find->Where.isEmpty());
    // The condition from before still exists and would find the card again, so an empty list can
    // only come from the town not being ready.
    t.Ready = false;
    t.Base->Mains.clear();
    search().sBFindClick();
    EXPECT_TRUE(t.Base->Mains.empty());

    // A reset button shows the placeholder and leaves the criterion.
    t.Ready = true;
    type(search().sEStreet, QString::fromUtf8("Мира"));
    search().sSpeedButton16->click();
    EXPECT_EQ(search().sEStreet->text(), QString::fromUtf8("Поиск по улице.."));
    // The criterion and the shown text part ways here on purpose: the button changes what the edit
    // shows, and TFind follows at the next search.
    EXPECT_EQ(t.Find->Street, QString::fromUtf8("Мира"));
}

// A search whose result keeps its count repaints its list and nothing else: not
// the tab widget around the list for a caption that stays, and not the look of
// the edits that show their placeholder (each look set is a style polish).
TEST_F(SearchFixture, ASearchRepaintsItsListAndLeavesWhatStaysAlone) {
    TTown& t = open("Town", searchTown());
    type(search().sEMegaFind, QString::fromUtf8("колос"));
    search().sBFindClick();
    const QStringList found = titles(t);
    // At least two cards are needed, or the last part, which finds one, would not change the
    // number in the caption.
    ASSERT_GE(found.size(), 2);
    // The first search leaves paint events waiting; they are delivered now so that they aren't
    // counted for the second.
    QCoreApplication::processEvents();

    // Installed on the application, this filter sees the events of all objects in the thread, so
    // the edits, tabs and list need no filters of their own. It returns false to let each event go
    // on to its receiver; true would stop the painting it is meant to watch.
    class Seen : public QObject {
    public:
        bool got(const QObject* o, QEvent::Type type) const {
            const auto it = events.find(o);
            return it != events.end() && it->second.count(type) > 0;
        }
        std::map<const QObject*, std::set<QEvent::Type>> events;

    protected:
        bool eventFilter(QObject* o, QEvent* e) override {
            events[o].insert(e->type());
            return false;
        }
    } seen;
    const auto searchWatched = [&] {
        seen.events.clear();
        qApp->installEventFilter(&seen);
        search().sBFindClick();
        // A repaint is usually only requested during the search and arrives later as an event, so
        // the events must be processed while the filter is still in place.
        QCoreApplication::processEvents();
        qApp->removeEventFilter(&seen);
    };
    const auto caption = [&] { return navigate->tabText(navigate->indexOf(form->stsSprav)); };

    searchWatched();
    EXPECT_EQ(titles(t), found);
    EXPECT_EQ(caption(), QString::fromUtf8("Организации (%1)").arg(found.size()));
    EXPECT_TRUE(seen.got(form->rvFull->viewport(), QEvent::Paint));
    EXPECT_FALSE(seen.got(navigate, QEvent::Paint));
    EXPECT_FALSE(seen.got(navigate->tabBar(), QEvent::Paint));
    // The keyword edit is left out because it holds typed text; these seven show their
    // placeholders before and after the search. Setting the same palette, font or property again
    // would already show up as one of the three event types.
    for (QLineEdit* edit : {search().sETitle, search().sEPhone, search().sETopic, search().sEStreet,
                            search().sENumber, search().sEWWW, search().sEEmail}) {
        EXPECT_EQ(TSearchPage::EditTag(edit), 0) << edit->objectName().toStdString();
        EXPECT_EQ(edit->text(), search().PlaceholderOf(edit));
        EXPECT_EQ(edit->palette().color(QPalette::Text), QColor(Qt::gray));
        for (const QEvent::Type type :
             {QEvent::PaletteChange, QEvent::FontChange, QEvent::DynamicPropertyChange})
            EXPECT_FALSE(seen.got(edit, type)) << edit->objectName().toStdString() << " event " << type;
    }

    // Another count is another caption.
    search().sEMegaFind->setText(QString::fromUtf8("аптека"));
    // One card instead of three changes the caption, which shows that the missing paint events
    // above were not just a filter that sees nothing.
    searchWatched();
    EXPECT_EQ(titles(t), QStringList{QString::fromUtf8("Аптека")});
    EXPECT_EQ(caption(), QString::fromUtf8("Организации (1)"));
    EXPECT_TRUE(seen.got(navigate->tabBar(), QEvent::Paint));
}

// Tab goes from edit to edit; the reset buttons beside them take no focus.
TEST_F(SearchFixture, TabGoesFromEditToEdit) {
    open("Town", searchTown());
    form->setEnabled(true);
    form->ToolButtonClick(); // the floating panel with the search page
    form->activateWindow();
    // Keyboard focus moves only in an active window, and activation may take a moment, so the test
    // waits for it before it sends keys.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    search().sEMegaFind->setFocus();
    const QLineEdit* order[] = {search().sEMegaFind, search().sETitle, search().sEPhone, search().sETopic};
    // Each round checks the edit that has the focus and then presses Tab, so three presses cover
    // four edits and the last one is checked after the loop.
    for (size_t i = 0; i + 1 < std::size(order); ++i) {
        ASSERT_EQ(QApplication::focusWidget(), order[i]) << i;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(QApplication::focusWidget(), order[3]);
}

// The page reaches its window only through the shell (the card list it asks for, the
// progress bar it has painted) and the suggestion lists only as it was handed them: an
// open one holds a search.
TEST_F(SearchFixture, PageAsksItsWindowThroughTheShell) {
    TTown& t = open("Town", searchTown());
    testsupport::FakeGuideShell shell;
    auto* streets = new QListWidget(&shell.Host);
    // A child widget is visible only while its parents are shown. Without this line
    // setVisible(true) on the list would leave isVisible() false, and the case with an open list
    // would not be tested.
    shell.Host.show();
    struct StreetListOnly : SearchSuggestions {
        QWidget* list = nullptr;
        // The other fields get a null pointer, so the page also has to cope with edits that have
        // no suggestion list.
        QWidget* suggestionList(SuggestionField field) const override {
            return field == SuggestionField::Street ? list : nullptr;
        }
    } suggestions;
    suggestions.list = streets;
    QWidget sheet;
    // This page sits on a plain widget and knows the fake shell, not the main window. It still
    // searches the town opened above, as that one is current.
    TSearchPage page(shell, &sheet, &suggestions);
    struct Case {
        const char* name;
        const char* keyword;
        bool listOpen;
        // The card list modes asked of the shell, in order. An empty vector means that the page
        // did not ask for a list, as it should be when the search is held back.
        std::vector<uint8_t> modes;
        int repaints;
    };
    const Case cases[] = {
        {"cards found", "колос", false, {1}, 1},
        {"nothing found", "нетакого", false, {6}, 1},
        {"a suggestion list open", "колос", true, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The shell collects its calls over its whole life, so both records start from nothing in
        // each case.
        shell.CardListModes.clear();
        shell.ProgressRepaints = 0;
        streets->setVisible(c.listOpen);
        page.sBClearClick();
        // The edit is entered before the text is set; otherwise it would still count as showing
        // its placeholder, and its text would be no criterion.
        page.SearchEditEnter(page.sEMegaFind);
        page.sEMegaFind->setText(QString::fromUtf8(c.keyword));
        page.sBFindClick();
        EXPECT_EQ(shell.CardListModes, c.modes);
        EXPECT_EQ(shell.ProgressRepaints, c.repaints);
        EXPECT_FALSE(page.sBFind->isHidden());
    }
    // The last case left the list open, so it is closed again before the autoload rubric is asked
    // for.
    streets->hide();
    shell.CardListModes.clear();
    page.ShowAutoloadRubric();
    EXPECT_EQ(shell.CardListModes, std::vector<uint8_t>{1});
    EXPECT_EQ(t.Base->Header, QString::fromUtf8("Текущая рубрика: Автозагрузка"));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(SearchFixture, RestoreSearchEditsAndAutoload) {
    TTown& t = open("Town", searchTown());
    t.Find->Keyword = QString::fromUtf8("колос");
    // A saved criterion can be equal to the placeholder text. It must come back as a placeholder
    // with tag 0, not as words to search for.
    t.Find->Title = QString::fromUtf8("Поиск по названию..");
    t.Find->Phone = "";
    townSteps().RestoreSearchEdits(t);
    EXPECT_EQ(search().sEMegaFind->text(), QString::fromUtf8("колос"));
    EXPECT_EQ(TSearchPage::EditTag(search().sEMegaFind), 1);
    EXPECT_FALSE(search().sEMegaFind->font().bold());
    EXPECT_EQ(search().sETitle->text(), QString::fromUtf8("Поиск по названию.."));
    EXPECT_EQ(TSearchPage::EditTag(search().sETitle), 0);
    EXPECT_EQ(search().sEPhone->text(), QString::fromUtf8("№ телефона.."));

    search().ShowAutoloadRubric();
    // Only cards 2 and 7 were given an autoload value. Card 7 has 5 and card 2 has 1, so the
    // higher value comes first, against the order of the titles.
    EXPECT_EQ(titles(t), (QStringList{QString::fromUtf8("Салон Колос"), QString::fromUtf8("Аптека")}));
    EXPECT_EQ(t.Base->Header, QString::fromUtf8("Текущая рубрика: Автозагрузка"));
    EXPECT_EQ(t.Base->CardMode, 1);
    EXPECT_FALSE(t.History->LogoOnly);
}

TEST_F(SearchFixture, FailingQueryShowsAnErrorAndRestoresTheButton) {
    TTown& t = open("Town", searchTown());
    // The keyword condition reads Phones.Phone, so without this table the database rejects the
    // whole query.
    DataModule1->ADOConnection1.ExecSQL("DROP TABLE Phones");
    type(search().sEMegaFind, QString::fromUtf8("колос"));
    search().sBFindClick();
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].kind, plat::MsgKind::Error);
    EXPECT_FALSE(search().sBFind->isHidden());
    // The failed search leaves the mode as it was, so no empty result is shown in place of the
    // error.
    EXPECT_EQ(t.Base->CardMode, -1);
}

// Column names come from the town's file: each stays one quoted column, so a
// name built to inject a subquery is only a column and the search finds as before.
TEST_F(SearchFixture, HostileColumnNamesStayColumnNames) {
    TTown& t = open("Town", searchTown());
    // The first name closes a bracket and the second a double quote, the two ways of quoting a
    // name in SQLite. The inner quotes are doubled for ALTER TABLE, so the columns really carry
    // these names.
    for (const char* name :
         {"id], (WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n+1 FROM r) SELECT max(n) "
          "FROM r) AS i, Main.[id",
          "x\" , (SELECT 1) AS \"y"})
        DataModule1->ADOConnection1.ExecSQL(
            QStringLiteral("ALTER TABLE Main ADD COLUMN \"%1\" TEXT")
                .arg(QString::fromUtf8(name).replace(u'"', QStringLiteral("\"\""))));
    const QStringList columns = CardColumns(DataModule1->ADOConnection1);
    // The same doubling is expected from the column list: the name x" , (SELECT 1) AS "y stays
    // inside one pair of quotes, with each of its own quotes written twice.
    EXPECT_TRUE(columns.contains(QStringLiteral("Main.\"x\"\" , (SELECT 1) AS \"\"y\"")))
        << columns.join(u'|').toStdString();
    // A subquery that got in would count on for ever.
    QElapsedTimer clock;
    clock.start();
    type(search().sEMegaFind, QString::fromUtf8("колос"));
    search().sBFindClick();
    EXPECT_LT(clock.elapsed(), testsupport::kHangGuardMs);
    EXPECT_TRUE(messages.shown.empty());
    // A changed mode shows that the search really ran; the short time alone would also fit a
    // search that stopped at once.
    EXPECT_NE(t.Base->CardMode, -1);
}

TEST_F(SearchFixture, PageChangePressesItsModuleButton) {
    TTown& t = open("Town", searchTown());
    // The window's own panel, pages and module buttons.
    QWidget* panel = form->sToolPanel;
    QTabWidget* pages = form->sPageControl1;
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(pages, nullptr);
    panel->resize(355, 265);
    std::vector<QToolButton*> buttons{form->TopicButton, form->ToolButton, form->TranspButton, form->BookmarkBtn,
                                      form->NedvBtn};
    // Each connection of the real estate database, in a town without one, disables the
    // page's search button: counted, and the button enabled again for the next.
    struct Connections : QObject {
        int count = 0;
        bool eventFilter(QObject* watched, QEvent* event) override {
            auto* button = static_cast<QWidget*>(watched);
            // WA_ForceDisabled is set when the button itself is disabled, not when a parent is.
            // Enabling it again raises another EnabledChange from inside this filter, but the
            // attribute is clear by then, so the change is not counted and the calls end.
            if (event->type() == QEvent::EnabledChange && button->testAttribute(Qt::WA_ForceDisabled)) {
                ++count;
                button->setEnabled(true);
            }
            return false;
        }
    } connections;
    form->Realty->sbNedvFind->installEventFilter(&connections);
    // A reference, not a copy, so the checks below read the current count.
    const int& realty = connections.count;
    const auto pressed = [&] {
        QStringList names;
        for (QToolButton* b : buttons)
            if (b->isChecked()) names << b->objectName();
        return names;
    };

    // The user picks a page by its tab; the module button the program calls is down with its page.
    form->ToolButtonClick();
    EXPECT_EQ(pressed(), QStringList{"ToolButton"});
    panel->resize(600, 265);
    auto* tabs = pages->findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    // An ASSERT in a lambda leaves only the lambda, so a failed pick is reported and the test goes
    // on. The lambda must return nothing for these macros to compile.
    const auto pick = [&](int index) {
        ASSERT_TRUE(tabs->isTabVisible(index)) << index;
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
        ASSERT_EQ(pages->currentIndex(), index);
    };
    pick(5);
    EXPECT_EQ(pressed(), QStringList{"NedvBtn"});
    EXPECT_EQ(panel->height(), 300);
    // Page index and module number differ: the page at index 5 stores 4, and the one at index 1
    // stores 0. Code that stores the index itself would fail here.
    EXPECT_EQ(t.Options->ToolPage, 4); // the module's number, as its button stores it
    EXPECT_EQ(realty, 1);

    pick(1);
    EXPECT_EQ(pressed(), QStringList{"TopicButton"});
    EXPECT_EQ(panel->height(), 265);
    EXPECT_EQ(t.Options->ToolPage, 0);
    EXPECT_EQ(realty, 1);

    // A page the program turns to is no pick: buttons, height and the stored page stay.
    pages->setCurrentIndex(5);
    // Setting the index from code changes the page just as a click does, so the window has to tell
    // the two apart by more than the change of page.
    EXPECT_EQ(pressed(), QStringList{"TopicButton"});
    EXPECT_EQ(panel->height(), 265);
    EXPECT_EQ(t.Options->ToolPage, 0);
    EXPECT_EQ(realty, 1);

    // The real-estate module button connects its database once, itself: the page
    // it turns to adds no second connection (the first was the tab's pick).
    form->NedvBtn->show();
    // The program has already turned to page 5, so another page is picked first; otherwise the
    // click below would cause no change of page and could not show a second connection.
    pick(0);
    QTest::mouseClick(form->NedvBtn, Qt::LeftButton);
    EXPECT_EQ(pages->currentWidget(), form->sTabSheet3);
    EXPECT_EQ(t.Options->ToolPage, 4);
    // One connection came from picking the tab and one from this button. A count of 3 would mean
    // that the change of page connected the database as well.
    EXPECT_EQ(realty, 2);
    form->Realty->sbNedvFind->removeEventFilter(&connections);
}

TEST_F(SearchFixture, CardDetailsLoadOnceFromTheDirectory) {
    TTown& t = open("Town", searchTown());
    TMain kolos;
    // The id is all the function needs; the rest of the card is read from the directory by it.
    kolos.Id = 1;
    LoadCardDetails(t, kolos);
    EXPECT_EQ(kolos.TopicNames, QStringList{QString::fromUtf8("Хлеб")});
    EXPECT_EQ(kolos.Www, "kolos.example");
    ASSERT_EQ(kolos.Addresses.size(), 1u);
    const TAdr& a = *kolos.Addresses[0];
    EXPECT_EQ(a.Street, QString::fromUtf8("Ленина"));
    EXPECT_EQ(a.Number, "5");
    EXPECT_EQ(a.MapId, 3);
    ASSERT_EQ(a.Phones.size(), 1u);
    // The database holds 123456. The dashes and the two blanks at the end are added while loading,
    // so a comparison with the stored phone needs the plain digits.
    EXPECT_EQ(a.Phones[0].Number, "12-34-56  ");

    // Loaded rubrics mean loaded details: a second opening does not query again.
    kolos.Addresses.clear();
    LoadCardDetails(t, kolos);
    // Emptying the addresses makes a second query visible: they would be filled again, but the
    // rubrics already there stop it.
    EXPECT_TRUE(kolos.Addresses.empty());

    // A card without rubric rows gets no site or e-mail, and is queried at every opening.
    TMain noRubric;
    noRubric.Id = 5;
    LoadCardDetails(t, noRubric);
    EXPECT_TRUE(noRubric.TopicNames.isEmpty());
    EXPECT_TRUE(noRubric.Www.isEmpty());
    ASSERT_EQ(noRubric.Addresses.size(), 1u);
    // Without rubrics nothing marks this card as loaded, so its addresses return after they are
    // emptied, unlike those of the card above.
    noRubric.Addresses.clear();
    LoadCardDetails(t, noRubric);
    EXPECT_EQ(noRubric.Addresses.size(), 1u);
}

namespace {

// The search page shown on an active window, driven with real keys and clicks.
class SearchKeys : public SearchFixture {
protected:
    void SetUp() override {
        SearchFixture::SetUp();
        town = &open("Town", searchTown());
        // The suggestion lists draw on the town's rubrics and streets in memory, which are filled
        // by hand here. The order matters for the streets: "Мира" is reached later as index 1.
        int id = 0;
        for (const char* name : {"Хлеб", "Здоровье", "Магазины", "Кафе", "Салоны"}) {
            auto topic = std::make_shared<TTopic>();
            topic->Id = ++id;
            topic->Name = QString::fromUtf8(name);
            town->Base->Topics.push_back(topic);
        }
        for (const char* name : {"Ленина", "Мира"}) {
            auto street = std::make_shared<TStreet>();
            street->Name = QString::fromUtf8(name);
            town->Base->Streets.push_back(street);
        }
        // The panel is opened after the town and its lists are in place, and the window is
        // activated last, so that the keys of a test go to a page that is ready.
        form->ToolButtonClick(); // the floating panel with the search page
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    void TearDown() override {
        // The focus is dropped before any of the base teardown runs, so what an edit does on
        // losing it still finds the town and the page.
        if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
        SearchFixture::TearDown();
    }
    QListWidget* list(const char* name) const {
        return form->findChild<QListWidget*>(QString::fromLatin1(name));
    }
    static QWidget* focus() { return QApplication::focusWidget(); }
    // Clicks an edit and types into it.
    static void typeInto(QLineEdit* edit, const char* text) {
        // Unlike type() of the base class, which calls the handler directly, this goes through a
        // real click and real keys, so focus changes and suggestion lists take part.
        QTest::mouseClick(edit, Qt::LeftButton);
        testsupport::typeText(edit, QString::fromUtf8(text));
    }
    QList<QLineEdit*> edits() const {
        return {search().sEMegaFind, search().sETitle,  search().sEPhone, search().sETopic,
                search().sEStreet,   search().sENumber, search().sEWWW,   search().sEEmail};
    }
    // Hides the base class's search(), which isn't const, so that const helpers such as edits()
    // can use the page.
    TSearchPage& search() const { return *form->Search; }
    // Every edit shows its own placeholder, unless it has the focus, which never shows one.
    void expectHintsOnlyOutOfFocus() const {
        for (QLineEdit* e : edits()) {
            SCOPED_TRACE(e->objectName().toStdString());
            if (e->hasFocus()) {
                EXPECT_NE(e->text(), search().PlaceholderOf(e));
                EXPECT_EQ(TSearchPage::EditTag(e), 1);
            }
        }
    }
    TTown* town = nullptr;
};

} // namespace

// A search run from a suggestion list (rubric by keyboard, house by keyboard)
// leaves no placeholder in the edit that holds the caret: what is typed next is
// the text; "Очистить" then shows every placeholder again.
TEST_F(SearchKeys, TheEditWithTheCaretNeverShowsItsHint) {
    struct Case {
        const char* name;
        std::function<void()> choose;
    };
    // The lambdas only describe the steps and run later in the loop, after the page is cleared.
    // Both choices lead to the same card, number 2: it alone has the rubric "Здоровье", and it
    // alone is at Мира 1.
    const Case cases[] = {
        {"a rubric chosen from its list",
         [&] {
             typeInto(search().sETopic, "здор");
             ASSERT_TRUE(list("sLTopicBox")->isVisible());
             // Down moves the focus from the edit into its list, and Return there takes the entry
             // and runs the search, so "здор" ends as "Здоровье" without a click on the button.
             QTest::keyClick(focus(), Qt::Key_Down);
             ASSERT_EQ(focus(), list("sLTopicBox"));
             QTest::keyClick(focus(), Qt::Key_Return);
             EXPECT_EQ(search().sETopic->text(), QString::fromUtf8("Здоровье"));
         }},
        {"a house chosen from its list",
         [&] {
             // The street's houses as the map would have given them.
             auto& mira = *town->Base->Streets.at(1);
             for (const char* n : {"1", "2", "3"}) {
                 auto h = std::make_shared<THouse>();
                 h->Number = QString::fromLatin1(n);
                 mira.Houses.push_back(h);
             }
             typeInto(search().sEStreet, "Мира");
             // The street list is still open after typing, and an open list holds back a search,
             // so it is closed before the house is chosen.
             list("sLStreetBox")->hide();
             typeInto(search().sENumber, "1");
             ASSERT_TRUE(list("sLNumberBox")->isVisible());
             QTest::keyClick(focus(), Qt::Key_Down);
             ASSERT_EQ(focus(), list("sLNumberBox"));
             QTest::keyClick(focus(), Qt::Key_Return);
             EXPECT_EQ(search().sENumber->text(), "1");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::mouseClick(search().sBClear, Qt::LeftButton);
        // The cards are emptied so that the title checked below must come from the search the
        // choice itself started.
        town->Base->Mains.clear();
        c.choose();
        EXPECT_EQ(titles(*town), QStringList{QString::fromUtf8("Аптека")});
        expectHintsOnlyOutOfFocus();

        // After the choice the focus has to be back in an edit. If it stayed in the list, the cast
        // would give null and the test would stop here.
        auto* typed = qobject_cast<QLineEdit*>(focus());
        ASSERT_NE(typed, nullptr);
        const QString before = typed->text();
        testsupport::typeText(typed, QString::fromUtf8("мед"));
        // The new letters are added to what the edit held. A placeholder put there by the search
        // would either have been in "before" or vanished on typing, and the comparison would fail
        // in the second case.
        EXPECT_EQ(typed->text(), before + QString::fromUtf8("мед"));
        QTest::keyClick(typed, Qt::Key_Return);
        // The header repeats the criteria, so a placeholder taken for a search word would show up
        // in it.
        EXPECT_FALSE(town->Base->Header.contains(search().PlaceholderOf(typed)))
            << town->Base->Header.toStdString();

        QTest::mouseClick(search().sBClear, Qt::LeftButton);
        for (QLineEdit* e : edits()) {
            EXPECT_EQ(e->text(), search().PlaceholderOf(e)) << e->objectName().toStdString();
            EXPECT_EQ(TSearchPage::EditTag(e), 0) << e->objectName().toStdString();
        }
    }
}

// The reset button beside an edit takes no focus: typing after it replaces the
// placeholder it put back instead of adding to it.
TEST_F(SearchKeys, TypingAfterAResetButtonReplacesTheHint) {
    typeInto(search().sEMegaFind, "хлеб");
    QTest::mouseClick(search().sSpeedButton13, Qt::LeftButton);
    // The focus stays in the edit although its text was replaced from outside, so no new focus
    // event tells the edit that typing is about to start.
    ASSERT_EQ(focus(), search().sEMegaFind);
    EXPECT_EQ(search().sEMegaFind->text(), QString::fromUtf8("Введите слово для поиска.."));
    testsupport::typeText(focus(), QString::fromUtf8("кафе"));
    EXPECT_EQ(search().sEMegaFind->text(), QString::fromUtf8("кафе"));
    // The criterion holds the new word alone, neither joined to "хлеб" nor to the placeholder.
    EXPECT_EQ(town->Find->Keyword, QString::fromUtf8("кафе"));
    EXPECT_EQ(TSearchPage::EditTag(search().sEMegaFind), 1);
}

// Esc empties the edit whose suggestion list is open and hides the list; the
// other criteria stay as typed.
TEST_F(SearchKeys, EscEmptiesOnlyTheEditWithAnOpenList) {
    struct Case {
        const char* name;
        QLineEdit* TSearchPage::*edit;
        const char* text;
        const char* list; // the list the typing opens, or nullptr
    };
    // The text "ира" is taken from inside "Мира", so the street list must also offer names that
    // only contain the typed letters.
    const Case cases[] = {
        {"rubric", &TSearchPage::sETopic, "здор", "sLTopicBox"},
        {"street", &TSearchPage::sEStreet, "ира", "sLStreetBox"},
        {"keyword, no list", &TSearchPage::sEMegaFind, "кафе", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTest::mouseClick(search().sBClear, Qt::LeftButton);
        QLineEdit* edit = search().*c.edit;
        QLineEdit* other = search().sETitle;
        // The other criterion is typed first, so it is already stored when Esc is pressed in the
        // second edit.
        typeInto(other, "колос");
        typeInto(edit, c.text);
        if (c.list != nullptr) {
            ASSERT_TRUE(list(c.list)->isVisible());
        }
        // The key goes to the widget with the focus, which is the edit even while its list is
        // open, as Down was not pressed.
        QTest::keyClick(focus(), Qt::Key_Escape);
        EXPECT_EQ(other->text(), QString::fromUtf8("колос"));
        EXPECT_EQ(town->Find->Title, QString::fromUtf8("колос"));
        if (c.list != nullptr) {
            EXPECT_TRUE(edit->text().isEmpty());
            EXPECT_FALSE(list(c.list)->isVisible());
        } else {
            // Without an open list Esc has nothing to close, and the typed text stays.
            EXPECT_EQ(edit->text(), QString::fromUtf8(c.text));
        }
    }
}
