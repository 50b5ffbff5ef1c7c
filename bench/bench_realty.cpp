// Real estate on a 10,000-listing ndv.db: a search through sbNedvFindClick
// (condition, query, listing loader, rendered view) with 2,000 hits against a
// bare sqlite3 run of the same statement and parameters on the same connection;
// and SortNedv by address against a plain std::stable_sort of the same keys.
#include "bench/bench_sql.h"
#include "features/realty/realty.h"
#include "features/realty/realty_page.h"
#include "mainwindow/form1.h"
#include "platform/cp1251.h"
#include "platform/db.h"
#include "platform/richview_view.h"
#include "townbuilder/info_dat.h"
#include "townbuilder/town_db.h"
#include "towndata/data_module.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>

namespace {

constexpr int kListings = 10000;
constexpr int kHits = 2000;

struct Timing {
    double seconds = 0;
    long runs = 0;
    double perRun() const { return runs > 0 ? seconds / static_cast<double>(runs) : 0; }
    template <class F> void add(F f) {
        const auto start = std::chrono::steady_clock::now();
        f();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++runs;
    }
};
Timing bareQuery, fullSearch, plainSort, nedvSort;

void buildTown(const QString& folder) {
    std::mt19937 rng(7);
    townbuilder::NdvDb db;
    const char* deals[] = {"Продажа квартир", "Аренда квартир", "Продажа домов", "Коммерческая", "Обмен"};
    for (int k = 0; k < 5; ++k)
        db.Sprav.push_back({k + 1, QString::fromUtf8(deals[k]), k, 1});
    for (int d = 0; d < 9; ++d)
        db.Sprav.push_back({10 + d, QString::fromUtf8("Район %1").arg(d + 1), d, 0});
    const char* streets[] = {"ул. Ленина",   "пр. Мира",   "ул. Ёлочная",
                             "ул. Заречная", "пер. Южный", "ул. Abc"};
    for (int a = 0; a < 8; ++a)
        db.Agents.push_back({a + 1, QString::fromUtf8("Агентство %1").arg(a + 1), kListings / 8, {}});
    for (int i = 0; i < kListings; ++i) {
        townbuilder::NdvDb::Listing l;
        l.Id = i + 1;
        l.Types = i % 5; // a fifth of the listings is of the searched type
        l.Area = int(rng() % 9);
        l.Komnat = int(rng() % 10) - 4;
        l.Price = 500 + double(rng() % 9000);
        l.Adress = QString::fromUtf8(streets[rng() % 6]) + QStringLiteral(", %1").arg(1 + rng() % 150);
        l.S = QStringLiteral("%1/%2/8").arg(30 + rng() % 60).arg(20 + rng() % 30);
        l.Etazh = QStringLiteral("%1/9").arg(1 + rng() % 9);
        l.Pl = QString::fromUtf8("кирпичный");
        l.Comment = QString::fromUtf8("Хороший ремонт, рядом школа");
        l.IdAgent = db.Agents[rng() % 8].Name;
        l.Tel = QString::number(200000 + i);
        l.DateAdd = 40000 + double(rng() % 30);
        l.IdMap = i;
        l.IdMap2 = i + 1;
        db.Listings.push_back(std::move(l));
    }
    townbuilder::writeInfoDat(folder, townbuilder::InfoDat{.Name = "Bench"});
    townbuilder::writeInfoDb(QDir(folder).filePath("info.db"), townbuilder::sampleInfoDb());
    townbuilder::writeNdvDb(QDir(folder).filePath("ndv.db"), db);
}

TNedvCondition pageCondition() {
    TNedvFilter f;
    f.TypePosition = Form1->Realty->scbNedvTypes->currentIndex();
    for (QCheckBox* b : Form1->Realty->NedvAreaBoxes)
        if (!b->isHidden() && b->isChecked()) f.Areas.push_back(b->property("Tag").toInt());
    f.Rooms.fill(true);
    return NedvCondition(f);
}

void BM_BareQuery(benchmark::State& state) {
    plat::db::Connection& c = DataModule1->ADONedvConnect;
    const TNedvCondition cond = pageCondition();
    long rows = 0;
    for (auto _ : state) {
        bareQuery.add([&] { rows = bench::stepAllRows(c, cond.SQL, cond.Params); });
    }
    if (rows != kHits) state.SkipWithError("wrong row count");
}

void BM_SearchToView(benchmark::State& state) {
    TTown& town = *World->currentTown();
    for (auto _ : state)
        fullSearch.add([] { Form1->Realty->sbNedvFindClick(); });
    if (town.Base->Nedv.size() != static_cast<size_t>(kHits) || Form1->Realty->rvNedvView->Rendering() == nullptr)
        state.SkipWithError("wrong result");
}

RefArray<TNedv> allListings() {
    Form1->Realty->ShowAllNedv(*World->currentTown());
    return World->currentTown()->Base->Nedv;
}

void BM_PlainStableSort(benchmark::State& state) {
    std::vector<QByteArray> keys;
    for (const auto& n : allListings())
        keys.push_back(plat::toCp1251(n->Adress));
    for (auto _ : state) {
        std::vector<QByteArray> k = keys;
        plainSort.add([&] { std::stable_sort(k.begin(), k.end()); });
        benchmark::DoNotOptimize(k.data());
    }
}

void BM_SortNedv(benchmark::State& state) {
    const RefArray<TNedv> listings = allListings();
    for (auto _ : state) {
        RefArray<TNedv> list = listings;
        nedvSort.add([&] { SortNedv(list, 1); });
        benchmark::DoNotOptimize(list.data());
    }
}

} // namespace

BENCHMARK(BM_BareQuery)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_SearchToView)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_PlainStableSort)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_SortNedv)->Unit(benchmark::kMillisecond)->MinTime(0.5);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    buildTown(dir.filePath("Bench"));

    auto dataModule = std::make_unique<TDataModule1>();
    DataModule1 = dataModule.get();
    World->ScanTowns(dir.path());
    World->Current = 0;
    TTown& town = *World->Towns.front();
    town.Base = std::make_unique<TBase>();
    town.Find = std::make_unique<TFind>();
    town.Options = std::make_unique<TOptions>();
    town.History = std::make_unique<THistory>();
    town.Ready = true;

    auto form = std::make_unique<TForm1>();
    Form1 = form.get();
    form->resize(1000, 700);
    form->setEnabled(true);
    form->show();
    Form1->Realty->ConnectRealty(town);
    QCoreApplication::processEvents();

    // Where the time of one search goes, step by step as the search runs: query
    // and listing load, clearing the previous view, the document model, the
    // view's rendering of what it shows first, the events after it.
    Form1->Realty->sbNedvFindClick();
    constexpr int kPhases = 5;
    double phases[kPhases] = {1e30, 1e30, 1e30, 1e30, 1e30};
    for (int round = 0; round < 5; ++round) {
        Timing t[kPhases];
        plat::RichView& view = *Form1->Realty->rvNedvView;
        t[0].add([] {
            DataModule1->ADONedvQuery.Close();
            DataModule1->ADONedvQuery.Open();
        });
        t[1].add([&] { view.Clear(); });
        t[2].add([&] { BuildRealtyDocument(view.Data(), {town.Base.get(), town.Options.get(), {}}, 0); });
        t[3].add([&] { view.Format(); });
        t[4].add([] { QCoreApplication::processEvents(); });
        for (int k = 0; k < kPhases; ++k)
            phases[k] = std::min(phases[k], t[k].seconds);
    }
    // Not in the goal: scrolling on from the top to the last listing once, which
    // builds and renders the listings the search left for later.
    Timing toEnd;
    {
        Form1->Realty->sbNedvFindClick();
        plat::RichView& view = *Form1->Realty->rvNedvView;
        toEnd.add([&] {
            for (int k = 0; k < 100 && !view.Rendering()->Complete(); ++k)
                view.ScrollTo(view.DocumentHeight());
        });
        view.ScrollToTop();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("search to view %.1f ms, bare query %.1f ms; SortNedv %.2f ms, plain sort %.2f ms\n",
                fullSearch.perRun() * 1e3, bareQuery.perRun() * 1e3, nedvSort.perRun() * 1e3,
                plainSort.perRun() * 1e3);
    std::printf("phases: query and load %.1f ms, clearing the view %.1f ms, document %.1f ms, view's first "
                "rendering %.1f ms, events %.1f ms\n",
                phases[0] * 1e3, phases[1] * 1e3, phases[2] * 1e3, phases[3] * 1e3, phases[4] * 1e3);
    std::printf("scrolling on to the last of %d listings once: %.0f ms\n", kHits, toEnd.seconds * 1e3);
    std::printf("goal realty_search_vs_sql: %.2f (limit <= 4)\n",
                bareQuery.perRun() > 0 ? fullSearch.perRun() / bareQuery.perRun() : 0);
    std::printf("goal realty_sort_vs_stable_sort: %.2f (limit <= 2)\n",
                plainSort.perRun() > 0 ? nedvSort.perRun() / plainSort.perRun() : 0);

    Form1 = nullptr;
    form.reset();
    DataModule1 = nullptr;
    dataModule.reset();
    return 0;
}
