// Card result loading: OpenCards over 5,000 result rows of a 50,000-card
// info.db against a bare sqlite3 step over the same statement and rows.
#include "mainwindow/form1.h"
#include "platform/db.h"
#include "townbuilder/info_dat.h"
#include "townbuilder/town_db.h"
#include "towndata/data_module.h"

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

// Writes a town database into a temporary folder, opens it through the program's data module and
// World, and times two readers over the same result. Each reader adds its seconds and rows to a
// global Timing, and main turns these into a time per row and a ratio. The town must be on disk
// before ScanTowns, and DataModule1 and World->Towns must be filled before the benchmarks run.
constexpr int kCards = 50000;
// Follows from kCards and the filter in kResultSql: every tenth Id of 50,000 gives 5,000 rows. If
// one of the three changes, the others must follow.
constexpr int kResultRows = 5000;
const char* const kResultSql = "SELECT * FROM Main WHERE Id % 10 = 0 ORDER BY Title COLLATE RU";

// Sums over all calls of a benchmark function, including the library's trial runs for MinTime, so
// perRow is a mean over everything timed. It is 0 when nothing ran.
struct Timing {
    double seconds = 0;
    long rows = 0;
    double perRow() const { return rows > 0 ? seconds / static_cast<double>(rows) : 0; }
};
Timing bare, loader;

QString townFolder;

void buildTown(const QString& folder) {
    townbuilder::InfoDb db;
    db.Town.Name = "Bench";
    const QString words[] = {QString::fromUtf8("Пекарня"), QString::fromUtf8("Аптека"),
                             QString::fromUtf8("Ёлка"),    QString::fromUtf8("Магазин"),
                             QString::fromUtf8("Салон"),   "Studio"};
    const QByteArray gif = townbuilder::minimalGif();
    db.Cards.reserve(kCards);
    for (int i = 1; i <= kCards; ++i) {
        townbuilder::Card c;
        c.Id = i;
        // 7919 shares no factor with 50,000, so each card gets its own number and the Id order is
        // not the title order. Card 10 gets words[4] and 79190 % 50000 = 29190; the largest
        // product, 395,950,000, still fits an int.
        c.Title = words[i % 6] + QStringLiteral(" №%1").arg((i * 7919) % kCards);
        c.Memo = QString::fromUtf8("Режим работы: ежедневно с 9 до 21. Доставка по городу, оплата картой. ") +
                 QString::number(i);
        c.Ids = QStringLiteral("%1;%2;").arg(i).arg(i + 1);
        c.Color = i % 4;
        // Each such Id is also a multiple of 10, so 1,000 of the 5,000 result rows carry a picture
        // blob.
        if (i % 50 == 0) {
            c.Header = " logo.gif ";
            c.HeaderB = gif;
        }
        c.Rubrics = {words[i % 5]};
        c.Addresses = {
            townbuilder::Address{.Street = QStringLiteral("Street %1").arg(i % 300),
                                 .Number = QString::number(i % 90),
                                 .MapId = i,
                                 .Phones = {townbuilder::Phone{.Phone = QString::number(200000 + i)}}}};
        db.Cards.push_back(std::move(c));
    }
    townbuilder::writeInfoDat(folder, townbuilder::InfoDat{.Name = "Bench"});
    townbuilder::writeInfoDb(QDir(folder).filePath("info.db"), db);
}

void BM_BareStep(benchmark::State& state) {
    plat::db::Connection c;
    c.Open(QDir(townFolder).filePath("info.db"), plat::db::OpenMode::ReadOnly);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(c.handle(), kResultSql, -1, &st, nullptr);
        const long rows = bench::stepAllColumns(st);
        sqlite3_finalize(st);
        bare.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        bare.rows += rows;
    }
}

void BM_OpenCards(benchmark::State& state) {
    TDataModule1& dm = *DataModule1;
    TTown& town = *World->Towns.front();
    TDataModule1::ConnectTownDb(dm.ADOConnection1, town, "info.db");
    dm.QMain.SQL = kResultSql;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        OpenCards(dm.QMain, town);
        loader.seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        loader.rows += static_cast<long>(town.Base->Mains.size());
    }
    // Looks at the list after the last run, so a loader that appended to Mains instead of
    // refilling it would fail here from its second run on.
    if (town.Base->Mains.size() != static_cast<size_t>(kResultRows)) state.SkipWithError("wrong row count");
}

} // namespace

BENCHMARK(BM_BareStep)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_OpenCards)->Unit(benchmark::kMillisecond)->MinTime(1.0);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    townFolder = dir.filePath("Bench");
    buildTown(townFolder);

    auto dataModule = std::make_unique<TDataModule1>();
    DataModule1 = dataModule.get();
    World->ScanTowns(dir.path());
    World->Current = 0;
    auto form = std::make_unique<TForm1>();
    Form1 = form.get();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("OpenCards: %.3f us per row; bare sqlite3 step: %.3f us per row\n", loader.perRow() * 1e6,
                bare.perRow() * 1e6);
    const double ratio = bare.perRow() > 0 ? loader.perRow() / bare.perRow() : 0;
    std::printf("goal qmain_afteropen_vs_bare_step: %.2f (limit <= 3)\n", ratio);

    // Torn down in reverse of creation, the form before the data module, and each global is
    // cleared before its object is destroyed.
    Form1 = nullptr;
    form.reset();
    DataModule1 = nullptr;
    dataModule.reset();
    return 0;
}
