// Events loading: TfAfisha::LoadFilms of every event of a 2,000-event afisha.db
// (venues, date ranges, start times) against opening the file and stepping the
// same events statement with bare sqlite3 calls.
#include "features/events/events_window.h"
#include "platform/db.h"
#include "platform/rtl.h"
#include "townbuilder/town_db.h"
#include "towndata/data_module.h"
#include "towndata/model.h"
#include "towndata/world.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include "bench/bare_sqlite.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr int kEvents = 2000;
constexpr int kVenues = 60;

// Running totals over all timed iterations. The library may call a benchmark function several
// times while it settles on an iteration count, and those trial rounds stay in the totals too.
// perCall is therefore a mean, and 0 when nothing ran.
struct Timing {
    double seconds = 0;
    long calls = 0;
    double perCall() const { return calls > 0 ? seconds / static_cast<double>(calls) : 0; }
};
Timing bare, loader;
QString dbPath;
long rowsPerLoad = 0;

// Every value comes from arithmetic on the loop counters, so each run writes the same rows
// relative to the fixed day below and timings stay comparable.
void buildDb(const QString& path) {
    townbuilder::AfishaDb db;
    for (int t = 1; t <= 7; ++t)
        db.Sprav.push_back({t, QStringLiteral("Тип %1").arg(t), {}});
    for (int v = 1; v <= kVenues; ++v)
        db.Places.push_back({v,
                             1000 + v,
                             QStringLiteral("Площадка %1").arg(v),
                             QString::fromUtf8("Касса работает ежедневно с 10:00 до 20:00"),
                             0,
                             {}});
    const plat::TDateTime today = plat::EncodeDate(2026, 12, 1);
    int show = 0;
    for (int e = 1; e <= kEvents; ++e) {
        db.Measures.push_back(
            {e,
             QStringLiteral("Событие %1").arg(e),
             QString::fromUtf8("Описание события, достаточно длинное для списка. ").repeated(4),
             0,
             e % 7 + 1,
             {}});
        // One to three venues in turn, which makes 4,001 shows for the 2,000 events.
        const int venues = 1 + e % 3;
        for (int v = 0; v < venues; ++v) {
            // The start falls between 10 days before today and 29 days after it: event 1 at its
            // first venue gives 7 % 40 - 10 = -3.
            const int start = (e * 7 + v * 3) % 40 - 10;
            // Every fourth event runs 14 days further; the others end on the day they start.
            const int length = e % 4 == 0 ? 14 : 0;
            // The step of 17 keeps the venues of one event distinct: event 2 gets 3, 20 and 37.
            // The show number is raised here, and the start times below refer to it.
            db.Shows.push_back(
                {++show, e, (e + v * 17) % kVenues + 1, today + start, today + start + length});
            // None to four start times, at 10:30, 13:30, 16:30 and 19:30.
            const int times = (e + v) % 5;
            for (int t = 0; t < times; ++t)
                db.Seanses.push_back({show, plat::EncodeTime(10 + 3 * t, 30, 0)});
        }
    }
    townbuilder::writeAfishaDb(path, db);
}

void BM_BareQuery(benchmark::State& state) {
    const QByteArray path = dbPath.toUtf8();
    const QByteArray sql = TfAfisha::EventsStatement().toUtf8();
    for (auto _ : state) {
        // Opening, preparing and closing are all inside the timed span, so no iteration profits
        // from a connection or statement left by the one before.
        const auto start = std::chrono::steady_clock::now();
        sqlite3* db = nullptr;
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
        // The same bounds that BM_LoadFilms passes, so both sides ask for the same range.
        sqlite3_bind_int64(st, sqlite3_bind_parameter_index(st, ":dstart"), 0);
        sqlite3_bind_int64(st, sqlite3_bind_parameter_index(st, ":dend"), 99999);
        const long rows = bench::stepAllColumns(st);
        sqlite3_finalize(st);
        sqlite3_close(db);
        bare.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++bare.calls;
        rowsPerLoad = rows;
    }
}

void BM_LoadFilms(benchmark::State& state) {
    // Built once, outside the timing; each iteration reloads into the same window.
    TfAfisha window;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        window.LoadFilms(0, 99999);
        loader.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++loader.calls;
    }
    // Checked after the last load: a repeated load must replace the events, not add to them.
    if (window.CurrentAfisha->Measures.size() != static_cast<size_t>(kEvents))
        state.SkipWithError("wrong events");
}

} // namespace

BENCHMARK(BM_BareQuery)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_LoadFilms)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char** argv) {
    // Must precede the QApplication, which picks its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString folder = dir.filePath("town");
    QDir().mkpath(folder);
    dbPath = QDir(folder).filePath("afisha.db");
    buildDb(dbPath);
    TWorld world;
    world.Towns.push_back(std::make_unique<TTown>(1, QStringLiteral("Bench"), folder, 2026, 12));
    world.Current = 0;
    // The global points at a local, so it is set before the benchmarks run and cleared before main
    // returns.
    World = &world;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("LoadFilms: %.2f ms; bare sqlite3 open and step: %.2f ms (%ld rows, %d events)\n",
                loader.perCall() * 1e3, bare.perCall() * 1e3, rowsPerLoad, kEvents);
    // Without a bare run, as when a benchmark filter leaves it out, the ratio is 0 instead of a
    // division by zero.
    const double ratio = bare.perCall() > 0 ? loader.perCall() / bare.perCall() : 0;
    std::printf("goal loadfilms_vs_bare_query: %.2f (limit <= 2)\n", ratio);
    World = nullptr;
    return 0;
}
