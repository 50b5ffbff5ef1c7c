// The repair pass a load may ask for, on maps whose objects mostly cannot be drawn
// (notes shorter than their fields, a sound polygon every tenth object): its time per
// object must not grow with their number (a delete moving every object after it made
// it quadratic), and it is set against a load of the same stream without it.
#include "bench/bench_support.h"

#include "map/cartorix.h"
#include "townbuilder/map_stream.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace {

QByteArray brokenStream(int count) {
    static std::map<int, QByteArray> streams;
    auto it = streams.find(count);
    if (it != streams.end()) return it->second;
    townbuilder::MapStreamPlan plan;
    plan.Objects.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        townbuilder::MapObjectSpec o;
        o.ID = i + 1;
        const float x = float(i % 1000) * 50, y = float(i / 1000) * 50;
        if (i % 10 == 0) {
            o.Kind = cPolygon;
            o.Points = {{x, y}, {x + 30, y}, {x + 30, y + 20}};
        } else {
            o.Kind = cZametka;
            o.RawPayload = QByteArray(20, '\0');
            o.Count = 20;
        }
        o.LocalCentre = {x, y};
        plan.Objects.push_back(o);
    }
    return streams.emplace(count, townbuilder::mapStreamBytes(plan)).first->second;
}

TCartorix& map() {
    static TCartorix m;
    static const bool sized = [] {
        m.resize(800, 600);
        return true;
    }();
    (void)sized;
    return m;
}

void load(int count, bool repair) {
    map().LoadMapStream(brokenStream(count), repair);
}

void BM_Repair(benchmark::State& state) {
    for (auto _ : state)
        load(int(state.range(0)), true);
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Repair)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PlainLoad(benchmark::State& state) {
    for (auto _ : state)
        load(int(state.range(0)), false);
    state.SetItemsProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_PlainLoad)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // errors.log is written into the current folder.
    QTemporaryDir here;
    if (!here.isValid() || !QDir::setCurrent(here.path())) return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double small = bench::bestSeconds(5, [] { load(10000, true); });
    const double large = bench::bestSeconds(3, [] { load(100000, true); });
    const int left = map().ObjectCount();
    const double plain = bench::bestSeconds(3, [] { load(100000, false); });
    std::printf("repair of 10,000 objects (9,000 broken): %.1f ms; of 100,000: %.1f ms (%d left); "
                "plain load of 100,000: %.1f ms\n",
                small * 1e3, large * 1e3, left, plain * 1e3);
    std::printf("goal map_repair_100k_vs_10k_per_object: %.2f (limit <= 2)\n", large / small / 10);
    // Each broken object is drawn and throws once, as the check asks: that, not the
    // deletes, is what the pass costs over a load.
    std::printf("goal map_repair_vs_plain_load: %.2f (limit <= 100)\n", large / plain);
    return left == 10000 ? 0 : 1;
}
