// The condition of the directory search: the criteria of a town's TFind become
// groups of like-comparisons over the joined card, address, phone, street and
// rubric rows. Every text the user typed is a bound parameter; the SQL text
// holds only field names, operators and parameter names.
#pragma once

#include "platform/db.h"
#include "towndata/model.h"

#include <QString>

#include <cstdint>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// Text without any occurrence of ch.
void StripChar(const QString& Text, QChar Ch, QString& Result);

// A condition with the values of its parameters.
struct TLikeClause {
    QString Sql;
    plat::db::Params Params;
};

// Some one of the blank-separated Fields contains every blank-separated word of
// Words: per field the word conditions joined by Joiner, the fields joined by
// "or". Mode 0 compares exactly, mode 1 looks for the word anywhere. Parameters
// are named ":w<n>" from paramNo on, which is advanced. Result stays empty when
// there is no non-empty word.
void BuildLikeClause(const QString& Fields, const QString& Words, TLikeClause& Result, const QString& Joiner,
                     uint8_t Mode, int& paramNo);

// Builds Self.Where (with Self.WhereParams and Self.WhereWords) and Header from
// the eight criteria. False, with nothing changed, when every criterion is empty.
bool BuildSearchWhere(TFind& Self, QString& Header);

// The parameter that holds the candidate card ids, a JSON array of integers.
inline const QString kCandidatesParam = QStringLiteral(":candidates");
// The search statement for a condition: every matching card once, all card
// columns but the article, ordered by title. With candidates, only the cards
// among kCandidatesParam are looked at; the condition still decides.
QString SearchStatement(const QString& where, const QStringList& cardColumns, bool candidates = false);
// The card rows among kCandidatesParam, in the search statement's order.
QString DecidedStatement(const QStringList& cardColumns);
// The value of kCandidatesParam for ids.
plat::db::Value CandidatesValue(const std::vector<int64_t>& ids);

// The statement of a town's search with its parameters: narrowed to the
// candidates of the town's index when it has them for the condition, and only
// their card rows when the index decides the condition alone
// (TSearchIndex::Decides).
struct TSearchSql {
    QString Sql;
    plat::db::Params Params;
    bool Narrowed = false;
    bool Decided = false;
};
TSearchSql SearchSql(TTown& town, const QStringList& cardColumns);
// The columns of Main except the article BLOB, as quoted identifiers "Main.\"<name>\"".
QStringList CardColumns(plat::db::Connection& connection);

// CardColumns for a search that asks on every click: read from the schema again
// only for another connection or after the schema changed.
class TCardColumnCache {
public:
    TCardColumnCache() = default;
    ~TCardColumnCache();
    TCardColumnCache(const TCardColumnCache&) = delete;
    TCardColumnCache& operator=(const TCardColumnCache&) = delete;
    const QStringList& Of(plat::db::Connection& connection);

private:
    // Kept prepared on the handle the columns were read from, which it also keeps
    // from going to a later connection: a closed connection's handle stays
    // allocated while a statement of it lives.
    sqlite3_stmt* schemaVersion_ = nullptr;
    sqlite3* db_ = nullptr;
    int64_t version_ = 0;
    QStringList columns_;
};
// The autoload rubric: cards with AutoLoad not 0, highest first.
QString AutoloadStatement(const QStringList& cardColumns);
