// Editing a loaded town map the way the result markers do: 5,000 notes posted
// through the edit buffer, then deleted from the last, on grid towns of 1,000 and
// 200,000 objects with the grid index on. The time per note must not grow with
// the size of the town.
#include "bench/bench_support.h"

#include "map/cartorix.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>

namespace {

constexpr int kNotes = 5000;

TCartorix& townOf(int objects) {
    static std::map<int, bench::GridTown> towns;
    auto it = towns.find(objects);
    if (it == towns.end()) it = towns.emplace(objects, bench::loadGridTown(objects, 3, 800, 600, true)).first;
    return *it->second.Map;
}

// Posts the notes at spots spread over the town, then deletes them from the last;
// the map is as loaded afterwards.
void postAndDelete(TCartorix& map) {
    const int base = map.ObjectCount();
    const TMapExtents e = map.MapExtents;
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> x(e.MinX, e.MaxX), y(e.MinY, e.MaxY);
    for (int i = 0; i < kNotes; ++i) {
        map.NewObject();
        map.CurrentObject.Kind = cZametka;
        map.CurrentObject.Class = 50;
        map.CurrentObject.Layer = 50 + i % 8;
        map.SetZametka({x(rng), y(rng), QStringLiteral("tar-vin"), QStringLiteral("m1"), QString()});
        map.PostObject();
    }
    for (int i = map.ObjectCount() - 1; i >= base; --i) map.DeleteObjectAt(i, false);
}

void BM_PostAndDeleteNotes(benchmark::State& state) {
    TCartorix& map = townOf(int(state.range(0)));
    for (auto _ : state) postAndDelete(map);
    state.SetItemsProcessed(int64_t(state.iterations()) * kNotes);
}
BENCHMARK(BM_PostAndDeleteNotes)->Arg(1000)->Arg(200000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    TCartorix& small = townOf(1000);
    TCartorix& large = townOf(200000);
    const int smallCount = small.ObjectCount(), largeCount = large.ObjectCount();
    const double s = bench::bestSeconds(5, [&] { postAndDelete(small); });
    const double l = bench::bestSeconds(5, [&] { postAndDelete(large); });
    std::printf("%d notes posted and deleted: %.2f us per note on %d objects, %.2f us on %d objects\n", kNotes,
                s / kNotes * 1e6, smallCount, l / kNotes * 1e6, largeCount);
    const bool intact = small.ObjectCount() == smallCount && large.ObjectCount() == largeCount;
    if (!intact) std::printf("the towns did not come back to their objects\n");
    std::printf("goal edit_note_large_vs_small: %.2f (limit <= 2)\n", l / s);
    return intact ? 0 : 1;
}
