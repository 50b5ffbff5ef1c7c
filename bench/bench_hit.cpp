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

QByteArray townStream() {
    using namespace townbuilder;
    std::mt19937 rng(11);
    auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    MapStreamPlan s;
    for (int i = 0; i < 3000; ++i)
        s.Streets.push_back({QStringLiteral("Улица %1").arg(i), int16_t(i)});
    s.NextStreetCode = 3000;
    s.Objects.reserve(kObjects);
    for (int i = 0; i < kObjects; ++i) {
        MapObjectSpec o;
        o.ID = i + 1;
        o.Layer = int(rng() % 20) - 5;
        const float x = uni(-kExtent, kExtent), y = uni(-kExtent, kExtent);
        o.LocalCentre = {x, y};
        const int pick = int(rng() % 100);
        if (pick < 55) { // buildings with addresses
            o.Kind = 0;
            o.Height = uni(0, 30);
            const int n = 4 + int(rng() % 9);
            for (int k = 0; k < n; ++k)
                o.Points.push_back({x + uni(-20, 20), y + uni(-20, 20)});
            o.Address =
                MapAddressSpec{-1, int16_t(rng() % 3000), QByteArray::number(int(rng() % 200)), -1, {}};
        } else if (pick < 80) { // streets and rivers
            o.Kind = 1;
            o.Width = uni(0, 12);
            const int n = 2 + int(rng() % 19);
            for (int k = 0; k < n; ++k)
                o.Points.push_back({x + k * 30.0f, y + uni(-30, 30)});
        } else if (pick < 93) {
            o.Kind = 3;
            o.Text = {x,
                      y,
                      int32_t(rng() % 3600),
                      uint8_t(rng() % 2),
                      uni(3, 30),
                      QStringLiteral("ул. Мира %1").arg(i % 500)};
        } else if (pick < 98) {
            o.Kind = 7;
            o.Note = {x, y, QStringLiteral("tar-vin"), QStringLiteral("pin"), 0, QStringLiteral("Аптека")};
        } else {
            o.Kind = 8;
            for (int m = 0; m < 3; ++m) {
                MapObjectSpec member;
                member.Kind = 1;
                member.Points = {{x, y}, {x + 10, y + m}};
                o.Members.push_back(member);
            }
        }
        s.Objects.push_back(std::move(o));
    }
    return mapStreamBytes(s);
}

struct Town {
    std::unique_ptr<TCartorix> map;
    std::vector<TMapPoint> clicks;
};

Town& town() {
    static Town t = [] {
        Town r;
        r.map = std::make_unique<TCartorix>();
        r.map->resize(800, 600);
        r.map->LoadMapStream(townStream());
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
