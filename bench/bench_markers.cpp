// Result markers on a large town: 5,000 cards marked on a 200,000-object grid
// town (PutOrgMarkers, then ClearOrgMarkers) against posting and deleting the same
// notes straight through the edit buffer. The marker bookkeeping (the target hash,
// the identity check before a delete, the edit buffer kept) must stay cheap. And a
// click on a street of that town (its houses and their objects through the map's
// street index) against one scan of the objects for an address.
#include "bench/bench_support.h"

#include "features/mapclicks/map_markers.h"
#include "map/cartorix.h"
#include "towndata/model.h"
#include "towndata/street_houses.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>

namespace {

constexpr int kCards = 5000;

TCartorix& town() {
    static bench::GridTown t = bench::loadGridTown(200000, 3, 800, 600, true);
    return *t.Map;
}

TBase& cards() {
    static TBase base = [] {
        TBase b;
        std::mt19937 rng(5);
        std::uniform_int_distribution<int32_t> target(0, town().ObjectCount() - 1);
        for (int i = 0; i < kCards; ++i) {
            auto card = std::make_unique<TMain>();
            card->Id = i + 1;
            card->MapIds = {target(rng)};
            if (i % 7 == 0) card->Memo = QStringLiteral("memo");
            b.Mains.push_back(std::move(card));
        }
        return b;
    }();
    return base;
}

void markers() {
    PutOrgMarkers(cards(), town());
    ClearOrgMarkers(cards(), town());
}

void direct() {
    TCartorix& map = town();
    const int base = map.ObjectCount();
    for (const auto& card : cards().Mains) {
        const TMapPoint c = map.Objects()[size_t(card->MapIds[0])].LocalCentre;
        map.NewObject();
        map.CurrentObject.Kind = cZametka;
        map.CurrentObject.Class = 50;
        map.CurrentObject.Layer = 50;
        map.SetZametka({c.X, c.Y, QStringLiteral("tar-vin"), QStringLiteral("F-1"), QString::number(card->Id) + u';'});
        map.PostObject();
    }
    for (int i = map.ObjectCount() - 1; i >= base; --i) map.DeleteObjectAt(i, false);
}

void BM_Markers(benchmark::State& state) {
    for (auto _ : state) markers();
}
void BM_DirectNotes(benchmark::State& state) {
    for (auto _ : state) direct();
}
BENCHMARK(BM_Markers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectNotes)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const int count = town().ObjectCount();
    // Taken in turns, so a busy moment of the machine weighs on both alike.
    double m = 1e30, d = 1e30;
    for (int round = 0; round < 9; ++round) {
        m = std::min(m, bench::bestSeconds(1, markers));
        d = std::min(d, bench::bestSeconds(1, direct));
    }
    std::printf("%d cards on %d objects: markers %.1f ms, direct notes %.1f ms\n", kCards, count, m * 1e3, d * 1e3);
    const bool intact = town().ObjectCount() == count;
    if (!intact) std::printf("the town did not come back to its objects\n");
    std::printf("goal markers_vs_direct_notes: %.2f (limit <= 1.5)\n", m / d);

    // Street clicks on streets of every part of the town, each a street of its own.
    TCartorix& map = town();
    TNamedCodes streets;
    map.GetStreets(streets);
    QStringList names;
    for (size_t i = 0; i < streets.size(); i += std::max<size_t>(1, streets.size() / 40)) names << streets[i].first.toUpper();
    // The first street click after a load builds the index and keys every house.
    const auto t0 = std::chrono::steady_clock::now();
    StreetHouses(map, names.front());
    const double build = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    long houses = 0, objects = 0;
    auto clicks = [&] {
        houses = objects = 0;
        for (const QString& name : names) {
            const TStreetHouses h = StreetHouses(map, name);
            TStreet street;
            FillStreetHouses(street, h.Numbers);
            houses += long(street.Houses.size());
            objects += long(h.Objects.size());
        }
    };
    auto scans = [&] {
        for (const QString& name : names) map.FindByAddress(-1, QString(), name, QStringLiteral("1"));
    };
    double click = 1e30, scan = 1e30;
    for (int round = 0; round < 7; ++round) { // in turns, as above
        click = std::min(click, bench::bestSeconds(1, clicks) / double(names.size()));
        scan = std::min(scan, bench::bestSeconds(1, scans) / double(names.size()));
    }
    std::printf("street click: %.1f us (%ld houses, %ld objects in %lld streets), one address scan %.1f us; the "
                "first street click after a load (builds the street index) %.1f ms\n",
                click * 1e6, houses, objects, static_cast<long long>(names.size()), scan * 1e6, build * 1e3);
    std::printf("goal street_click_vs_scan: %.3f (limit <= 0.05)\n", click / scan);
    return intact ? 0 : 1;
}
