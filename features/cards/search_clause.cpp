/*
 * Turns the fields of a search form into SQL over the town's tables, with what the user typed
 * passed as bound parameters. BuildSearchWhere stores the condition, its parameters and the same
 * words as groups in the TFind; SearchSql reads them afterwards and picks one of three statements,
 * depending on how far the town's word index can answer. The card columns that these statements
 * select are read from the database itself and cached until the schema changes.
 */
#include "features/cards/search_clause.h"

#include "platform/rtl.h"
#include "towndata/search_index.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>

namespace {

QStringList splitAtBlanks(const QString& text) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QString trimmed = plat::Trim(text);
    // Blank text gives a list with one empty string, not an empty list, which is why the callers
    // remove or skip empty entries.
    if (trimmed.isEmpty()) return {QString()};
    return trimmed.split(blanks);
}

// The article BLOB is read on demand when an article opens, never with a result.
bool isArticleColumn(const QString& name) {
    return name.compare(QLatin1String("fileB"), Qt::CaseInsensitive) == 0;
}

// A typed "%" or "_" is a character to look for, not a wildcard: every like
// escapes with the backslash, which goes before each "%", "_" and backslash of a word.
QString escapeLike(QString word) {
    // The backslash has to come first: later it would double the ones put before "%" and "_".
    // "5%_a" becomes "5\%\_a".
    for (const QChar c : {u'\\', u'%', u'_'})
        word.replace(c, QStringLiteral("\\") + c);
    return word;
}

// BuildSearchWhere binds by these names and SearchSql looks for them to see whether a whole-value
// group is present.
const QString kStreetParam = QStringLiteral(":street");
const QString kHouseParam = QStringLiteral(":house");

} // namespace

void StripChar(const QString& Text, QChar Ch, QString& Result) {
    // Text and Result may be the same string, as in the call that takes the dashes out of the
    // phone.
    Result = Text;
    Result.remove(Ch);
}

void BuildLikeClause(const QString& Fields, const QString& Words, TLikeClause& Result, const QString& Joiner,
                     uint8_t Mode, int& paramNo) {
    static const QString kWildcards[2] = {QString(), QStringLiteral("%")};
    // Mode 0 compares the whole field with the word; 1 and above find the word anywhere in it.
    const QString& wildcard = kWildcards[Mode < 2 ? Mode : 1];
    const QStringList fields = splitAtBlanks(Fields);
    QStringList words = splitAtBlanks(Words);
    words.removeAll(QString());
    Result = {};
    if (words.isEmpty()) return;
    // One parameter per word, shared by every field.
    QStringList names;
    for (const QString& word : words) {
        // The counter belongs to the caller and runs on over several calls, so the names stay
        // unique within one statement.
        const QString name = QStringLiteral(":w") + QString::number(paramNo++);
        names << name;
        Result.Params.emplace_back(name, wildcard + escapeLike(word) + wildcard);
    }
    QStringList perField;
    for (const QString& field : fields) {
        if (field.isEmpty()) continue;
        QStringList conditions;
        for (const QString& name : names)
            conditions << field + QStringLiteral(" like ") + name + QStringLiteral(" escape '\\'");
        // With fields A and B, words x and y and the joiner "and", the result reads A like :w1 and
        // A like :w2 or B like :w1 and B like :w2. As "and" binds tighter than "or", one field
        // must hold all the words.
        perField << conditions.join(u' ' + Joiner + u' ');
    }
    Result.Sql = perField.join(QStringLiteral(" or "));
    // Without a usable field there are no placeholders, so the parameters must go too.
    if (Result.Sql.isEmpty()) Result.Params.clear();
}

bool BuildSearchWhere(TFind& Self, QString& Header) {
    const QString* criteria[] = {&Self.Keyword, &Self.Title,  &Self.Topic, &Self.Street,
                                 &Self.House,   &Self.Phone,  &Self.Email, &Self.Www};
    bool any = false;
    for (const QString* c : criteria)
        any = any || !c->isEmpty();
    // Nothing has been changed up to here: with all eight criteria empty, Self and Header keep
    // their values.
    if (!any) return false;

    QString keyword, title, topic, street, house, phone, email, www;
    StripChar(Self.Keyword, u'"', keyword);
    StripChar(Self.Title, u'"', title);
    StripChar(Self.Topic, u'"', topic);
    StripChar(Self.Street, u'"', street);
    StripChar(Self.House, u'"', house);
    StripChar(Self.Phone, u'"', phone);
    // "12-34-56" is looked for as "123456".
    StripChar(phone, u'-', phone);
    StripChar(Self.Email, u'"', email);
    StripChar(Self.Www, u'"', www);

    int paramNo = 1;
    QStringList groups;
    plat::db::Params params;
    std::vector<TWordGroup> wordGroups;
    const auto words = [&](const QString& fields, const QString& text) {
        TLikeClause clause;
        BuildLikeClause(fields, text, clause, QStringLiteral("and"), 1, paramNo);
        if (clause.Sql.isEmpty()) return;
        // The brackets are needed because the clause contains "or" while the groups are joined by
        // "and".
        groups << u'(' + clause.Sql + u')';
        params.insert(params.end(), clause.Params.begin(), clause.Params.end());
        // The index gets the words unescaped and without wildcards, split the same way as for the
        // SQL.
        TWordGroup group{splitAtBlanks(fields), splitAtBlanks(text)};
        group.Fields.removeAll(QString());
        group.Words.removeAll(QString());
        wordGroups.push_back(std::move(group));
    };
    const auto equals = [&](const QString& field, const QString& name, const QString& text) {
        if (plat::Trim(text).isEmpty()) return;
        // RU is not one of SQLite's built-in collations, so the connection must have it registered
        // before the statement is prepared.
        groups << u'(' + field + QStringLiteral(" = ") + name + QStringLiteral(" COLLATE RU)");
        params.emplace_back(name, text);
    };
    words(QStringLiteral("Main.MEMO Main.Title Topics.Name Streets.Name Adr.Number Phones.Phone"), keyword);
    words(QStringLiteral("Main.Title"), title);
    words(QStringLiteral("Topics.Name"), topic);
    equals(QStringLiteral("Streets.Name"), kStreetParam, street);
    equals(QStringLiteral("Adr.Number"), kHouseParam, house);
    words(QStringLiteral("Phones.Phone"), phone);
    words(QStringLiteral("Main.Mail"), email);
    words(QStringLiteral("Main.WWW"), www);
    Self.Where = groups.join(QStringLiteral(" and "));
    Self.WhereParams = std::move(params);
    Self.WhereWords = std::move(wordGroups);

    // The header shows the criteria as typed, with quotes and dashes. Title "Аптека" and street
    // "Ленина" give "Вы искали: название Аптека, Ленина".
    QStringList pieces;
    const auto piece = [&](const QString& prefix, const QString& text) {
        if (!text.isEmpty()) pieces << prefix + text;
    };
    piece(QStringLiteral("ключевое слово "), Self.Keyword);
    piece(QStringLiteral("название "), Self.Title);
    piece(QString(), Self.Street);
    piece(QString(), Self.House);
    piece(QStringLiteral(" в рубрике "), Self.Topic);
    piece(QStringLiteral(" т. "), Self.Phone);
    piece(QStringLiteral(" сайт "), Self.Www);
    piece(QStringLiteral(" почта "), Self.Email);
    Header = QStringLiteral("Вы искали: ") + pieces.join(QStringLiteral(", "));
    return true;
}

QStringList CardColumns(plat::db::Connection& connection) {
    plat::db::Query info(&connection);
    info.SQL = QStringLiteral("PRAGMA table_info(Main)");
    info.Open();
    QStringList columns;
    for (info.First(); !info.Eof(); info.Next()) {
        const QString name = info.FieldByName(QStringLiteral("name")).AsString();
        // A quoted identifier: a name from the town's file stays one column name.
        if (!isArticleColumn(name))
            columns << QStringLiteral("Main.\"") + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
    }
    // SQLite reports a missing table here as an empty result, not as an error.
    if (columns.isEmpty()) throw plat::db::DbError("table Main has no columns");
    return columns;
}

TCardColumnCache::~TCardColumnCache() {
    // The cache owns this statement. Finalising a null pointer does nothing, so a cache that was
    // never filled needs no check.
    sqlite3_finalize(schemaVersion_);
}

namespace {

// The schema's version, read in a transaction of its own: a change by any connection shows.
int64_t readSchemaVersion(plat::db::Connection& connection, sqlite3_stmt* st) {
    const int rc = sqlite3_step(st);
    const int64_t version = rc == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    // Ends the read and readies the statement for its next use, also when the step failed.
    sqlite3_reset(st);
    if (rc != SQLITE_ROW) connection.fail(QStringLiteral("cannot read the schema version"));
    return version;
}

} // namespace

const QStringList& TCardColumnCache::Of(plat::db::Connection& connection) {
    sqlite3* db = connection.handle();
    // The order of the tests matters: the kept statement belongs to db_ and may be stepped only
    // once the handle is known to be the same.
    if (db != nullptr && db == db_ && readSchemaVersion(connection, schemaVersion_) == version_)
        return columns_;
    // The old state is dropped before anything that can throw, so after a failure db_ is null and
    // the next call starts afresh.
    sqlite3_finalize(schemaVersion_);
    schemaVersion_ = nullptr;
    db_ = nullptr;
    // Without a handle there is nothing to tie a version to: the columns are read and returned,
    // but the next call reads them again.
    if (db == nullptr) return columns_ = CardColumns(connection);
    sqlite3_stmt* st = connection.prepare(QStringLiteral("PRAGMA schema_version"), {});
    try {
        // Taken before the columns: a change in between has them read once more.
        const int64_t version = readSchemaVersion(connection, st);
        columns_ = CardColumns(connection);
        version_ = version;
    } catch (...) {
        // The new statement is not in the member yet, so the destructor would not release it.
        sqlite3_finalize(st);
        throw;
    }
    schemaVersion_ = st;
    db_ = db;
    return columns_;
}

QString DecidedStatement(const QStringList& cardColumns) {
    // No joins and no like conditions: the ids arrive as one JSON array, which json_each turns
    // into rows, and the statement only fetches and sorts the cards.
    return QStringLiteral("SELECT ") + cardColumns.join(QStringLiteral(", ")) +
           QStringLiteral(" FROM Main WHERE Main.Id IN (SELECT value FROM json_each(") + kCandidatesParam +
           QStringLiteral(")) ORDER BY Main.Title COLLATE RU");
}

// The inner joins leave out cards without an address, street or topic; Phones is a left join, so a
// card without a phone can still be found. The candidates' parameter must be bound exactly when
// candidates is true.
QString SearchStatement(const QString& where, const QStringList& cardColumns, bool candidates) {
    // The ids first, then each card row once: no duplicate elimination over the
    // card's large columns. Candidates only narrow the ids: the rows and their
    // order come from the same outer statement either way.
    return QStringLiteral("SELECT ") + cardColumns.join(QStringLiteral(", ")) +
           QStringLiteral(" FROM Main WHERE Main.Id IN (SELECT Main.Id FROM Main"
                          " INNER JOIN Adr ON Adr.Id_Main = Main.Id"
                          " LEFT JOIN Phones ON Phones.Id_Adr = Adr.Id"
                          " INNER JOIN Streets ON Streets.Id = Adr.Id_Street"
                          " INNER JOIN Jumps ON Jumps.Id_Main = Main.Id"
                          " INNER JOIN Topics ON Topics.Id = Jumps.Id_Topic"
                          " WHERE 1=1 AND ") +
           (candidates ? QStringLiteral("Main.Id IN (SELECT value FROM json_each(") + kCandidatesParam +
                             QStringLiteral(")) AND ")
                       : QString()) +
           where + QStringLiteral(") ORDER BY Main.Title COLLATE RU");
}

plat::db::Value CandidatesValue(const std::vector<int64_t>& ids) {
    std::string json = "[";
    for (const int64_t id : ids) {
        // A length above 1 means an id already follows the bracket: 3 and 7 give "[3,7]", and no
        // ids give "[]", which matches no card.
        if (json.size() > 1) json += ',';
        json += std::to_string(id);
    }
    json += ']';
    return QString::fromLatin1(json.data(), static_cast<qsizetype>(json.size()));
}

TSearchSql SearchSql(TTown& town, const QStringList& cardColumns) {
    // town.Find must be set, and BuildSearchWhere must have filled it.
    const TFind& find = *town.Find;
    std::optional<std::vector<int64_t>> ids;
    if (town.SearchIndex) ids = town.SearchIndex->Candidates(find.WhereWords);
    // No index, or no answer from it, means the full search. An empty list is an answer: it goes
    // on below and finds no cards.
    if (!ids) return {SearchStatement(find.Where, cardColumns), find.WhereParams};
    // The street and house groups compare whole values, which the index does not hold.
    const bool wordsOnly = std::none_of(find.WhereParams.begin(), find.WhereParams.end(), [](const auto& p) {
        return p.first == kStreetParam || p.first == kHouseParam;
    });
    if (wordsOnly && town.SearchIndex->Decides(find.WhereWords))
        return {DecidedStatement(cardColumns), {{kCandidatesParam, CandidatesValue(*ids)}}, true, true};
    // The index only narrows the search here; the conditions still run over the candidates, so
    // their parameters are kept and the id list is added.
    TSearchSql out{SearchStatement(find.Where, cardColumns, true), find.WhereParams, true};
    out.Params.emplace_back(kCandidatesParam, CandidatesValue(*ids));
    return out;
}

QString AutoloadStatement(const QStringList& cardColumns) {
    // A card whose AutoLoad is null is left out as well, because comparing null with 0 is not true
    // in SQL. The highest values come first.
    return QStringLiteral("SELECT ") + cardColumns.join(QStringLiteral(", ")) +
           QStringLiteral(" FROM Main WHERE Main.AutoLoad <> 0 ORDER BY Main.AutoLoad DESC");
}
