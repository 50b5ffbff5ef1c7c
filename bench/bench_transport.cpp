// Transport loading at town set-up: the three loaders of TTransport over a
// transp.db of 500 routes and 5,000 platforms (2,500 stops of two platforms
// each) against a bare sqlite3 step over the same three statements and rows.
#include "platform/db.h"
#include "townbuilder/town_db.h"
#include "towndata/transport.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>

namespace {

// Builds a temporary database, then times two ways of reading it: bare sqlite3 calls, and the
// three load methods of a fresh TTransport. Each benchmark adds its own clock readings to
// file-level totals, which main divides into a mean per pass once the runs are over. The database
// has to be written and dbPath set before the benchmarks run, since both open that path read-only.
constexpr int kRoutes = 500;
constexpr int kPlatforms = 5000;
const char* const kStatements[] = {
    "SELECT sprav.id, sprav.name FROM sprav WHERE (((sprav.type)='0'))",
    "SELECT marshrut.* FROM marshrut",
    "SELECT stations.* FROM stations",
};

// Kept outside the benchmark functions because the library may call each one several times while
// it settles on an iteration count; the totals span all those calls.
double bareSeconds = 0, loaderSeconds = 0;
long bareRuns = 0, loaderRuns = 0;
QString dbPath;

void buildDb(const QString& path) {
    townbuilder::TranspDb db;
    db.Types = {{1, QString::fromUtf8("Автобус")},
                {2, QString::fromUtf8("Трамвай")},
                {3, QString::fromUtf8("Троллейбус")},
                {4, QString::fromUtf8("Маршрутное такси")}};
    const QString letters[] = {"", QString::fromUtf8("а"), QString::fromUtf8("к"), QString::fromUtf8("Т")};
    for (int r = 1; r <= kRoutes; ++r) {
        // Names as a town has them: numbers, numbers with a letter, letters first; shuffled.
        const int n = (r * 7919) % kRoutes + 1;
        // 7919 shares no factor with 500, so n takes each value from 1 to 500 once. Route 1 gives
        // 7919 % 500 + 1 = 420 and the second letter, so its name is the number followed by that
        // letter.
        const QString& l = letters[r % 4];
        const QString name = l == QString::fromUtf8("Т") ? l + QString::number(n) : QString::number(n) + l;
        db.Routes.push_back({r, name, 1, 2, r % 4 + 1});
    }
    // Platforms p and p + 2500 get the same name and the same p % 2: 1 and 2501 both end in 31.
    // The 5,000 rows thus carry 2,500 names, the count BM_Loaders expects.
    for (int p = 1; p <= kPlatforms; ++p)
        db.Stations.push_back(
            {p, QString::fromUtf8("Остановка %1").arg((p * 31) % (kPlatforms / 2)), p, p % 2});
    townbuilder::writeTranspDb(path, db);
}

void BM_BareStep(benchmark::State& state) {
    plat::db::Connection c;
    c.Open(dbPath, plat::db::OpenMode::ReadOnly);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        size_t bytes = 0;
        for (const char* sql : kStatements) {
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(c.handle(), sql, -1, &st, nullptr);
            while (sqlite3_step(st) == SQLITE_ROW) {
                const int n = sqlite3_column_count(st);
                for (int k = 0; k < n; ++k) {
                    if (sqlite3_column_type(st, k) == SQLITE_TEXT) {
                        // Text is fetched before its length, so the byte count refers to the UTF-8
                        // form just produced.
                        benchmark::DoNotOptimize(sqlite3_column_text(st, k));
                        bytes += static_cast<size_t>(sqlite3_column_bytes(st, k));
                    } else {
                        bytes += static_cast<size_t>(sqlite3_column_int64(st, k) & 1);
                    }
                }
            }
            sqlite3_finalize(st);
        }
        // Keeps the sum, and with it the column reads, from being optimised away.
        benchmark::DoNotOptimize(bytes);
        bareSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++bareRuns;
    }
}

void BM_Loaders(benchmark::State& state) {
    plat::db::Connection c;
    c.Open(dbPath, plat::db::OpenMode::ReadOnly);
    plat::db::Query q(&c);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        TTransport transport(nullptr, &q);
        transport.LoadTransportTypes();
        transport.LoadRoutes();
        transport.LoadStations();
        // The clock is read before the count check and before transport is destroyed, so neither
        // enters the printed mean.
        loaderSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++loaderRuns;
        if (transport.Routes.size() != static_cast<size_t>(kRoutes) ||
            transport.Stations.size() != static_cast<size_t>(kPlatforms / 2))
            state.SkipWithError("wrong counts");
    }
}

} // namespace

BENCHMARK(BM_BareStep)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Loaders)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    dbPath = dir.filePath("transp.db");
    buildDb(dbPath);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // A benchmark filtered out on the command line leaves its run count at zero; the mean is then
    // 0 instead of a division by zero.
    const double bare = bareRuns > 0 ? bareSeconds / static_cast<double>(bareRuns) : 0;
    const double loaders = loaderRuns > 0 ? loaderSeconds / static_cast<double>(loaderRuns) : 0;
    std::printf("transport loaders: %.3f ms per town; bare sqlite3 step: %.3f ms\n", loaders * 1e3,
                bare * 1e3);
    std::printf("goal transport_loaders_vs_bare_step: %.2f (limit <= 3)\n", bare > 0 ? loaders / bare : 0);
    return 0;
}
