// Hit tests on a town-sized map: 10,000 random clicks on a generated version 14
// map of 200,000 objects of mixed kinds, answered through the grid index and by
// scanning every object.
#include "bench/bench_support.h"

#include "map/cartorix.h"
#include "townbuilder/map_stream.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kObjects = 200000;
constexpr int kClicks = 10000;
constexpr float kExtent = 60000;


struct Town {
    std::unique_ptr<TCartorix> map;
    std::vector<TMapPoint> clicks;
};

Town& town() {
    static Town t = [] {
        Town r;
        r.map = std::make_unique<TCartorix>();
        r.map->resize(800, 600);
        r.map->LoadMapStream(bench::mixedTownStream(kObjects, 11));
        r.map->SetScale(100);
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> coord(-kExtent, kExtent);
        for (int i = 0; i < kClicks; ++i)
            r.clicks.push_back({coord(rng), coord(rng)});
        return r;
    }();
    return t;
}

// All clicks; the number of objects found, so nothing is optimised away.
long clickAll(TCartorix& map, int count) {
    long found = 0;
    for (int i = 0; i < count; ++i) {
        map.ObjectsAtPoint(town().clicks[size_t(i)].X, town().clicks[size_t(i)].Y);
        found += long(map.FoundList.size());
    }
    return found;
}

void BM_HitIndexed(benchmark::State& state) {
    TCartorix& map = *town().map;
    map.SetUseIndex(true);
    for (auto _ : state)
        benchmark::DoNotOptimize(clickAll(map, kClicks));
    state.SetItemsProcessed(int64_t(state.iterations()) * kClicks);
}
BENCHMARK(BM_HitIndexed)->Unit(benchmark::kMillisecond);

void BM_HitScan(benchmark::State& state) {
    TCartorix& map = *town().map;
    map.SetUseIndex(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(clickAll(map, 200));
    state.SetItemsProcessed(int64_t(state.iterations()) * 200);
}
BENCHMARK(BM_HitScan)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TCartorix& map = *town().map;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    long foundIndexed = 0, foundScan = 0;
    map.SetUseIndex(true);
    const double indexed = bench::bestSeconds(3, [&] { foundIndexed = clickAll(map, kClicks); });
    map.SetUseIndex(false);
    const double scan = bench::bestSeconds(1, [&] { foundScan = clickAll(map, kClicks); });
    std::printf("%d clicks on %d objects: index %.1f ms, scan %.1f ms; hits %ld / %ld\n", kClicks,
                map.ObjectCount(), indexed * 1e3, scan * 1e3, foundIndexed, foundScan);
    if (foundIndexed != foundScan) std::printf("the index and the scan disagree\n");
    std::printf("goal hit_index_speedup: %.1f (limit >= 50)\n", scan / indexed);
    return foundIndexed == foundScan ? 0 : 1;
}
