// The object painter on a generated grid town: heap allocations per painted
// object once the painter's buffers and caches are warm (the painter's own work:
// the canvas has no target, so no rasterising is counted), and the time per
// object painted onto a real image.
#include "bench/bench_support.h"

#include "map/draw_object.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

namespace {

std::atomic<long long> gAllocations{0};

} // namespace

void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int kObjects = 50000;
constexpr int kWidth = 1920, kHeight = 1080;

bench::GridTown& town() {
    static bench::GridTown t = [] {
        bench::GridTown made = bench::loadGridTown(kObjects, 5, kWidth, kHeight, false);
        TCartorix& map = *made.Map;
        tZevMapOptions& o = map.Options();
        o.NotifyOwner = false;
        o.View3D = true;
        o.View3DAngle = 80;
        o.mpNumberDom = true;
        o.NotifyOwner = true;
        map.DisableDrawing();
        return made;
    }();
    return t;
}

// Paints every object in both passes; returns the number of PaintObject calls.
long long paintAll(TCartorix& map, plat::Canvas& canvas) {
    long long calls = 0;
    for (const TZEVMapObjectMem& obj : map.Objects()) {
        map.PaintObject(obj, canvas, 0);
        ++calls;
        if ((obj.Flags & kFlagTwoPass) != 0) {
            map.PaintObject(obj, canvas, 1);
            ++calls;
        }
    }
    return calls;
}

double allocationsPerObject(double scale, bool gdiPlus) {
    TCartorix& map = *town().Map;
    map.DrawObject().SetUseGDIPlus(gdiPlus);
    map.SetScale(scale);
    map.SetXWind(0);
    map.SetYWind(0);
    plat::Canvas canvas;
    paintAll(map, canvas); // warm: buffers grown, caches filled
    const long long before = gAllocations.load();
    const long long calls = paintAll(map, canvas);
    return double(gAllocations.load() - before) / double(calls);
}

void BM_PaintTownScale(benchmark::State& state) {
    TCartorix& map = *town().Map;
    map.DrawObject().SetUseGDIPlus(state.range(0) != 0);
    map.SetScale(100.0 * kHeight / town().Size.Height);
    map.SetXWind(0);
    map.SetYWind(0);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    plat::Canvas canvas(&image);
    long long calls = 0;
    for (auto _ : state) {
        image.fill(Qt::white);
        calls += paintAll(map, canvas);
    }
    canvas.End();
    state.counters["ns_per_object"] =
        benchmark::Counter(double(calls), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PaintTownScale)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Whole town in view (no house numbers) and street level (3D buildings, numbers).
    const double townScale = 100.0 * kHeight / town().Size.Height;
    const double gdiTown = allocationsPerObject(townScale, false);
    const double gdiPlusTown = allocationsPerObject(townScale, true);
    const double street = allocationsPerObject(400, true);
    std::printf("goal painter_allocations_per_object_gdi: %.4f (limit <= 0.01)\n", gdiTown);
    std::printf("goal painter_allocations_per_object_gdiplus: %.4f (limit <= 0.01)\n", gdiPlusTown);
    std::printf("goal painter_allocations_per_object_street_level: %.4f (limit <= 2)\n", street);
    return 0;
}
