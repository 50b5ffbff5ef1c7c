// The floor of the database benches: a statement prepared with its parameters,
// stepped to its end with every column of every row read in its own type,
// straight through sqlite3.
#pragma once

#include "bench/bare_sqlite.h"
#include "platform/db.h"

#include <sqlite3.h>

namespace bench {

// Returns the number of rows.
inline long stepAllRows(const plat::db::Connection& c, const QString& sql, const plat::db::Params& params) {
    sqlite3_stmt* st = c.prepare(sql, params);
    const long rows = stepAllColumns(st);
    sqlite3_finalize(st);
    return rows;
}

} // namespace bench
