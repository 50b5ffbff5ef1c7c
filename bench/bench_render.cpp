// Drawing a town-sized map as the program shows it: a generated grid town of
// 200,000 objects in a map made by the program's own CreateTownMap and set up
// with the options the town set-up applies (3D and house-number thresholds, the
// class filter of the scale, smoothing, GDI+). Two views: a 1300 x 920 window at
// the start scale and a 1920 x 1080 street corner with 3D buildings and house
// numbers. Measures a full frame and a 50-pixel scroll step, each with its
// repaint, and the full frame against drawing the same primitives straight
// through one QPainter. Built with VELMORA_BENCH_RATIO=2 (bench_render_hidpi), the
// same on a screen of device pixel ratio 2, the raw QPainter frame at that ratio too.
#include "bench/bench_support.h"
#include "bench/direct_painter.h"

#include "map/cartorix.h"
#include "map/draw_object.h"
#include "map/geometry.h"
#include "towndata/model.h"
#include "mainwindow/town_map.h"
#include "towndata/town_setup.h"
#include "townbuilder/grid_town.h"

#include <QApplication>
#include <QPainter>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kObjects = 200000;

// The demo town's Town row: start scale, class thresholds, 3D and house numbers, smoothing.
constexpr double kStartScale = 20;
constexpr int kScaleMA = 20, kScaleFNT = 12, kScaleSCND = 30;
constexpr int kMin3D = 80, kMinAddress = 120, kAntiAliasing = 3;

struct ViewSpec {
    const char* Name;
    int Width, Height;
    double Scale;
    float Cx, Cy;
};
constexpr ViewSpec kStart{"start", 1300, 920, kStartScale, 0, 0};
constexpr ViewSpec kStreet{"street", 1920, 1080, 400, 130, 70};

struct Town {
    std::unique_ptr<TTown> Model;
    std::unique_ptr<QWidget> Tab;
    TCartorix* Map = nullptr;
};

std::unique_ptr<Town> gTown; // dropped before the application

Town& town() {
    if (!gTown) gTown = std::make_unique<Town>([] {
        Town made;
        made.Model = std::make_unique<TTown>(1, QStringLiteral("grid"), QString(), 2026, 1);
        made.Tab = std::make_unique<QWidget>();
        made.Tab->resize(kStart.Width, kStart.Height);
        CreateTownMap(*made.Model, made.Tab.get());
        TCartorix& map = *made.Model->Map;
        made.Map = &map;
        map.DisableDrawing();
        map.LoadMapStream(townbuilder::mapStreamBytes(townbuilder::gridTownPlan(kObjects, 11, nullptr)));
        // What the town set-up does after the map is loaded.
        tZevMapOptions& o = map.Options();
        o.NotifyOwner = false;
        o.MinScale3D = float(kMin3D);
        o.MinScaleAddress = kMinAddress;
        o.View3D = true;
        o.View3DAngle = 80;
        o.mpNumberDomBorderColor = 15790320;
        o.mpNumberDomBorder = false;
        o.AntiAliasing = zevSmothing(SmoothingCode(kAntiAliasing));
        o.UseGDIPlus = true;
        o.NotifyOwner = true;
        for (int code = 300; code <= 319; ++code) map.SetClassVisible(code, false);
        map.SetBackgroundColor(12779213);
        map.SetUseIndex(true);
        map.SetFilter(true);
        made.Tab->show();
        map.EnableDrawing();
        map.ApplyOptions();
        return made;
    }());
    return *gTown;
}

TCartorix& map() { return *town().Map; }

// A view as described: the window's size, the scale's class filter, centred on its point, drawn.
void show(const ViewSpec& v) {
    TCartorix& m = map();
    m.DisableDrawing();
    town().Tab->resize(v.Width, v.Height);
    QCoreApplication::processEvents();
    m.resize(v.Width, v.Height);
    m.SetScale(v.Scale);
    for (const auto& [code, visible] : LayersAtLoad(v.Scale, kScaleMA, kScaleFNT, kScaleSCND))
        m.SetClassVisible(code, visible);
    m.SetXWind(float(v.Cx - v.Width * 50.0 / v.Scale));
    m.SetYWind(float(v.Cy - v.Height * 50.0 / v.Scale));
    m.EnableDrawing();
    m.ApplyOptions();
}

// A frame as a view change draws it: the whole back buffer, then the window.
void fullFrame() {
    TCartorix& m = map();
    m.Dirty = true;
    m.Redraw();
    m.Repaint();
}

// A step right and one back, as the edge scroll steps: the strip and the window each time.
void scrollStep() {
    TCartorix& m = map();
    const int step = m.Options().StepScroll;
    m.ScrollBy(2, step, step);
    m.Repaint();
    m.ScrollBy(0, step, step);
    m.Repaint();
}

bench::DirectPainter& direct() {
    static bench::DirectPainter d;
    return d;
}

const ViewSpec& viewOf(const benchmark::State& state) { return state.range(0) == 0 ? kStart : kStreet; }

void BM_FullFrame(benchmark::State& state) {
    show(viewOf(state));
    for (auto _ : state) fullFrame();
}
BENCHMARK(BM_FullFrame)->Arg(0)->Arg(1)->ArgNames({"street"})->Unit(benchmark::kMillisecond);

void BM_ScrollStep(benchmark::State& state) {
    show(viewOf(state));
    for (auto _ : state) scrollStep();
    state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(BM_ScrollStep)->Arg(0)->Arg(1)->ArgNames({"street"})->Unit(benchmark::kMillisecond);

void BM_QPainterDirect(benchmark::State& state) {
    show(viewOf(state));
    for (auto _ : state) direct().Draw(map());
}
BENCHMARK(BM_QPainterDirect)->Arg(0)->Arg(1)->ArgNames({"street"})->Unit(benchmark::kMillisecond);

size_t visibleObjects(const TCartorix& m) {
    size_t n = 0;
    for (const auto& l : m.LayerLists) n += l.size();
    for (const auto& l : m.ExtrudedLists) n += l.size();
    return n;
}

// The median of a list of times.
double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

#ifndef VELMORA_BENCH_RATIO
#define VELMORA_BENCH_RATIO 1
#endif

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    constexpr int ratio = VELMORA_BENCH_RATIO;
    if (ratio != 1) qputenv("QT_SCALE_FACTOR", QByteArray::number(ratio));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    town();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const char* keep = std::getenv("VELMORA_RENDER_IMAGES"); // a folder for the two pictures of each view
    const QByteArray only = qgetenv("VELMORA_RENDER_VIEW");  // one view's figures alone, for profiles
    for (const ViewSpec* v : {&kStart, &kStreet}) {
        if (!only.isEmpty() && only != v->Name) continue;
        show(*v);
        const size_t visible = visibleObjects(map());
        // Rounds of a frame, a scroll step and the direct drawing in turn, so that the
        // load of other work on the machine falls on all three alike.
        std::vector<double> fulls, scrolls, painters;
        for (int round = 0; round < 11; ++round) {
            fulls.push_back(bench::bestSeconds(1, fullFrame));
            scrolls.push_back(bench::bestSeconds(1, scrollStep) / 2);
            // The lists of the last full redraw are those the direct painter draws.
            fullFrame();
            painters.push_back(bench::bestSeconds(1, [] { direct().Draw(map()); }));
        }
        const double full = median(fulls), scroll = median(scrolls), painter = median(painters);
        if (keep != nullptr) {
            map().Picture().save(QStringLiteral("%1/%2-engine.png").arg(keep, v->Name));
            direct().Image().save(QStringLiteral("%1/%2-qpainter.png").arg(keep, v->Name));
        }
        std::printf("%s view %dx%d at ratio %d (Scale %.0f): %zu visible objects; full frame %.2f ms, scroll step "
                    "%.2f ms, QPainter alone %.2f ms\n",
                    v->Name, v->Width, v->Height, ratio, v->Scale, visible, full * 1e3, scroll * 1e3,
                    painter * 1e3);
        const char* tag = ratio == 1 ? "" : "ratio2_";
        std::printf("goal render_%sscroll_step_vs_full_%s: %.3f (limit <= %s)\n", tag, v->Name, scroll / full,
                    v == &kStart ? "0.15" : "0.25");
        std::printf("goal render_%sengine_vs_qpainter_%s: %.3f (limit <= 1.5)\n", tag, v->Name, full / painter);
    }
    gTown.reset();
    return 0;
}
