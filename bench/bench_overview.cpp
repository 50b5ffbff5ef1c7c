// The overview of a 200,000-object town in a 200 x 200 control beside a 1920 x 1080
// map: drawing the view frame after a scroll against a new rendering, and the
// rendering against a full redraw of the map with the whole town in view.
#include "bench_support.h"

#include "map/small_preview.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr int kObjects = 200000;
constexpr int kWidth = 1920, kHeight = 1080;

struct Scene {
    bench::GridTown town = bench::loadGridTown(kObjects, 11, kWidth, kHeight, true);
    TSmallPreView view;
    Scene() {
        TCartorix& map = *town.Map;
        bench::applyOpenedTownOptions(map);
        map.CalcMapExtents();
        view.resize(200, 200);
        view.SetObjectView(1);
        map.SetSmallView(&view);
        map.RenderOverview();
    }
};

Scene& scene() {
    static Scene s;
    return s;
}

void showWholeTown() {
    TCartorix& map = *scene().town.Map;
    const TMapExtents& e = map.MapExtents;
    map.DisableDrawing();
    map.ZoomToRect(e.MinX, e.MinY, e.MaxX, e.MaxY);
    map.EnableDrawing();
}

void fullRedraw() {
    TCartorix& map = *scene().town.Map;
    map.Dirty = true;
    map.Redraw();
}

void renderOverview() { scene().town.Map->RenderOverview(); }

// A scroll of the map moves the frame on the cached picture.
void frameAfterScroll() {
    TCartorix& map = *scene().town.Map;
    static int step = 0;
    map.DisableDrawing();
    map.SetXWind(map.XWind() + ((step++ & 1) != 0 ? 50.0f : -50.0f) * 100.0f / float(map.Scale()));
    map.EnableDrawing();
    map.DrawOverviewFrame();
}

void BM_RenderOverview(benchmark::State& state) {
    showWholeTown();
    for (auto _ : state) renderOverview();
}
BENCHMARK(BM_RenderOverview)->Unit(benchmark::kMillisecond);

void BM_FrameAfterScroll(benchmark::State& state) {
    showWholeTown();
    for (auto _ : state) frameAfterScroll();
}
BENCHMARK(BM_FrameAfterScroll)->Unit(benchmark::kMillisecond);

void BM_FullRedrawWholeTown(benchmark::State& state) {
    showWholeTown();
    for (auto _ : state) fullRedraw();
}
BENCHMARK(BM_FullRedrawWholeTown)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    scene();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    showWholeTown();
    const double render = bench::bestSeconds(5, renderOverview);
    const double frame = bench::bestSeconds(20, frameAfterScroll);
    const double redraw = bench::bestSeconds(5, fullRedraw);
    std::printf("overview render %.2f ms, frame after a scroll %.3f ms, full redraw of the whole town %.2f ms\n",
                render * 1e3, frame * 1e3, redraw * 1e3);
    std::printf("goal overview_frame_vs_render: %.4f (limit <= 0.02)\n", frame / render);
    std::printf("goal overview_render_vs_full_redraw: %.3f (limit <= 1.5)\n", render / redraw);
    return 0;
}
