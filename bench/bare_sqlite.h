// The floor of the database benches: stepping a statement with bare sqlite3
// calls and touching every column as a reader must, in the least calls: the
// connection's mutex held over the stepping, each cell read through its value.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstddef>

namespace bench {

// Steps st to its end; returns the rows read.
inline long stepAllColumns(sqlite3_stmt* st) {
    long rows = 0;
    size_t bytes = 0;
    sqlite3_mutex* mutex = sqlite3_db_mutex(sqlite3_db_handle(st));
    sqlite3_mutex_enter(mutex);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const int n = sqlite3_column_count(st);
        for (int k = 0; k < n; ++k) {
            sqlite3_value* v = sqlite3_column_value(st, k);
            switch (sqlite3_value_type(v)) {
            case SQLITE_INTEGER:
                bytes += static_cast<size_t>(sqlite3_value_int64(v) & 1);
                break;
            case SQLITE_FLOAT:
                bytes += sqlite3_value_double(v) > 0 ? 1 : 0;
                break;
            case SQLITE_TEXT:
                benchmark::DoNotOptimize(sqlite3_value_text(v));
                bytes += static_cast<size_t>(sqlite3_value_bytes(v));
                break;
            case SQLITE_BLOB:
                benchmark::DoNotOptimize(sqlite3_value_blob(v));
                bytes += static_cast<size_t>(sqlite3_value_bytes(v));
                break;
            default:
                break;
            }
        }
        ++rows;
    }
    sqlite3_mutex_leave(mutex);
    benchmark::DoNotOptimize(bytes);
    return rows;
}

} // namespace bench
