// The floor of a keyword search once the town's texts are in a trigram index:
// the least work that gives the rows the card list shows. One FTS5 query of the
// folded words over the keyword's columns of the index file, straight through
// sqlite3, then the card rows of the ids it gives, in the list's order, stepped
// as bench_sql.h steps them.
#pragma once

#include "bench/bench_sql.h"
#include "features/cards/search_clause.h"
#include "platform/db.h"

#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <chrono>
#include <string>
#include <vector>

namespace bench {

class IndexFloor {
public:
    // The index file the town's search index made.
    explicit IndexFloor(const QString& indexFile) {
        if (sqlite3_open_v2(indexFile.toUtf8().constData(), &index_, SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK) {
            sqlite3_close(index_);
            index_ = nullptr;
        }
    }
    ~IndexFloor() { sqlite3_close(index_); }
    IndexFloor(const IndexFloor&) = delete;
    IndexFloor& operator=(const IndexFloor&) = delete;
    bool ok() const { return index_ != nullptr; }

    // Seconds for the words (blank-separated) found in any one keyword column, the
    // rows they give stepped from info; rows is their number.
    double seconds(const plat::db::Connection& info, const QString& words, long& rows) const {
        const auto start = std::chrono::steady_clock::now();
        std::string expression = "{memo title topics streets numbers phones} : (";
        bool first = true;
        for (const QString& word : words.split(u' ', Qt::SkipEmptyParts)) {
            expression += (first ? "\"" : " AND \"") + plat::db::FoldForLike(word.toStdString()) + '"';
            first = false;
        }
        expression += ')';
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(index_, "SELECT rowid FROM cards WHERE cards MATCH ?1", -1, &st, nullptr);
        sqlite3_bind_text(st, 1, expression.data(), static_cast<int>(expression.size()), SQLITE_STATIC);
        std::vector<int64_t> ids;
        while (sqlite3_step(st) == SQLITE_ROW)
            ids.push_back(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
        if (columns_.isEmpty()) columns_ = CardColumns(const_cast<plat::db::Connection&>(info));
        rows =
            stepAllRows(info,
                        QStringLiteral("SELECT ") + columns_.join(QStringLiteral(", ")) +
                            QStringLiteral(" FROM Main WHERE Main.Id IN (SELECT value FROM json_each(:ids))"
                                           " ORDER BY Main.Title COLLATE RU"),
                        {{":ids", CandidatesValue(ids)}});
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

private:
    sqlite3* index_ = nullptr;
    mutable QStringList columns_;
};

} // namespace bench
