// Drawing a town-sized map: a generated grid town of 200,000 objects in a
// 1920 x 1080 view, at street level (3D buildings) and with the whole town in
// view. Measures the full redraw, a 50-pixel scroll against it, and the full
// redraw against drawing the same visible primitives straight through QPainter.
#include "bench/bench_support.h"

#include "map/cartorix.h"
#include "map/geometry.h"
#include "townbuilder/grid_town.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kObjects = 200000;
constexpr int kWidth = 1920, kHeight = 1080;
constexpr double kStreetScale = 400;

bench::GridTown& town() {
    static bench::GridTown t = [] {
        bench::GridTown made = bench::loadGridTown(kObjects, 11, kWidth, kHeight, true);
        bench::applyOpenedTownOptions(*made.Map);
        return made;
    }();
    return t;
}

double wholeTownScale() { return 100.0 * kHeight / town().Size.Height; }

// Centres the view on a point at a scale and redraws.
void showAt(TCartorix& map, double scale, float cx, float cy) {
    map.DisableDrawing();
    map.SetScale(scale);
    map.EnableDrawing();
    map.SetXWind(float(cx - kWidth * 50.0 / scale));
    map.SetYWind(float(cy - kHeight * 50.0 / scale));
    map.Dirty = true;
    map.Redraw();
}

void showStreet() { showAt(*town().Map, kStreetScale, 130, 70); }
void showTown() { showAt(*town().Map, wholeTownScale(), 0, 0); }

void fullRedraw() {
    TCartorix& map = *town().Map;
    map.Dirty = true;
    map.Redraw();
}

// Right, then back left: the view stays where the round started.
void scroll50() {
    TCartorix& map = *town().Map;
    map.ScrollBy(2, 50, 50);
    map.ScrollBy(0, 50, 50);
}

// The primitives the painter draws for the visible objects, in the same order,
// straight through one QPainter: flat shapes, both passes of the cased lines,
// texts with their halo, and the walls and roof of every extruded building.
class DirectPainter {
public:
    explicit DirectPainter(TCartorix& map) : map_(map), image_(kWidth, kHeight, QImage::Format_RGB32) {}

    void Draw() {
        QPainter p(&image_);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        p.fillRect(image_.rect(), QColor(0, 128, 0));
        const TZevMapList& list = map_.Objects();
        const bool extrudedShown = map_.Scale() >= double(map_.Options().MinScale3D.get());
        for (size_t li = 0; li < map_.LayerLists.size(); ++li) {
            for (int32_t i : map_.LayerLists[li]) drawObject(p, list[size_t(i)], 0);
            for (int32_t i : map_.LayerLists[li])
                if ((list[size_t(i)].Flags & kFlagTwoPass) != 0 && list[size_t(i)].Kind != cText)
                    drawObject(p, list[size_t(i)], 1);
            if (extrudedShown)
                for (int32_t i : map_.ExtrudedLists[li]) drawBuilding(p, list[size_t(i)]);
        }
    }

private:
    static QColor color(TColor c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

    void screenPoints(const TZEVMapObjectMem& obj) {
        const int n = PointCount(obj);
        points_.resize(size_t(n));
        const double k = map_.ScaleFactor();
        TMapPoint pt;
        for (int i = 0; i < n && PointAt(obj, i, pt); ++i)
            points_[size_t(i)] = QPointF(std::nearbyint((pt.X - map_.XWind()) * k),
                                         std::nearbyint((pt.Y - map_.YWind()) * k));
    }

    void drawObject(QPainter& p, const TZEVMapObjectMem& obj, int pass) {
        const double k = map_.ScaleFactor();
        switch (obj.Kind) {
        case cPolygon:
            screenPoints(obj);
            p.setPen(QPen(color(obj.PenColor), 1));
            p.setBrush(color(obj.BrushColor));
            p.drawPolygon(points_.data(), int(points_.size()));
            break;
        case cLine: {
            screenPoints(obj);
            const double w = obj.Width > 0 ? std::nearbyint(obj.Width * k) : 1;
            const bool casing = (obj.Flags & kFlagTwoPass) != 0 && pass == 0;
            p.setPen(QPen(color(casing ? obj.BrushColor : obj.PenColor), casing ? w + 3 : w, Qt::SolidLine,
                          Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPolyline(points_.data(), int(points_.size()));
            break;
        }
        case cText: {
            TZEVMapText text;
            if (!DecodeText(obj, text)) return;
            const int px = int(std::nearbyint(text.Size * k));
            if (px <= 4) return;
            font_.setPixelSize(px);
            p.setFont(font_);
            p.save();
            p.translate((text.X - map_.XWind()) * k, (text.Y - map_.YWind()) * k);
            if (text.Angle != 0) p.rotate(-text.Angle / 10.0);
            const QPointF base(0, px * 0.8);
            if ((obj.Flags & kFlagTwoPass) != 0) {
                p.setPen(color(obj.BrushColor));
                for (QPointF d : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)})
                    p.drawText(base + d, text.Text);
            }
            p.setPen(color(obj.PenColor));
            p.drawText(base, text.Text);
            p.restore();
            break;
        }
        default:
            break;
        }
    }

    void drawBuilding(QPainter& p, const TZEVMapObjectMem& obj) {
        screenPoints(obj);
        const double h = obj.Height * map_.ScaleFactor() * 0.75;
        const double a = map_.Options().View3DAngle.get() * M_PI / 180;
        const QPointF lean(std::nearbyint(h * std::cos(a)), std::nearbyint(-h * std::sin(a)));
        roof_.resize(points_.size());
        for (size_t i = 0; i < points_.size(); ++i) roof_[i] = points_[i] + lean;
        p.setPen(QPen(color(obj.PenColor), 1));
        p.setBrush(color(obj.BrushColor).darker(130));
        p.drawPolygon(points_.data(), int(points_.size()));
        for (size_t i = 0; i < points_.size(); ++i) {
            const size_t j = (i + 1) % points_.size();
            const QPointF wall[4] = {roof_[i], roof_[j], points_[j], points_[i]};
            p.drawPolygon(wall, 4);
        }
        p.setBrush(color(obj.BrushColor));
        p.drawPolygon(roof_.data(), int(roof_.size()));
    }

    TCartorix& map_;
    QImage image_;
    std::vector<QPointF> points_;
    std::vector<QPointF> roof_;
    QFont font_{QStringLiteral("Liberation Sans")};
};

DirectPainter& direct() {
    static DirectPainter d(*town().Map);
    return d;
}

void BM_FullRedraw(benchmark::State& state) {
    state.range(0) == 0 ? showStreet() : showTown();
    for (auto _ : state) fullRedraw();
}
BENCHMARK(BM_FullRedraw)->Arg(0)->Arg(1)->ArgNames({"town"})->Unit(benchmark::kMillisecond);

void BM_Scroll50(benchmark::State& state) {
    state.range(0) == 0 ? showStreet() : showTown();
    for (auto _ : state) scroll50();
    state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(BM_Scroll50)->Arg(0)->Arg(1)->ArgNames({"town"})->Unit(benchmark::kMillisecond);

void BM_QPainterDirect(benchmark::State& state) {
    state.range(0) == 0 ? showStreet() : showTown();
    for (auto _ : state) direct().Draw();
}
BENCHMARK(BM_QPainterDirect)->Arg(0)->Arg(1)->ArgNames({"town"})->Unit(benchmark::kMillisecond);

size_t visibleObjects(const TCartorix& map) {
    size_t n = 0;
    for (const auto& l : map.LayerLists) n += l.size();
    for (const auto& l : map.ExtrudedLists) n += l.size();
    return n;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    town();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    struct View {
        const char* Name;
        void (*Show)();
    };
    for (const View& v : {View{"street", showStreet}, View{"town", showTown}}) {
        v.Show();
        const size_t visible = visibleObjects(*town().Map);
        const double full = bench::bestSeconds(5, fullRedraw);
        const double scroll = bench::bestSeconds(10, scroll50) / 2;
        v.Show();
        const double painter = bench::bestSeconds(5, [] { direct().Draw(); });
        std::printf("%s view (Scale %.1f): %zu visible objects; full redraw %.2f ms, scroll 50 px %.2f ms, "
                    "QPainter alone %.2f ms\n",
                    v.Name, town().Map->Scale(), visible, full * 1e3, scroll * 1e3, painter * 1e3);
        std::printf("goal render_scroll50_vs_full_%s: %.3f (limit <= 0.25)\n", v.Name, scroll / full);
        std::printf("goal render_engine_vs_qpainter_%s: %.3f (limit <= 1.5)\n", v.Name, full / painter);
    }
    return 0;
}
