// Polylines stroked in bands must give exactly the pixels of one stroke, for every
// kind of pen, clip and point type the map draws with, and the calls that do not
// suit must draw nothing.
#include "platform/banded_stroke.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr QSize kSize{420, 330};

// A random walk over the whole image and beyond its edges, a ring round the
// middle (its outline winds round the bands it skips) and a line far outside.
std::vector<std::vector<QPointF>> lines() {
    // The fixed seed repeats the same walk on each run. The added 2 and 2.5 make it drift by about
    // 240 and 300 over 120 steps, down and right across the image.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> step(-45, 45);
    std::vector<QPointF> walk{{60.25, 40.5}};
    for (int i = 0; i < 120; ++i) {
        const QPointF p = walk.back() + QPointF(step(random) + 2, step(random) + 2.5);
        walk.push_back(QPointF(std::clamp(p.x(), -80.0, 500.0), std::clamp(p.y(), -60.0, 400.0)));
    }
    std::vector<QPointF> ring;
    for (int i = 0; i <= 48; ++i)
        ring.push_back({210 + 150 * std::cos(i * M_PI / 24), 165 + 120 * std::sin(i * M_PI / 24)});
    // The tight turns of this line give long mitre spikes, which reach well beyond the points
    // themselves.
    std::vector<QPointF> sharp{{20, 20}, {400, 300}, {30, 310}, {390, 25}, {200, 200}, {210, 10}};
    std::vector<QPointF> outside{{-900, -500}, {-300, 160}, {200, 170}, {1500, 200}, {2500, 3000}};
    return {walk, ring, sharp, outside};
}

// The ellipse gives the translucent pens different colours to blend with, so a wrong pixel at the
// seam of two bands shows.
QImage background() {
    QImage image(kSize, QImage::Format_RGB32);
    image.fill(QColor(200, 220, 190));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(90, 120, 200));
    p.drawEllipse(QRectF(80, 60, 260, 200));
    return image;
}

// The settings that vary between cases. Both painters of a comparison must get the same ones
// through prepare, or the images would differ for reasons other than the bands.
struct PainterState {
    QPen pen;
    bool clip = false;
    double opacity = 1;
};

void prepare(QPainter& p, const PainterState& s) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(s.opacity);
    if (s.clip) p.setClipRect(QRect(37, 51, 301, 203));
    p.setPen(s.pen);
}

QPen pen(double width, Qt::PenCapStyle cap, Qt::PenJoinStyle join, Qt::PenStyle style = Qt::SolidLine) {
    // Alpha 230 makes the colour depend on how often a pixel is painted: two bands that both
    // covered it would leave it darker than one stroke does.
    QPen p(QColor(30, 60, 140, 230), width, style, cap, join);
    p.setMiterLimit(10);
    return p;
}

class BandedStroke : public ::testing::Test {
protected:
    void SetUp() override {
        // hardware_concurrency may also return 0 when the number is unknown; the tests are then
        // skipped as well.
        if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor: nothing is banded";
    }
    // The switch is shared by the whole process, so it is turned on again for whatever runs next.
    void TearDown() override { plat::SetBandedStrokes(true); }
};

} // namespace

TEST_F(BandedStroke, BandsGiveThePixelsOfOneStroke) {
    struct Case {
        const char* name;
        PainterState state;
    };
    QPen dashed = pen(4, Qt::RoundCap, Qt::RoundJoin);
    // Dash lengths count in pen widths: at width 4 this is an 8 pixel dash, a gap, a dash of no
    // length and another gap. The empty dash shows as a dot only because the caps are round.
    dashed.setDashPattern({2, 2, 0, 2});
    const Case cases[] = {
        {"round", {pen(5, Qt::RoundCap, Qt::RoundJoin)}},
        {"wide round, clipped", {pen(14, Qt::RoundCap, Qt::RoundJoin), true}},
        {"mitre, square caps", {pen(7, Qt::SquareCap, Qt::MiterJoin)}},
        {"mitre, clipped, translucent", {pen(9, Qt::SquareCap, Qt::MiterJoin), true, 0.6}},
        {"bevel, flat caps", {pen(3, Qt::FlatCap, Qt::BevelJoin)}},
        {"dashes", {dashed}},
        {"dashes, clipped", {pen(6, Qt::FlatCap, Qt::RoundJoin, Qt::DashDotLine), true}},
        {"just over a pixel", {pen(1.5, Qt::RoundCap, Qt::RoundJoin)}},
    };
    // Equal pixels alone would not prove that bands were used, so the counter must have risen by
    // the end.
    const long before = plat::BandedStrokeCount();
    for (const Case& c : cases)
        for (const std::vector<QPointF>& line : lines())
            for (const bool whole : {false, true}) {
                // Whole-number points as the GDI back-end passes them, or the smoothed half-pixel shift.
                std::vector<QPoint> rounded;
                for (const QPointF& p : line) rounded.push_back(p.toPoint());
                const int n = int(line.size());
                QImage one = background(), banded = background();
                {
                    // The inner block ends the painter, and with it the drawing, before the images
                    // are compared.
                    QPainter p(&one);
                    prepare(p, c.state);
                    if (whole) p.drawPolyline(rounded.data(), n);
                    else p.drawPolyline(line.data(), n);
                }
                bool taken = false;
                {
                    plat::SetBandedStrokes(true); // bands at once, however the last strokes went
                    QPainter p(&banded);
                    prepare(p, c.state);
                    taken = whole ? plat::StrokePolylineInBands(p, rounded.data(), n)
                                  : plat::StrokePolylineInBands(p, line.data(), n);
                }
                // A refused call draws nothing and leaves it to the caller to stroke the line, so
                // the result has to be checked along with the pixels.
                EXPECT_TRUE(taken) << c.name;
                EXPECT_TRUE(one == banded) << c.name << ", line of " << n << " points, whole " << whole;
            }
    EXPECT_GT(plat::BandedStrokeCount(), before);
}

TEST_F(BandedStroke, CallsThatDoNotSuitDrawNothing) {
    const std::vector<QPointF> line = lines()[0];
    const int n = int(line.size());
    // The painter starts from a state that suits banding, and setUp then spoils one condition, so
    // a refusal can be put down to that condition. The count is a parameter so that one case can
    // pass fewer points of the same line.
    auto declines = [&](QPaintDevice& device, const char* name, auto&& setUp, int count) {
        QPainter p(&device);
        prepare(p, {pen(6, Qt::RoundCap, Qt::RoundJoin)});
        setUp(p);
        EXPECT_FALSE(plat::StrokePolylineInBands(p, line.data(), count)) << name;
    };
    QImage image = background();
    // The copy shares its pixels with image until something draws on image, which then gets its
    // own; untouched keeps the original either way.
    const QImage untouched = image;
    declines(image, "cosmetic pen", [](QPainter& p) { p.setPen(QPen(Qt::black, 0)); }, n);
    declines(image, "one pixel", [](QPainter& p) { p.setPen(QPen(Qt::black, 1)); }, n);
    declines(image, "not smoothed", [](QPainter& p) { p.setRenderHint(QPainter::Antialiasing, false); }, n);
    declines(image, "turned", [](QPainter& p) { p.rotate(10); }, n);
    // Clipping to a rectangle is accepted in the test above; a region of another shape is not.
    declines(image, "round clip", [](QPainter& p) { p.setClipRegion(QRegion(40, 40, 200, 200, QRegion::Ellipse)); }, n);
    declines(image, "gradient pen", [](QPainter& p) {
        QLinearGradient g(0, 0, 400, 0);
        g.setColorAt(0, Qt::red);
        g.setColorAt(1, Qt::blue);
        p.setPen(QPen(QBrush(g), 6));
    }, n);
    declines(image, "three points", [](QPainter&) {}, 3);
    // Four points, one more than the refused three, but spread over only 50 x 50 pixels, so here
    // the size decides.
    const std::vector<QPointF> small{{10, 10}, {40, 30}, {20, 50}, {60, 60}};
    {
        QPainter p(&image);
        prepare(p, {pen(6, Qt::RoundCap, Qt::RoundJoin)});
        EXPECT_FALSE(plat::StrokePolylineInBands(p, small.data(), 4)) << "too small to share";
    }
    plat::SetBandedStrokes(false);
    declines(image, "switched off", [](QPainter&) {}, n);
    plat::SetBandedStrokes(true);
    // One comparison covers the refused calls on image so far; the pixmap below is checked by its
    // return value only.
    EXPECT_TRUE(image == untouched);
    QPixmap pixmap(kSize);
    declines(pixmap, "not an image", [](QPainter&) {}, n);
}
