// Choosing a street in the street search on a 200,000-object town: the houses
// come from the street -> objects index, against one pass that reads the address
// of every object, as a search without the index has to.
#include "bench_support.h"

#include "features/streetsearch/find_form.h"
#include "map/street_index.h"
#include "tests/support/fake_guide_shell.h"
#include "towndata/data_module.h"
#include "towndata/model.h"
#include "towndata/world.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int kObjects = 200000;

bench::GridTown& town() {
    static bench::GridTown t = bench::loadGridTown(kObjects, 7, 800, 600, true);
    return t;
}

TfFindForm& dialog() {
    static TfFindForm* d = [] {
        // The bench chooses streets only; nothing is shown on a main window.
        static testsupport::FakeGuideShell shell;
        auto* f = new TfFindForm(shell);
        f->FormShow();
        return f;
    }();
    return *d;
}

// The street with the most objects: the slowest choice for the index.
QString busiestStreet() {
    TStreetIndex index;
    index.Build(*town().Map);
    TNamedCodes streets;
    town().Map->GetStreets(streets);
    QString best;
    size_t most = 0;
    for (const auto& [name, code] : streets)
        if (index.ObjectsOf(code).size() > most) most = index.ObjectsOf(code).size(), best = name;
    return best;
}

// The houses of Street by a pass over every object, keys sorted and de-duplicated.
size_t fullPass(const QString& Street) {
    TCartorix& map = *town().Map;
    QStringList keys;
    std::vector<int32_t> objects;
    TAdres a;
    const int32_t n = map.ObjectCount();
    for (int32_t i = 0; i < n; ++i) {
        map.AddressStringsOf(map.Objects()[size_t(i)], a);
        if (a.Street == Street) {
            keys.push_back(NormalizeHouseNumber(a.House));
            objects.push_back(i);
        } else if (a.Street1 == Street) {
            keys.push_back(NormalizeHouseNumber(a.House1));
            objects.push_back(i);
        }
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return size_t(keys.size()) + objects.size();
}

void BM_ChooseStreetIndexed(benchmark::State& state) {
    const QString street = busiestStreet();
    for (auto _ : state) {
        dialog().LoadStreetHouses(street);
        benchmark::DoNotOptimize(dialog().Houses.size());
    }
}

void BM_ChooseStreetFullPass(benchmark::State& state) {
    const QString street = busiestStreet();
    for (auto _ : state)
        benchmark::DoNotOptimize(fullPass(street));
}

} // namespace

BENCHMARK(BM_ChooseStreetIndexed)->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_ChooseStreetFullPass)->Unit(benchmark::kMillisecond)->MinTime(0.5);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TWorld world;
    World = &world;
    world.Towns.push_back(
        std::make_unique<TTown>(1, QStringLiteral("Bench"), QStringLiteral("/nowhere"), 2026, 1));
    world.Current = 0;
    world.Towns.front()->Map = town().Map.get();

    const double build = bench::bestSeconds(3, [] {
        TStreetIndex index;
        index.Build(*town().Map);
        benchmark::DoNotOptimize(index.ObjectsOf(0).size());
    });

    // The house keys are ranked once per load, on the first choice.
    const QString busiest = busiestStreet();
    const double ranked = bench::bestSeconds(3, [&] {
        TStreetIndex index;
        index.Build(*town().Map);
        QStringList numbers;
        std::vector<int32_t> objects;
        index.SearchHousesOf(*town().Map, busiest, numbers, objects);
        benchmark::DoNotOptimize(numbers.size());
    });

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The machine's speed drifts: each indexed choice is set against a pass timed
    // right next to it, and the median of those ratios is the figure.
    const QString street = busiestStreet();
    dialog().LoadStreetHouses(street);
    const size_t objects = dialog().HouseObjects.size();
    const qsizetype houses = dialog().Houses.size();
    constexpr int kRounds = 15;
    std::vector<double> ratios;
    for (int round = 0; round < kRounds; ++round) {
        const double p0 = bench::bestSeconds(2, [&] { benchmark::DoNotOptimize(fullPass(street)); });
        const double idx = bench::bestSeconds(5, [&] { dialog().LoadStreetHouses(street); });
        const double p1 = bench::bestSeconds(2, [&] { benchmark::DoNotOptimize(fullPass(street)); });
        ratios.push_back(idx / std::min(p0, p1));
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("street %s: %zu objects, %lld houses; index built once per load in %.1f ms, with the houses "
                "ranked %.1f ms\n",
                qPrintable(street), objects, static_cast<long long>(houses), build * 1e3, ranked * 1e3);
    std::printf("ratios min %.4f median %.4f max %.4f\n", ratios.front(), ratios[kRounds / 2], ratios.back());
    std::printf("goal street_choice_vs_full_pass: %.4f (limit <= 0.05)\n", ratios[kRounds / 2]);
    world.Towns.front()->Map = nullptr;
    World = nullptr;
    return 0;
}
