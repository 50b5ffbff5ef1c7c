// The object painter on a generated grid town: heap allocations per painted
// object once the painter's buffers and caches are warm, on a canvas without a
// target (the painter's own work) and on a real image (with Qt's rasterising),
// and the time per object painted onto an image. Every malloc, calloc and
// realloc is counted, operator new's and Qt's containers' alike.
#include "bench/bench_support.h"

#include "map/draw_object.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

std::atomic<long long> gAllocations{0};

} // namespace

// The C allocator, interposed for the whole process (glibc's own entry points underneath).
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void __libc_free(void* p);

void* malloc(std::size_t size) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return __libc_realloc(p, size);
}
void free(void* p) noexcept { __libc_free(p); }
}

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

double allocationsPerObject(double scale, bool gdiPlus, bool onImage = false) {
    TCartorix& map = *town().Map;
    map.DrawObject().SetUseGDIPlus(gdiPlus);
    map.SetScale(scale);
    map.SetXWind(0);
    map.SetYWind(0);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    plat::Canvas canvas(onImage ? &image : nullptr);
    paintAll(map, canvas); // warm: buffers grown, caches filled
    const long long before = gAllocations.load();
    const long long calls = paintAll(map, canvas);
    const long long allocations = gAllocations.load() - before;
    if (onImage) canvas.End();
    return double(allocations) / double(calls);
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
    const double streetImage = allocationsPerObject(400, true, true);
    std::printf("goal painter_allocations_per_object_gdi: %.4f (limit <= 0.01)\n", gdiTown);
    std::printf("goal painter_allocations_per_object_gdiplus: %.4f (limit <= 0.01)\n", gdiPlusTown);
    std::printf("goal painter_allocations_per_object_street_level: %.4f (limit <= 0.05)\n", street);
    std::printf("goal painter_allocations_per_object_street_level_image: %.4f (limit <= 0.05)\n", streetImage);
    return 0;
}
