// A search answered through the town's search index shows the same cards in the
// same order as the search that reads every row, for every kind of criterion.
#include "features/cards/search_clause.h"
#include "tests/features/search/search_fixture.h"
#include "tests/support/hang_guard.h"
#include "townbuilder/demo_town.h"
#include "townbuilder/search_words.h"
#include "towndata/search_index.h"
#include "towndata/town_setup.h"

#include <random>

using townbuilder::Address;
using townbuilder::Card;
using townbuilder::Phone;

namespace {

// The eight criteria of one search.
struct Criteria {
    QString Keyword, Title, Topic, Street, House, Phone, Email, Www;
};

QString describe(const Criteria& c) {
    QStringList parts;
    const std::pair<const char*, const QString*> named[] = {
        {"keyword", &c.Keyword}, {"title", &c.Title}, {"topic", &c.Topic}, {"street", &c.Street},
        {"house", &c.House},     {"phone", &c.Phone}, {"email", &c.Email}, {"www", &c.Www}};
    for (const auto& [name, text] : named)
        if (!text->isEmpty()) parts << QString::fromLatin1(name) + QStringLiteral("=[") + *text + u']';
    return parts.join(u' ');
}

// A town whose texts hold what the index must treat as like() does: letter case
// of Cyrillic and Latin, "ё" beside "е", the wildcards and the escape character,
// punctuation, digits, equal titles.
townbuilder::InfoDb edgeTown() {
    townbuilder::InfoDb db;
    const auto card = [&](int id, const char* title, const char* rubric, const char* street,
                          const char* number, const char* phone, const char* memo) -> Card& {
        db.Cards.push_back(townbuilder::directoryCard(id, title, rubric, street, number, phone, memo));
        return db.Cards.back();
    };
    card(1, "Пекарня «Колос»", "Хлеб", "Ленина", "5", "123456", "Свежий хлеб каждый день").Www =
        "kolos.example";
    card(2, "АПТЕКА Ёлочка", "Аптеки", "Берёзовая", "12А", "654321", "Лекарства, ОПТИКА");
    card(3, "Аптека Елочка", "Аптеки", "Березовая", "12а", "111-222", "лекарства и оптика");
    card(4, "Ремонт 100%", "Услуги", "Мира", "9", "100500", "Скидка 10% по будням").Mail =
        "Remont@Example.org";
    card(5, "Сервис_24", "Услуги", "Мира", "9/1", "242424", "путь C:\\temp\\a_b").Www = "Service_24.example";
    card(6, "Studio ЁЖ", "Салоны", "Ленина", "1", "+7 (900) 000", "Hair & NAILS, маникюр");
    card(7, "Аптека Елочка", "Аптеки", "Мира", "3", "333333", "Аптечный пункт");
    card(8, "Кафе \"Колос\"", "Кафе", "Ленина", "7", "777777", "обеды 12:00-16:00");
    Card& twoAddresses = card(9, "Салон «Колос»", "Салоны", "Мира", "2", "222222", "");
    twoAddresses.Addresses.push_back(Address{.Street = QString::fromUtf8("Ленина"),
                                             .Number = "11",
                                             .Phones = {Phone{.Phone = "111111"}, Phone{.Phone = "101010"}}});
    twoAddresses.Rubrics << QString::fromUtf8("Красота");
    card(10, "Колос без рубрики", "", "Мира", "4", "444444", "хлеб").Rubrics.clear();
    card(11, "Колос без адреса", "Хлеб", "Мира", "4", "555555", "хлеб").Addresses.clear();
    // The street "Пустырь" and the rubric "Снесённая" are taken out of their tables
    // (kGoneStreetAndRubric): rows that point to them join nothing.
    card(12, "Колос на пустыре", "Хлеб", "Пустырь", "77", "777000", "хлеб");
    Card& halfGone = card(13, "Колос двух адресов", "Снесённая", "Пустырь", "88", "880088", "");
    halfGone.Addresses.push_back(
        Address{.Street = QString::fromUtf8("Мира"), .Number = "131", .Phones = {Phone{.Phone = "131313"}}});
    halfGone.Rubrics << QString::fromUtf8("Хлеб");
    card(14, "Колос снесённый", "Снесённая", "Мира", "14", "141414", "хлеб");
    return db;
}

const QStringList kGoneStreetAndRubric = {QString::fromUtf8("DELETE FROM Streets WHERE Name = 'Пустырь'"),
                                          QString::fromUtf8("DELETE FROM Topics WHERE Name = 'Снесённая'")};

std::vector<Criteria> edgeCases() {
    const auto k = [](const char* words) { return Criteria{.Keyword = QString::fromUtf8(words)}; };
    std::vector<Criteria> cases = {
        k("колос"),
        k("КОЛОС"),
        k("КоЛоС"),
        k("колос хлеб"),
        k("свежий ХЛЕБ"),
        k("аптека здоровье"),
        k("ёлочка"),
        k("ЁЛОЧКА"),
        k("елочка"),
        k("ЕЛОЧКА"),
        k("берёз"),
        k("берез"),
        k("ёж"),
        k("ЁЖ studio"),
        k("100%"),
        k("10%"),
        k("%"),
        k("_"),
        k("a_b"),
        k("с_24"),
        k("сервис_"),
        k("\\temp"),
        k("\\"),
        k("c:\\"),
        k("«колос»"),
        k("«"),
        k("12:00-16:00"),
        k("12а"),
        k("12А"),
        k("9/1"),
        k("111-222"),
        k("(900)"),
        k("+7"),
        k("hair &"),
        k("nails, маник"),
        k("ab"),
        k("ул колос"),
        k("к"),
        k("нет такого"),
        k("zzzz"),
        k("лекарства оптика"),
        k("\"колос\""),
        k("КОЛОС 12"),
        {.Title = QString::fromUtf8("ёлоч")},
        {.Title = QString::fromUtf8("ЕЛОЧ")},
        {.Title = QString::fromUtf8("100%")},
        {.Title = QString::fromUtf8("с_р")},
        {.Topic = QString::fromUtf8("аптеки")},
        {.Topic = QString::fromUtf8("салон")},
        {.Topic = QString::fromUtf8("%")},
        {.Street = QString::fromUtf8("ленина")},
        {.Street = QString::fromUtf8("березовая")},
        {.Street = QString::fromUtf8("Мира"), .House = "9"},
        {.Keyword = QString::fromUtf8("колос"), .Street = QString::fromUtf8("ЛЕНИНА")},
        {.Keyword = QString::fromUtf8("салон"), .Street = QString::fromUtf8("Мира"), .House = "2"},
        {.Phone = "12-34-56"},
        {.Phone = "111"},
        {.Phone = "-22"},
        {.Email = "remont@"},
        {.Email = "EXAMPLE.ORG"},
        {.Www = "SERVICE_24"},
        {.Www = "kolos.ex"},
        {.Www = "%"},
        {.Keyword = QString::fromUtf8("колос"),
         .Title = QString::fromUtf8("салон"),
         .Topic = QString::fromUtf8("крас")},
        {.Title = QString::fromUtf8("аптека"), .Topic = QString::fromUtf8("апт"), .Phone = "33"},
        k("пустыр"),
        k("снесён"),
        k("880088"),
        k("777000"),
        k("131313"),
        k("двух адресов"),
        {.Phone = "88-00-88"},
        {.Topic = QString::fromUtf8("снесён")},
        {.Title = QString::fromUtf8("снесённый")},
    };
    return cases;
}

// A piece of text: a run of whole words, or part of one.
QString pieceOf(const QString& text, std::mt19937& g) {
    const QStringList words = text.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty()) return {};
    const QString& word = words[int(g() % uint32_t(words.size()))];
    const int length = 1 + int(g() % uint32_t(std::max<qsizetype>(1, word.size())));
    const int start = int(g() % uint32_t(word.size() - length + 1));
    return word.mid(start, length);
}

// Letter case changed as a user might type it; now and then "ё" for "е" or back.
QString retyped(QString text, std::mt19937& g) {
    switch (g() % 4) {
    case 0:
        text = text.toUpper();
        break;
    case 1:
        text = text.toLower();
        break;
    case 2:
        for (QChar& c : text)
            if (g() % 2 == 0) c = c.isUpper() ? c.toLower() : c.toUpper();
        break;
    default:
        break;
    }
    if (g() % 8 == 0) text.replace(QString::fromUtf8("е"), QString::fromUtf8("ё"));
    if (g() % 8 == 0) text.replace(QString::fromUtf8("ё"), QString::fromUtf8("е"));
    return text;
}

// Searches made of the texts of a generated town's cards, for every criterion.
std::vector<Criteria> generatedCases(const townbuilder::InfoDb& db, uint32_t seed, int count) {
    std::mt19937 g(seed);
    std::vector<Criteria> cases;
    const auto anyCard = [&]() -> const Card& { return db.Cards[g() % db.Cards.size()]; };
    while (int(cases.size()) < count) {
        const Card& c = anyCard();
        const Address* a = c.Addresses.empty() ? nullptr : &c.Addresses[g() % c.Addresses.size()];
        const QString rubric =
            c.Rubrics.isEmpty() ? QString() : c.Rubrics[int(g() % uint32_t(c.Rubrics.size()))];
        const QString phone =
            a == nullptr || a->Phones.empty() ? QString() : a->Phones[g() % a->Phones.size()].Phone;
        const QString texts[] = {
            c.Title, c.Memo, rubric, a ? a->Street : QString(), a ? a->Number : QString(), phone};
        Criteria k;
        switch (g() % 10) {
        case 0: // two pieces of one text
        case 1: {
            const QString& text = texts[g() % 6];
            k.Keyword = retyped(pieceOf(text, g) + u' ' + pieceOf(text, g), g);
            break;
        }
        case 2: // pieces of two texts: rarely in one field
            k.Keyword = retyped(pieceOf(texts[g() % 6], g) + u' ' + pieceOf(texts[g() % 6], g), g);
            break;
        case 3:
            k.Title = retyped(pieceOf(c.Title, g), g);
            break;
        case 4:
            k.Topic = retyped(pieceOf(rubric, g), g);
            break;
        case 5:
            k.Phone = phone.left(int(g() % 5) + 1);
            if (k.Phone.size() > 2) k.Phone.insert(2, u'-');
            break;
        case 6:
            k.Www = retyped(pieceOf(QString(c.Www).replace(u'.', u' '), g), g);
            k.Email = g() % 2 ? retyped(pieceOf(QString(c.Mail).replace(u'@', u' '), g), g) : QString();
            break;
        case 7:
            if (a != nullptr) k.Street = g() % 4 ? a->Street : a->Street.toUpper();
            if (a != nullptr && g() % 2) k.House = a->Number;
            k.Keyword = retyped(pieceOf(c.Title, g), g);
            break;
        case 8: // a word that matches nothing, a wildcard or the escape character with a piece
            k.Keyword = retyped(pieceOf(texts[g() % 6], g), g) + QString::fromUtf8(g() % 3 == 0 ? "щъ"
                                                                                   : g() % 2    ? "%"
                                                                                                : "_");
            break;
        default:
            k.Keyword = retyped(pieceOf(texts[g() % 6], g), g);
            break;
        }
        if (!describe(k).isEmpty()) cases.push_back(k);
    }
    return cases;
}

class IndexSearch : public SearchFixture {
protected:
    // Criteria typed into the search page and searched; the cards found, in order.
    std::vector<std::pair<int32_t, QString>> find(TTown& t, const Criteria& c) {
        search().sBClearClick();
        const std::pair<QLineEdit*, const QString*> edits[] = {
            {search().sEMegaFind, &c.Keyword}, {search().sETitle, &c.Title},  {search().sETopic, &c.Topic},
            {search().sEStreet, &c.Street},    {search().sENumber, &c.House}, {search().sEPhone, &c.Phone},
            {search().sEEmail, &c.Email},      {search().sEWWW, &c.Www}};
        for (const auto& [edit, text] : edits)
            if (!text->isEmpty()) type(edit, *text);
        search().sBFindClick();
        std::vector<std::pair<int32_t, QString>> cards;
        for (const auto& m : t.Base->Mains)
            cards.emplace_back(m->Id, m->Title);
        return cards;
    }

    // The same search straight through its statement, without the card list: the
    // ids and titles of the rows in order, and whether the index narrowed it.
    std::vector<std::pair<int32_t, QString>> query(TTown& t, const Criteria& c, bool& narrowed,
                                                   bool& decided) {
        TFind& f = *t.Find;
        f = TFind{};
        f.Keyword = c.Keyword, f.Title = c.Title, f.Topic = c.Topic, f.Phone = c.Phone, f.Email = c.Email;
        f.Www = c.Www, f.Street = c.Street, f.House = c.House;
        QString header;
        BuildSearchWhere(f, header);
        const TSearchSql sql = SearchSql(t, columns);
        narrowed = sql.Narrowed;
        decided = sql.Decided;
        plat::db::Query q(&DataModule1->ADOConnection1);
        q.SQL = sql.Sql;
        q.Parameters = sql.Params;
        q.Open();
        std::vector<std::pair<int32_t, QString>> rows;
        for (q.First(); !q.Eof(); q.Next())
            rows.emplace_back(q.FieldByName("Id").AsInteger(), q.FieldByName("Title").AsString());
        return rows;
    }

    // Whether the index can narrow a search with these criteria: some word group
    // holds a word it can look up.
    static bool narrowable(const Criteria& c) {
        TFind f;
        f.Keyword = c.Keyword, f.Title = c.Title, f.Topic = c.Topic, f.Phone = c.Phone, f.Email = c.Email;
        f.Www = c.Www, f.Street = c.Street, f.House = c.House;
        QString header;
        BuildSearchWhere(f, header);
        for (const TWordGroup& g : f.WhereWords)
            for (const QString& w : g.Words)
                if (TSearchIndex::Servable(w)) return true;
        return false;
    }

    // Every case searched without the index and with it: the same cards in the same
    // order, and the index used whenever it can narrow. Returns the cases that found cards.
    // throughPage: typed and searched on the search page, else run as its statement.
    int compare(TTown& t, const std::vector<Criteria>& cases, bool throughPage) {
        columns = CardColumns(DataModule1->ADOConnection1);
        const auto run = [&](const Criteria& c, bool& narrowed) {
            bool decided = false;
            auto cards = throughPage ? find(t, c) : query(t, c, narrowed, decided);
            if (throughPage) {
                narrowed = DataModule1->QMain.SQL.contains(kCandidatesParam);
                decided = narrowed && !DataModule1->QMain.SQL.contains(QLatin1String(" like "));
            }
            decidedRuns += decided ? 1 : 0;
            return cards;
        };
        std::unique_ptr<TSearchIndex> index = std::move(t.SearchIndex);
        std::vector<std::vector<std::pair<int32_t, QString>>> scanned;
        bool narrowed = false;
        for (const Criteria& c : cases) {
            scanned.push_back(run(c, narrowed));
            EXPECT_FALSE(narrowed);
        }
        t.SearchIndex = std::move(index);
        int found = 0;
        for (size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(describe(cases[i]).toStdString());
            EXPECT_EQ(run(cases[i], narrowed), scanned[i]);
            EXPECT_EQ(narrowed, narrowable(cases[i]));
            found += scanned[i].empty() ? 0 : 1;
        }
        EXPECT_TRUE(messages.shown.empty());
        return found;
    }

    // The town opened, its info.db changed by the statements of alter, then indexed.
    TTown& openIndexed(const QString& name, townbuilder::InfoDb db, const QStringList& alter = {}) {
        TTown& t = open(name, std::move(db));
        if (!alter.isEmpty()) {
            plat::db::Connection c;
            c.Open(DataModule1->ADOConnection1.Path(), plat::db::OpenMode::ReadWrite);
            for (const QString& sql : alter)
                c.ExecSQL(sql);
        }
        StartSearchIndex(t);
        EXPECT_TRUE(t.SearchIndex->WaitSettled(testsupport::kHangGuardMs));
        EXPECT_EQ(t.SearchIndex->state(), TSearchIndex::State::Ready);
        return t;
    }

    QStringList columns;
    int decidedRuns = 0; // runs the index decided alone, without comparing the rows again
};

} // namespace

TEST_F(IndexSearch, EdgeCasesFindTheSameCardsInTheSameOrder) {
    TTown& t = openIndexed("Town", edgeTown(), kGoneStreetAndRubric);
    const int found = compare(t, edgeCases(), true);
    EXPECT_GT(found, 30);
    EXPECT_GT(decidedRuns, 20);
}

// Two card rows of one id are one row of the index: only the statement can tell
// which of them holds each word, so the index decides nothing in such a town.
TEST_F(IndexSearch, ACardIdOfTwoRowsLeavesEverySearchToTheStatement) {
    QStringList alter = kGoneStreetAndRubric;
    alter << "INSERT INTO Main SELECT * FROM Main WHERE Id = 8"
          << QString::fromUtf8("UPDATE Main SET Title = 'Двойник', Memo = 'ремонт обуви' "
                               "WHERE rowid = (SELECT max(rowid) FROM Main)");
    TTown& t = openIndexed("Town", edgeTown(), alter);
    std::vector<Criteria> cases = edgeCases();
    for (const char* words : {"двойник", "колос", "кафе обувь", "обеды ремонт", "ремонт"})
        cases.push_back(Criteria{.Keyword = QString::fromUtf8(words)});
    cases.push_back(Criteria{.Title = QString::fromUtf8("двойник"), .Topic = QString::fromUtf8("кафе")});
    cases.push_back(Criteria{.Title = QString::fromUtf8("кафе"), .Www = QString::fromUtf8("ремонт")});
    // Each word in a text of one of the two rows, never both in one.
    cases.push_back(Criteria{.Title = QString::fromUtf8("кафе двойник")});
    cases.push_back(Criteria{.Keyword = QString::fromUtf8("обеды"), .Title = QString::fromUtf8("двойник")});
    compare(t, cases, true);
    EXPECT_EQ(decidedRuns, 0);
}

// Which conditions the index answers alone: words it looks up whole, groups over
// the card's own fields, and at most one group of one word over the fields that
// differ from join row to join row.
TEST_F(IndexSearch, TheIndexDecidesOnlyWhatItsRowsTellWhole) {
    TTown& t = openIndexed("Town", edgeTown(), kGoneStreetAndRubric);
    columns = CardColumns(DataModule1->ADOConnection1);
    const auto u = [](const char* text) { return QString::fromUtf8(text); };
    const std::pair<Criteria, bool> cases[] = {
        {{.Keyword = u("колос")}, true},
        {{.Keyword = u("колос хлеб")}, false},
        {{.Keyword = u("колос ab")}, false},
        {{.Title = u("аптека елочка")}, true},
        {{.Title = u("аптека"), .Topic = u("апт")}, true},
        {{.Topic = u("апт"), .Phone = "333"}, false},
        {{.Keyword = u("колос"), .Title = u("салон")}, true},
        {{.Keyword = u("колос"), .Phone = "222"}, false},
        {{.Keyword = u("колос"), .Street = u("Ленина")}, false},
        {{.Street = u("Мира"), .House = "9"}, false},
        {{.Email = u("remont@"), .Www = u("kolos")}, true},
        {{.Title = u("ab"), .Email = u("remont")}, false},
        {{.Keyword = u("ab")}, false},
        {{.Keyword = QString(u("кол")) + QChar::ReplacementCharacter}, false},
    };
    for (const auto& [criteria, decided] : cases) {
        SCOPED_TRACE(describe(criteria).toStdString());
        bool narrowed = false, wasDecided = false;
        query(t, criteria, narrowed, wasDecided);
        EXPECT_EQ(wasDecided, decided);
    }
}

TEST_F(IndexSearch, GeneratedTownsFindTheSameCardsInTheSameOrder) {
    struct Size {
        uint32_t seed;
        int cards;
    };
    for (const Size size : {Size{1, 300}, Size{2, 1000}, Size{7, 2000}}) {
        SCOPED_TRACE(size.seed);
        townbuilder::DemoTownOptions options;
        options.Seed = size.seed;
        options.Objects = townbuilder::kDemoMinObjects;
        options.Cards = size.cards;
        const QString name = QStringLiteral("Town%1").arg(size.seed);
        townbuilder::InfoDb db = townbuilder::BuildDemoTown(options).Info;
        const std::vector<Criteria> cases = generatedCases(db, size.seed, 160);
        TTown& t = openIndexed(name, std::move(db));
        const int found = compare(t, cases, false);
        EXPECT_GT(found, 50);
        t.SearchIndex.reset();
    }
}

// The statement the index narrows is the search's own: its condition still decides,
// so a candidate that does not match is not shown.
TEST_F(IndexSearch, CandidatesOnlyNarrow) {
    TTown& t = open("Town", edgeTown());
    TFind& f = *t.Find;
    f.Keyword = QString::fromUtf8("колос");
    QString header;
    ASSERT_TRUE(BuildSearchWhere(f, header));
    plat::db::Query& q = DataModule1->QMain;
    q.Close();
    q.SQL = SearchStatement(f.Where, CardColumns(DataModule1->ADOConnection1), true);
    q.Parameters = f.WhereParams;
    q.Parameters.emplace_back(kCandidatesParam, CandidatesValue({2, 3, 8, 9, 10, 11, 99}));
    OpenCards(q, t);
    QStringList titles;
    for (const auto& m : t.Base->Mains)
        titles << m->Title;
    EXPECT_EQ(titles, (QStringList{QString::fromUtf8("Кафе \"Колос\""), QString::fromUtf8("Салон «Колос»")}));
}

// The columns a search asks for on every click are read once, yet follow a column
// added by another connection and the file of another town on the same connection;
// the page's search then selects the new column.
TEST_F(IndexSearch, CardColumnsFollowTheSchemaAndTheConnection) {
    open("Town", edgeTown());
    plat::db::Connection& c = DataModule1->ADOConnection1;
    TCardColumnCache cache;
    EXPECT_EQ(cache.Of(c), CardColumns(c));
    EXPECT_EQ(cache.Of(c), CardColumns(c));
    const QString extra = QStringLiteral("Main.\"Extra\"");
    {
        plat::db::Connection other;
        other.Open(c.Path(), plat::db::OpenMode::ReadWrite);
        other.ExecSQL(QStringLiteral("ALTER TABLE Main ADD COLUMN Extra TEXT"));
    }
    EXPECT_TRUE(cache.Of(c).contains(extra)) << cache.Of(c).join(u'|').toStdString();
    type(search().sEMegaFind, QString::fromUtf8("колос"));
    search().sBFindClick();
    EXPECT_TRUE(DataModule1->QMain.SQL.contains(extra));
    EXPECT_GE(DataModule1->QMain.FieldIndex(QStringLiteral("Extra")), 0);

    TTown& other = open("Other", edgeTown());
    EXPECT_FALSE(cache.Of(c).contains(extra));
    EXPECT_EQ(cache.Of(c), CardColumns(c));
    search().sBClearClick();
    type(search().sEMegaFind, QString::fromUtf8("колос"));
    search().sBFindClick();
    EXPECT_FALSE(DataModule1->QMain.SQL.contains(extra));
    EXPECT_FALSE(other.Base->Mains.empty());
    EXPECT_TRUE(messages.shown.empty());
}
