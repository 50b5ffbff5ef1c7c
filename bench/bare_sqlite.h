// The floor of the database benches: stepping a statement with bare sqlite3
// calls and touching every column as a reader must.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstddef>

namespace bench {

// Steps st to its end; returns the rows read.
inline long stepAllColumns(sqlite3_stmt* st) {
    long rows = 0;
    size_t bytes = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const int n = sqlite3_column_count(st);
        for (int k = 0; k < n; ++k) {
            switch (sqlite3_column_type(st, k)) {
            case SQLITE_INTEGER:
                bytes += static_cast<size_t>(sqlite3_column_int64(st, k) & 1);
                break;
            case SQLITE_FLOAT:
                bytes += sqlite3_column_double(st, k) > 0 ? 1 : 0;
                break;
            case SQLITE_TEXT:
                benchmark::DoNotOptimize(sqlite3_column_text(st, k));
                bytes += static_cast<size_t>(sqlite3_column_bytes(st, k));
                break;
            case SQLITE_BLOB:
                benchmark::DoNotOptimize(sqlite3_column_blob(st, k));
                bytes += static_cast<size_t>(sqlite3_column_bytes(st, k));
                break;
            default:
                break;
            }
        }
        ++rows;
    }
    benchmark::DoNotOptimize(bytes);
    return rows;
}

} // namespace bench
