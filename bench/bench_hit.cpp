// Hit tests on town-sized maps, answered through the hit index and by scanning
// every object: clicks on and beside object centres of the dense grid town the
// render bench draws (200,000 objects), at the program's start scale and at
// street scale with 3D buildings; and random clicks on a map of 200,000 objects
// of mixed kinds. The index answers 10,000 clicks, the scan the first 400 of them,
// and both must find the same objects in the same order for each of those; a click
// that builds the hit index itself (after the index was switched off and on: a large
// load builds it aside, see bench_scale) is timed on its own.
#include "bench/bench_support.h"

#include "map/cartorix.h"
#include "townbuilder/map_stream.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <malloc.h>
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

// What each click found, in order, through the index and by the scan.
bool sameAnswers(TCartorix& map, const std::vector<TMapPoint>& clicks, int count) {
    std::vector<std::vector<int32_t>> indexed;
    map.SetUseIndex(true);
    for (int i = 0; i < count; ++i) {
        map.ObjectsAtPoint(clicks[size_t(i)].X, clicks[size_t(i)].Y);
        indexed.push_back(map.FoundList);
    }
    map.SetUseIndex(false);
    bool same = true;
    for (int i = 0; i < count; ++i) {
        map.ObjectsAtPoint(clicks[size_t(i)].X, clicks[size_t(i)].Y);
        same = same && map.FoundList == indexed[size_t(i)];
    }
    map.SetUseIndex(true);
    return same;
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
BENCHMARK(BM_HitScan)->Unit(benchmark::kMillisecond)->Iterations(1);

// Clicks on and beside object centres of the grid town, in a 1300 x 920 view.
struct GridClicks {
    bench::GridTown town;
    std::vector<TMapPoint> clicks;
};

GridClicks& gridClicks() {
    static GridClicks g = [] {
        GridClicks r;
        r.town = bench::loadGridTown(kObjects, 11, 1300, 920, true);
        const TZevMapList& list = r.town.Map->Objects();
        std::mt19937 rng(17);
        for (int i = 0; i < kClicks / 2; ++i) {
            const TMapPoint c = list[size_t(rng() % list.size())].LocalCentre;
            r.clicks.push_back(c);
            r.clicks.push_back({c.X + 9, c.Y + 9}); // beside it, often on the street or the next house
        }
        return r;
    }();
    return g;
}

// Index against scan at one scale; the speedup, and whether both found the same.
double gridSpeedup(const char* name, double scale, bool view3D, bool& agree) {
    GridClicks& g = gridClicks();
    TCartorix& map = *g.town.Map;
    map.SetScale(scale);
    map.Options().View3D = view3D;
    auto click = [&](int count) {
        long found = 0;
        for (int i = 0; i < count; ++i) {
            map.ObjectsAtPoint(g.clicks[size_t(i)].X, g.clicks[size_t(i)].Y);
            found += long(map.FoundList.size());
        }
        return found;
    };
    constexpr int kScanClicks = 400;
    long indexedFound = 0;
    map.SetUseIndex(true);
    const double indexed = bench::bestSeconds(3, [&] { indexedFound = click(kClicks); }) / kClicks;
    map.SetUseIndex(false);
    const double scan = bench::bestSeconds(1, [&] { click(kScanClicks); }) / kScanClicks;
    agree = sameAnswers(map, g.clicks, kScanClicks) && agree;
    std::printf("grid town, %s (Scale %.0f%s): index %.2f us a click, scan %.0f us; %ld hits in %d clicks\n",
                name, scale, view3D ? ", 3D" : "", indexed * 1e6, scan * 1e6, indexedFound, kClicks);
    return scan / indexed;
}

// The heap's bytes in use.
double heapBytes() {
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks) + double(m.hblkhd);
}

// A click on a map whose hit index is not built builds it: its time and what the
// index holds of the heap, once.
void firstClick(TCartorix& map, const char* name) {
    map.SetUseIndex(false);
    map.SetUseIndex(true);
    const double before = heapBytes();
    const auto t0 = std::chrono::steady_clock::now();
    map.ObjectsAtPoint(0, 0);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%s: a click building the hit index %.1f ms, the index %.1f bytes per object; %d levels, "
                "finest cell %.0f units\n",
                name, s * 1e3, (heapBytes() - before) / double(map.ObjectCount()),
                map.Index().Near().Levels(), map.Index().Near().FinestCell());
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TCartorix& map = *town().map;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    constexpr int kScanClicks = 400;
    firstClick(map, "mixed town");
    long foundIndexed = 0;
    map.SetUseIndex(true);
    const double indexed = bench::bestSeconds(3, [&] { foundIndexed = clickAll(map, kClicks); }) / kClicks;
    map.SetUseIndex(false);
    const double scan = bench::bestSeconds(1, [&] { clickAll(map, kScanClicks); }) / kScanClicks;
    bool agree = sameAnswers(map, town().clicks, kScanClicks);
    std::printf("mixed town, random clicks on %d objects: index %.2f us a click, scan %.0f us, speedup %.1f; "
                "%ld hits in %d clicks\n",
                map.ObjectCount(), indexed * 1e6, scan * 1e6, scan / indexed, foundIndexed, kClicks);
    firstClick(*gridClicks().town.Map, "grid town");
    // The program opens the demo town at Scale 20; street scale shows the buildings raised.
    const double start = gridSpeedup("start scale", 20, false, agree);
    const double street = gridSpeedup("street scale", 400, true, agree);
    if (!agree) std::printf("the index and the scan disagree\n");
    std::printf("goal hit_index_speedup: %.1f (limit >= 50)\n", std::min(start, street));
    return agree ? 0 : 1;
}
