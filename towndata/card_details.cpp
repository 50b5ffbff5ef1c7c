/*
 * Fills in the parts of a card that are read on demand: rubrics, contacts, discount, user comment,
 * addresses with work times, and phones. It also opens card lists by id. Everything runs through
 * the shared queries of DataModule1, so a result must be copied out before the same query is used
 * again. LoadWorkTimes has to run before LoadCardDetails, which looks up schedules in
 * Town.Base->WorkTimes.
 */
#include "towndata/card_details.h"

#include "towndata/data_module.h"

#include <algorithm>

namespace {

// Runs a scratch query of the data module with the card or address id bound, so
// that the statement text stays the same from one card to the next.
void runQuery(plat::db::Query& q, const QString& sql, int32_t id) {
    // The previous result is closed before the text and parameters change, as these query objects
    // are reused from card to card.
    q.Close();
    q.SQL = sql;
    q.Parameters = {{QStringLiteral(":id"), id}};
    q.Open();
}

// Gives one row per rubric of the card, with www and mail repeated in each row.
const QString kTopicsSql = QStringLiteral(
    "SELECT Main.Id, Main.www, Main.mail, Topics.Name FROM Main INNER JOIN (Topics INNER JOIN Jumps ON Topics.id = "
    "Jumps.Id_Topic) ON Main.Id = Jumps.Id_Main WHERE Main.Id = :id");
const QString kDiscountSql = QStringLiteral(
    "SELECT discont.id, discont.id_main, discont.disc, discont.text FROM discont WHERE discont.id_main = :id");
// The inner join leaves out addresses whose Id_Street matches no row of Streets.
const QString kAddressesSql = QStringLiteral("SELECT Adr.*, Streets.Name FROM Streets INNER JOIN Adr ON Streets.id = "
                                             "Adr.Id_Street WHERE Adr.Id_Main = :id ORDER BY Adr.Range, Adr.Id");
const QString kPhonesSql = QStringLiteral("SELECT Phones.Id_Adr, Phones.Kind, Phones.Phone, Phones.Comment FROM "
                                          "Phones WHERE Phones.Id_Adr = :id ORDER BY Phones.Range, Phones.Id");

// The comment of the user table "additional" for the card, located by id_main.
void loadUserComment(TMain& card) {
    plat::db::Table& t = DataModule1->TblAdditional;
    try {
        // The table is left open afterwards, so the next card with a comment skips the opening.
        if (!t.Active()) t.Open();
        const int idMain = t.FieldIndex(QStringLiteral("id_main"));
        const int comment = t.FieldIndex(QStringLiteral("comment"));
        // Without either column the card keeps the comment it had.
        if (idMain < 0 || comment < 0) return;
        for (t.First(); !t.Eof(); t.Next())
            if (t.FieldAt(idMain).AsInteger() == card.Id) {
                card.UserComment = t.FieldAt(comment).AsString();
                return;
            }
    } catch (const plat::db::DbError&) {
        // No user database: the card has no comment to show.
    }
}

// Reads one worktime row. Column names are put together from a day prefix and a suffix, so day 0
// takes "pnactive", "pnstart" and, for lunch, "pnobedstart".
void readWorkTime(const plat::db::Query& q, TWorkTime& w) {
    // The order of the prefixes fixes the index in w.Days.
    static const char* const kPrefixes[] = {"pn", "vt", "sr", "ch", "pt", "sb", "vs"};
    const auto f = [&](const QString& name) { return q.FieldByName(name); };
    w.Id = f(QStringLiteral("id")).AsInteger();
    w.AllTime = f(QStringLiteral("alltime")).AsBoolean();
    for (size_t d = 0; d < 7; ++d) {
        const QString p = QString::fromLatin1(kPrefixes[d]);
        TWorkDay& day = w.Days[d];
        day.Work.Active = f(p + QStringLiteral("active")).AsBoolean();
        day.Work.Start = f(p + QStringLiteral("start")).AsDateTime();
        day.Work.End = f(p + QStringLiteral("end")).AsDateTime();
        day.Lunch.Active = f(p + QStringLiteral("obedactive")).AsBoolean();
        day.Lunch.Start = f(p + QStringLiteral("obedstart")).AsDateTime();
        day.Lunch.End = f(p + QStringLiteral("obedend")).AsDateTime();
    }
}

} // namespace

// Groups the digits of a phone by length: "223344" becomes "22-33-44". Kinds outside the list come
// back trimmed only, without the two trailing spaces that grouped kinds get.
QString FormatPhoneNumber(const QString& Kind, const QString& Phone) {
    const QString t = Phone.trimmed();
    static const QStringList kGrouped = {QStringLiteral("м"), QStringLiteral("т"), QStringLiteral("ф"),
                                         QStringLiteral("i")};
    if (!kGrouped.contains(Kind)) return t;
    // Characters 1-based, as the groups are written.
    const auto c = [&](int from, int to) { return t.mid(from - 1, to - from + 1); };
    QString n;
    switch (t.size()) {
    case 5:
        n = c(1, 1) + u'-' + c(2, 3) + u'-' + c(4, 5);
        break;
    case 6:
        n = c(1, 2) + u'-' + c(3, 4) + u'-' + c(5, 6);
        break;
    case 7:
        n = c(1, 3) + u'-' + c(4, 5) + u'-' + c(6, 7);
        break;
    case 11:
        // "89001234567" gives "8-900-123-45-67", with a three-digit code; "84242223344" gives
        // "8(4242)22-33-44", with a four-digit one.
        if (t.startsWith(QLatin1String("89")) || t.startsWith(QLatin1String("88")))
            n = c(1, 1) + u'-' + c(2, 4) + u'-' + c(5, 7) + u'-' + c(8, 9) + u'-' + c(10, 11);
        else
            n = c(1, 1) + u'(' + c(2, 5) + u')' + c(6, 7) + u'-' + c(8, 9) + u'-' + c(10, 11);
        break;
    // Other lengths stay as typed. "22-33-44" has 8 characters with its hyphens, so it is not
    // grouped twice.
    default:
        n = t;
        break;
    }
    return n + QStringLiteral("  ");
}

void LoadWorkTimes(TTown& Town) {
    if (DataModule1 == nullptr || !Town.Base) return;
    RefArray<TWorkTime>& list = Town.Base->WorkTimes;
    // Cleared before reading, so a repeated call does not double the list. If the query fails, the
    // list holds just the rows read until then.
    list.clear();
    plat::db::Query& q = DataModule1->QAdr;
    try {
        q.Close();
        q.SQL = QStringLiteral("SELECT * From worktime");
        q.Parameters.clear();
        q.Open();
        for (q.First(); !q.Eof(); q.Next()) {
            auto w = std::make_shared<TWorkTime>();
            readWorkTime(q, *w);
            list.push_back(std::move(w));
        }
    } catch (const std::exception&) {
        // A town without schedules shows no work times.
    }
}

void LoadCardDetails(TTown& Town, TMain& Card) {
    // Filled TopicNames mark a card as loaded, so a second call returns at once. A card without
    // rubrics is read again on each call, which is why the lists below are rebuilt and not
    // extended.
    if (DataModule1 == nullptr || !Card.TopicNames.isEmpty()) return;
    TDataModule1& dm = *DataModule1;

    plat::db::Query& topics = dm.QTopics;
    runQuery(topics, kTopicsSql, Card.Id);
    QString www, mail;
    for (topics.First(); !topics.Eof(); topics.Next()) {
        Card.TopicNames << topics.FieldByName(QStringLiteral("Name")).AsString();
        www = topics.FieldByName(QStringLiteral("www")).AsString().trimmed();
        mail = topics.FieldByName(QStringLiteral("mail")).AsString();
    }
    // With no rubric rows www and mail were never read, so the card's own values must not be
    // overwritten with empty ones.
    if (!Card.TopicNames.isEmpty()) {
        Card.Www = www;
        Card.Mail = mail;
    }

    plat::db::Query& adr = dm.QAdr;
    // The discount is copied out first because the address query below reuses QAdr. With the
    // option off, Card.Discount is left untouched.
    if (Town.Options && Town.Options->Discont == 1) {
        runQuery(adr, kDiscountSql, Card.Id);
        if (!adr.IsEmpty()) {
            adr.First();
            TDiscont d;
            const int32_t discId = adr.FieldByName(QStringLiteral("id")).AsInteger();
            // A discount id of 0 is stored as -1; other ids are kept.
            d.Id = discId == 0 ? -1 : discId;
            d.IdMain = adr.FieldByName(QStringLiteral("id_main")).AsInteger();
            d.Disc = adr.FieldByName(QStringLiteral("disc")).AsString().trimmed();
            d.Text = adr.FieldByName(QStringLiteral("text")).AsString().trimmed();
            Card.Discount = d;
        } else {
            Card.Discount.reset();
        }
    }

    if (Card.HasUserComment) loadUserComment(Card);

    runQuery(adr, kAddressesSql, Card.Id);
    // The column may be absent from the table; addresses then load without a work time.
    const bool hasWorkTime = adr.HasField(QStringLiteral("id_worktime"));
    // Column positions are looked up once per result, not once per row.
    const int colId = adr.FieldIndex(QStringLiteral("id"));
    const int colPost = adr.FieldIndex(QStringLiteral("Adr_Post"));
    const int colPre = adr.FieldIndex(QStringLiteral("Adr_Pre"));
    const int colMap = adr.FieldIndex(QStringLiteral("id_Map"));
    const int colStreet = adr.FieldIndex(QStringLiteral("Name"));
    const int colNumber = adr.FieldIndex(QStringLiteral("Number"));
    const int colWorkTime = adr.FieldIndex(QStringLiteral("id_worktime"));
    Card.Addresses.clear();
    for (adr.First(); !adr.Eof(); adr.Next()) {
        auto a = std::make_shared<TAdr>();
        a->Id = adr.FieldAt(colId).AsInteger();
        a->AdrPost = adr.FieldAt(colPost).AsString();
        a->AdrPre = adr.FieldAt(colPre).AsString();
        a->MapId = adr.FieldAt(colMap).AsInteger();
        a->Street = adr.FieldAt(colStreet).AsString();
        // A house number is taken only along with a street name.
        if (!a->Street.isEmpty()) a->Number = adr.FieldAt(colNumber).AsString();
        if (hasWorkTime && Town.Base) {
            const int32_t wt = adr.FieldAt(colWorkTime).AsInteger();
            const auto& times = Town.Base->WorkTimes;
            // An id with no matching schedule leaves WorkTime unset.
            const auto it = std::find_if(times.begin(), times.end(), [wt](const auto& t) { return t && t->Id == wt; });
            if (it != times.end()) a->WorkTime = *it;
        }
        Card.Addresses.push_back(std::move(a));
    }

    plat::db::Query& phones = dm.QPhones;
    // Phones are read in a second pass, one query per address, using the address id just loaded.
    // QPhones is separate from QAdr.
    for (const auto& a : Card.Addresses) {
        runQuery(phones, kPhonesSql, a->Id);
        const int colKind = phones.FieldIndex(QStringLiteral("Kind"));
        const int colPhone = phones.FieldIndex(QStringLiteral("Phone"));
        const int colComment = phones.FieldIndex(QStringLiteral("Comment"));
        for (phones.First(); !phones.Eof(); phones.Next()) {
            TPhone p;
            p.Kind = phones.FieldAt(colKind).AsString();
            p.Number = FormatPhoneNumber(p.Kind, phones.FieldAt(colPhone).AsString());
            p.Comment = phones.FieldAt(colComment).AsString();
            a->Phones.push_back(std::move(p));
        }
    }
}

// Parses an "n;n;" list in which each id ends with a semicolon: "12;x;7;" gives 12 and 7. Pieces
// that are not numbers or do not fit 32 bits are skipped; order and duplicates are kept. An empty
// string gives an empty list.
std::vector<int32_t> MarkerCardIds(const QString& Ids) {
    QStringList pieces = Ids.split(u';');
    // Splitting yields at least one piece even for an empty string, so there is one to remove.
    pieces.removeLast(); // what follows the last ";"
    std::vector<int32_t> ids;
    for (const QString& piece : pieces) {
        bool ok = false;
        const int32_t id = piece.trimmed().toInt(&ok);
        if (ok) ids.push_back(id);
    }
    return ids;
}

TCardRows QueryCardsByIds(TTown& Town, const QString& Ids) {
    if (DataModule1 == nullptr) return {};
    // Only numbers go into the statement, and one IN list has no depth limit.
    QStringList numbers;
    for (int32_t id : MarkerCardIds(Ids)) numbers << QString::number(id);
    // "12;7;" becomes "Main.Id IN (12,7)". Without ids, the false condition "1=4" keeps the
    // statement valid and selects no rows, as an empty list would otherwise select nothing to
    // compare with.
    const QString clause =
        numbers.isEmpty() ? QStringLiteral("1=4") : QStringLiteral("Main.Id IN (") + numbers.join(u',') + u')';
    plat::db::Query& q = DataModule1->QMain;
    q.Close();
    // Rows come sorted by title, not in the order of Ids, and a repeated id still gives one row.
    // RU is not a built-in SQLite collation, so the connection has to provide it.
    q.SQL = QStringLiteral("SELECT * FROM Main WHERE ") + clause + QStringLiteral(" ORDER BY Main.Title COLLATE RU");
    q.Parameters.clear();
    TCardRows rows = OpenCards(q, Town);
    // Set after OpenCards because the caption shows the row count.
    Town.Base->Header = QStringLiteral("Выборка по карте (%1)").arg(rows.RowCount);
    return rows;
}

// Uses the same QMain as QueryCardsByIds, so either call closes the query the other left there.
// The town header is not changed here.
TCardRows QueryCardById(TTown& Town, int32_t Id) {
    if (DataModule1 == nullptr) return {};
    plat::db::Query& q = DataModule1->QMain;
    q.Close();
    q.SQL = QStringLiteral("SELECT * FROM Main WHERE Main.Id=") + QString::number(Id);
    q.Parameters.clear();
    return OpenCards(q, Town);
}
