// The floor of the database benches: a statement stepped to its end with every
// column of every row read, straight through sqlite3.
#pragma once

#include "platform/db.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace bench {

// Returns the number of rows.
inline long stepAllRows(const plat::db::Connection& c, const QString& sql, const plat::db::Params& params) {
    sqlite3_stmt* st = c.prepare(sql, params);
    long rows = 0;
    size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const int n = sqlite3_column_count(st);
        for (int k = 0; k < n; ++k) {
            benchmark::DoNotOptimize(sqlite3_column_blob(st, k));
            bytes += static_cast<size_t>(sqlite3_column_bytes(st, k));
        }
        ++rows;
    }
    sqlite3_finalize(st);
    benchmark::DoNotOptimize(bytes);
    return rows;
}

} // namespace bench
