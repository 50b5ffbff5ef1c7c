// The drawing back-end against plain QPainter: a fixed batch of 10,000 polygons,
// 10,000 polylines and 10,000 texts drawn through TDrawObject (GDI and GDI+
// variants) and the same figures straight through QPainter with the equivalent
// pens, brushes and fonts; opaque, as the map draws (AlphaBlending 255), timed
// by the wall clock.
#include "map/draw_object.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// Draws one shared random batch through TDrawObject and through QPainter, in a GDI and a GDI+
// variant, and prints the ratio of the two times for each kind of figure. batch() makes the
// figures once; runBackend and runPlain draw them onto images of the same size and format. Thin
// functions register the combinations under fixed names, RecordingReporter keeps the times by
// name, and main builds the names again to pair them. A pen, font or size changed on one side has
// to be matched on the other, or the ratio compares different work.
constexpr int kFigures = 10000;
constexpr int kWidth = 1024;
constexpr int kHeight = 768;

struct Figure {
    std::vector<QPoint> points;
    plat::TColor pen;
    plat::TColor brush;
    int width;
};

struct Label {
    QPoint at;
    int angle; // tenths of a degree
    QString text;
    plat::TColor color;
};

struct Batch {
    std::vector<Figure> polygons;
    std::vector<Figure> polylines;
    std::vector<Label> texts;
};

constexpr int kTextHeight = 15; // pixels, as the painter asks for a label

// Made at the first call and kept in a static, so the benchmarks of one process draw the same
// figures. All random values come from one generator, so an extra draw changes the figures made
// after it.
const Batch& batch() {
    static const Batch b = [] {
        Batch out;
        std::mt19937 rng(20261215);
        std::uniform_int_distribution<int> px(0, kWidth - 1), py(0, kHeight - 1), off(-30, 30);
        std::uniform_int_distribution<int> count(4, 10), colour(0, 39), width(1, 4);
        // The factors are odd, so the 40 indexes give 40 different colours. Index 39 gives 1443,
        // 3549 and 2067, which reduce to 163, 221 and 19.
        auto palette = [](int i) { return plat::RGB(37 * i % 256, 91 * i % 256, 53 * i % 256); };
        auto make = [&](bool polygon) {
            Figure f;
            const int n = count(rng);
            const int x = px(rng), y = py(rng);
            for (int i = 0; i < n; ++i)
                f.points.emplace_back(x + off(rng), y + off(rng));
            f.pen = palette(colour(rng));
            f.brush = palette(colour(rng));
            f.width = polygon ? 1 : width(rng);
            return f;
        };
        for (int i = 0; i < kFigures; ++i)
            out.polygons.push_back(make(true));
        for (int i = 0; i < kFigures; ++i)
            out.polylines.push_back(make(false));
        // House numbers and street names, some of them turned upright.
        for (int i = 0; i < kFigures; ++i) {
            // Every eighth label is a street name, 1,250 in all, and every sixteenth is turned as
            // well. So 8 gives a level "ул. Ленина 8", 16 an upright "ул. Ленина 16", and 13 the
            // house number "14/2".
            const bool street = i % 8 == 0;
            const QString text = street ? QStringLiteral("ул. Ленина %1").arg(i % 300)
                                        : QString::number(1 + i % 400) + (i % 13 == 0 ? QStringLiteral("/2") : QString());
            out.texts.push_back({QPoint(px(rng), py(rng)), street && i % 16 == 0 ? 900 : 0, text, palette(colour(rng))});
        }
        return out;
    }();
    return b;
}

enum class Kind { Polygons, Polylines, Texts };

void runBackend(benchmark::State& state, bool gdiPlus, Kind kind) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    plat::Canvas canvas(&image);
    TDrawObject draw;
    draw.SetUseGDIPlus(gdiPlus);
    draw.SetSmoothingMode(gdiPlus ? 4 : 3);
    draw.Opacity = 255;
    // A named empty vector lets the choice below bind a reference to an existing object and copy
    // nothing. For texts it leaves the figure loop without work.
    static const std::vector<Figure> none;
    const std::vector<Figure>& figures =
        kind == Kind::Polygons ? batch().polygons : kind == Kind::Polylines ? batch().polylines : none;
    draw.FontName = QStringLiteral("Arial Cyr");
    draw.FontHeight = kTextHeight;
    for (auto _ : state) {
        image.fill(Qt::white);
        draw.SetCanvas(&canvas);
        if (kind == Kind::Texts) {
            canvas.Brush.Style = plat::bsClear;
            for (const Label& t : batch().texts) {
                draw.FontColor = t.color;
                draw.TextOut(t.at.x(), t.at.y(), t.angle, t.text, false);
            }
        }
        for (const Figure& f : figures) {
            canvas.Pen.Color = f.pen;
            canvas.Pen.Width = f.width;
            canvas.Brush.Color = f.brush;
            if (kind == Kind::Polygons)
                draw.Polygon(f.points);
            else
                draw.Polyline(f.points);
        }
        // Ended within the timed round, as painter.end() is in runPlain, so both sides finish
        // their drawing before the pixels are read.
        canvas.End();
        benchmark::DoNotOptimize(image.constBits());
    }
}

QColor qcolor(plat::TColor c, int alpha) {
    return QColor(plat::GetRValue(c), plat::GetGValue(c), plat::GetBValue(c), alpha);
}

// The fonts the back-end's size rules give: a GDI cell of kTextHeight, a GDI+ em.
QFont plainFont(bool gdiPlus) {
    QFont font(QStringLiteral("Liberation Sans"));
    font.setKerning(false);
    if (gdiPlus) {
        font.setPixelSize(TDrawObject::GdiPlusFontSize(kTextHeight, 96));
        font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferAntialias | QFont::NoSubpixelAntialias));
        font.setHintingPreference(QFont::PreferNoHinting);
    } else {
        // The size is read from the back-end's own font rather than worked out here, so a change
        // to its size rule carries over to the plain side.
        font.setPixelSize(plat::GdiFont(QStringLiteral("Arial Cyr"), kTextHeight, 0)->font().pixelSize());
        font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
        font.setHintingPreference(QFont::PreferFullHinting);
    }
    return font;
}

// A label's point is its upper left corner while drawText expects the baseline, so each text is
// moved down by the ascent.
void drawPlainTexts(QPainter& painter, bool gdiPlus) {
    const QFont font = plainFont(gdiPlus);
    const double ascent = QFontMetricsF(font).ascent();
    painter.setRenderHint(QPainter::TextAntialiasing, gdiPlus);
    for (const Label& t : batch().texts) {
        painter.save();
        // Moving first and turning second makes each label turn about its own point. Qt counts
        // angles clockwise, so 900 tenths become -90 degrees and the text runs upwards. The save
        // and restore keep one label's turn from the next.
        painter.translate(t.at);
        if (t.angle != 0) painter.rotate(-t.angle / 10.0);
        painter.setFont(font);
        painter.setPen(qcolor(t.color, 255));
        // GDI+ text also starts a sixth of the pixel size further right, 2 pixels at size 12;
        // dividing by 6.0 keeps the fraction.
        painter.drawText(QPointF(gdiPlus ? font.pixelSize() / 6.0 : 0, ascent), t.text);
        painter.restore();
    }
}

void runPlain(benchmark::State& state, bool gdiPlus, Kind kind) {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    const int alpha = 255;
    static const std::vector<Figure> none;
    const std::vector<Figure>& figures =
        kind == Kind::Polygons ? batch().polygons : kind == Kind::Polylines ? batch().polylines : none;
    std::vector<QPointF> scratch;
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, gdiPlus);
        if (kind == Kind::Texts) drawPlainTexts(painter, gdiPlus);
        for (const Figure& f : figures) {
            // Width 0 is Qt's cosmetic pen, one pixel wide, and stands for the GDI pens of width
            // 1. A GDI+ pen keeps its stated width. A polygon outline therefore gets 0 with flat
            // caps in the GDI variant and 1 with round caps in the GDI+ one.
            QPen pen(qcolor(f.pen, alpha), gdiPlus ? f.width : (f.width <= 1 ? 0 : f.width));
            pen.setCapStyle(gdiPlus || f.width > 1 ? Qt::RoundCap : Qt::FlatCap);
            pen.setJoinStyle(Qt::RoundJoin);
            painter.setPen(pen);
            const int n = static_cast<int>(f.points.size());
            // GDI+ puts pixel centres on integers: the same figures lie half a pixel off.
            const QPointF* shifted = nullptr;
            // For GDI the pointer stays null and the integer points are drawn as they are. For
            // GDI+ the point (10, 20) becomes (10.5, 20.5), in a buffer reused from figure to
            // figure.
            if (gdiPlus) {
                scratch.resize(f.points.size());
                for (size_t i = 0; i < f.points.size(); ++i)
                    scratch[i] = QPointF(f.points[i]) + QPointF(0.5, 0.5);
                shifted = scratch.data();
            }
            if (kind == Kind::Polygons) {
                painter.setBrush(QBrush(qcolor(f.brush, alpha)));
                if (shifted != nullptr)
                    painter.drawPolygon(shifted, n, Qt::OddEvenFill);
                else
                    painter.drawPolygon(f.points.data(), n, Qt::OddEvenFill);
            } else if (shifted != nullptr) {
                painter.drawPolyline(shifted, n);
            } else {
                painter.drawPolyline(f.points.data(), n);
            }
        }
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

// The names of these functions matter: main looks them up as BM_, the figure, the variant and then
// _Backend or _QPainter. A renamed one is not found, and its ratio is left out without a message.
void BM_Texts_Gdi_Backend(benchmark::State& s) {
    runBackend(s, false, Kind::Texts);
}
void BM_Texts_Gdi_QPainter(benchmark::State& s) {
    runPlain(s, false, Kind::Texts);
}
void BM_Texts_GdiPlus_Backend(benchmark::State& s) {
    runBackend(s, true, Kind::Texts);
}
void BM_Texts_GdiPlus_QPainter(benchmark::State& s) {
    runPlain(s, true, Kind::Texts);
}
void BM_Polygons_Gdi_Backend(benchmark::State& s) {
    runBackend(s, false, Kind::Polygons);
}
void BM_Polygons_Gdi_QPainter(benchmark::State& s) {
    runPlain(s, false, Kind::Polygons);
}
void BM_Polygons_GdiPlus_Backend(benchmark::State& s) {
    runBackend(s, true, Kind::Polygons);
}
void BM_Polygons_GdiPlus_QPainter(benchmark::State& s) {
    runPlain(s, true, Kind::Polygons);
}
void BM_Polylines_Gdi_Backend(benchmark::State& s) {
    runBackend(s, false, Kind::Polylines);
}
void BM_Polylines_Gdi_QPainter(benchmark::State& s) {
    runPlain(s, false, Kind::Polylines);
}
void BM_Polylines_GdiPlus_Backend(benchmark::State& s) {
    runBackend(s, true, Kind::Polylines);
}
void BM_Polylines_GdiPlus_QPainter(benchmark::State& s) {
    runPlain(s, true, Kind::Polylines);
}

// The ratios compare wall time, hence UseRealTime. The unit has to be the same for both halves of
// a pair, because the recorded times are expressed in it: milliseconds against microseconds would
// put the ratio off by a factor of 1,000.
BENCHMARK(BM_Polygons_Gdi_Backend)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_Polygons_Gdi_QPainter)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_Polygons_GdiPlus_Backend)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_Polygons_GdiPlus_QPainter)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_Polylines_Gdi_Backend)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_Polylines_Gdi_QPainter)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_Polylines_GdiPlus_Backend)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_Polylines_GdiPlus_QPainter)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_Texts_Gdi_Backend)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_Texts_Gdi_QPainter)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_Texts_GdiPlus_Backend)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_Texts_GdiPlus_QPainter)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

// Keeps each run's wall-clock time per iteration, to print the ratios at the end.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const std::string name = run.benchmark_name();
            // MinTime and UseRealTime add suffixes after a slash, so the name is cut at the first
            // one to leave the function's name. If a benchmark is reported more than once, the
            // last time stays.
            times[name.substr(0, name.find('/'))] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* figure : {"Polygons", "Polylines", "Texts"}) {
        for (const char* variant : {"Gdi", "GdiPlus"}) {
            const std::string base = std::string("BM_") + figure + "_" + variant;
            const auto backend = reporter.times.find(base + "_Backend");
            const auto plain = reporter.times.find(base + "_QPainter");
            // A benchmark left out by a filter has no entry, so its pair is skipped; the last test
            // keeps the division from a zero time.
            if (backend == reporter.times.end() || plain == reporter.times.end() || plain->second <= 0)
                continue;
            std::printf("goal drawing_%s_%s_vs_qpainter: %.2f (limit <= 1.3)\n", figure, variant,
                        backend->second / plain->second);
        }
    }
    benchmark::Shutdown();
    return 0;
}
