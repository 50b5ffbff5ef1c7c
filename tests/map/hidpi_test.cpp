// The map on a HiDPI screen: every window of this program sits on a screen of
// device pixel ratio 2, as under QT_SCALE_FACTOR=2.
#include "map_test_util.h"

#include "features/cards/rv_styles.h"
#include "map/draw_object.h"
#include "map/small_preview.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

// Read before the shared test main makes the application.
const bool kRatioTwo = qputenv("QT_SCALE_FACTOR", "2");

constexpr plat::TColor kWhite = 0x00FFFFFF;
constexpr plat::TColor kRed = 0x000000FF; // BGR

// A 200 x 100 map at scale 100 (one control pixel per world unit) over world 0..200 x 0..100.
std::unique_ptr<TCartorix> whiteMap(bool gdiPlus) {
    auto map = makeMap(200, 100);
    map->Options().NotifyOwner = false;
    map->SetBackgroundColor(kWhite);
    map->SetScale(100);
    map->SetXWind(0);
    map->SetYWind(0);
    map->DrawObject().SetUseGDIPlus(gdiPlus);
    map->DrawObject().SetSmoothingMode(gdiPlus ? 4 : 0);
    return map;
}

// A picture of the map's objects as they are now.
void redraw(TCartorix& map) {
    map.Dirty = true;
    map.Redraw();
}

TZEVMapObjectMem line(TCartorix& map, float y, float width) {
    TZEVMapObjectMem o = pointObject(cLine, {{20, y}, {180, y}}, width);
    o.PenColor = kRed;
    o.BrushColor = kRed;
    map.CalcObjectBounds(o);
    return o;
}

enum class Tone { Background, Edge, Line };

Tone toneAt(const QImage& image, int x, int y) {
    const QRgb c = image.pixel(x, y) & 0xFFFFFF;
    if (c == 0xFFFFFF) return Tone::Background;
    if (c == 0xFF0000) return Tone::Line;
    return Tone::Edge;
}

// Down a column from the top: the rows before the line, the partly covered rows
// between background and line colour, and the rows in the line colour.
struct Crossing {
    int firstLineRow = -1;
    int edgeRows = 0;
    int lineRows = 0;
};

Crossing crossDown(const QImage& image, int x) {
    Crossing c;
    int y = 0;
    while (y < image.height() && toneAt(image, x, y) == Tone::Background)
        ++y;
    while (y < image.height() && toneAt(image, x, y) == Tone::Edge)
        ++c.edgeRows, ++y;
    c.firstLineRow = y;
    while (y < image.height() && toneAt(image, x, y) == Tone::Line)
        ++c.lineRows, ++y;
    return c;
}

TEST(HiDpiMap, TheBackBufferHoldsTwoDevicePixelsPerControlPixel) {
    ASSERT_TRUE(kRatioTwo);
    auto map = whiteMap(false);
    ASSERT_EQ(map->PixelRatio(), 2.0);
    map->Objects().push_back(line(*map, 30, 0));
    redraw(*map);
    EXPECT_EQ(map->Picture().size(), QSize(400, 200));
    EXPECT_EQ(map->Picture().devicePixelRatio(), 2.0);
    EXPECT_EQ(map->PictureSize(), QSize(200, 100));
    // World to screen stays in control pixels.
    float x = 50, y = 30;
    map->WorldToScreen(x, y);
    EXPECT_FLOAT_EQ(x, 50);
    EXPECT_FLOAT_EQ(y, 30);
    // A 1-pixel pen is one control pixel wide: two device rows, where control row 30 is.
    const Crossing c = crossDown(map->Picture(), 100);
    EXPECT_EQ(c.edgeRows, 0);
    EXPECT_EQ(c.lineRows, 2);
    EXPECT_NEAR(c.firstLineRow, 60, 1);
    // Hit tests take the same world points as on any screen.
    EXPECT_EQ(map->SelectObjectAt(100, 30), 0);
}

TEST(HiDpiMap, LineEdgesAreOneDevicePixelWide) {
    // Lines on row 30 whose edges fall inside a control pixel: a picture drawn at
    // control size and doubled gives them edges two device rows wide, always
    // starting on an even row; drawn at the ratio they are at most one row wide.
    struct Case {
        const char* name;
        bool gdiPlus;
        float width;
        int edge;       // device row of the line's top edge
        int deviceRows; // rows the line covers
    };
    const Case cases[] = {
        {"GDI, 3 pixels from 28.5 to 31.5", false, 3, 57, 6},
        // GDI+ puts pixel centres on whole coordinates: 2 pixels from 29.5 to 31.5.
        {"GDI+ anti-aliased, 2 pixels from 29.5 to 31.5", true, 2, 59, 4},
    };
    for (const Case& k : cases) {
        auto map = whiteMap(k.gdiPlus);
        map->Objects().push_back(line(*map, 30, k.width));
        redraw(*map);
        const Crossing c = crossDown(map->Picture(), 100);
        const int top = c.firstLineRow - c.edgeRows;
        EXPECT_LE(c.edgeRows, 1) << k.name;
        EXPECT_EQ(top, k.edge) << k.name;
        EXPECT_NEAR(c.lineRows + c.edgeRows, k.deviceRows, 1) << k.name;
    }
}

TEST(HiDpiMap, AScrolledPictureIsTheOneAFullRedrawGives) {
    for (const int direction : {0, 1, 2, 3, 4, 6}) {
        auto map = whiteMap(false);
        for (const float y : {10.f, 40.f, 70.f})
            map->Objects().push_back(line(*map, y, 3));
        TZEVMapObjectMem cross = pointObject(cLine, {{100, 0}, {100, 100}}, 1);
        cross.PenColor = kRed;
        map->CalcObjectBounds(cross);
        map->Objects().push_back(cross);
        redraw(*map);
        map->ScrollBy(direction, 7, 5);
        const QImage scrolled = map->Picture().copy();
        redraw(*map);
        EXPECT_TRUE(scrolled == map->Picture()) << "direction " << direction;
    }
}

TEST(HiDpiMap, TheOverviewIsDrawnAtTheRatio) {
    auto map = whiteMap(false);
    TZEVMapObjectMem block = pointObject(cPolygon, {{0, 0}, {200, 0}, {200, 100}, {0, 100}});
    block.BrushColor = kRed;
    block.PenColor = kRed;
    map->CalcObjectBounds(block);
    map->Objects().push_back(block);
    map->Header().ObjectCount = 1;
    map->MapExtents = {0, 0, 200, 100};
    TSmallPreView view;
    view.resize(120, 80);
    map->SetSmallView(&view);
    map->RenderOverview();
    EXPECT_EQ(map->OverviewBitmap.devicePixelRatio(), 2.0);
    EXPECT_EQ(map->OverviewBitmap.size(), QSize(240, 160));
    EXPECT_EQ(view.PictureSize(), QSize(120, 80));
    map->SetSmallView(nullptr);
}

TEST(HiDpiMap, PrintingKeepsItsPixelsPerWorldUnit) {
    auto map = whiteMap(false);
    map->Objects().push_back(line(*map, 30, 3));
    QByteArray stream;
    map->RenderToStream(QImage::Format_RGB32, stream, 0, 0, 200, 100, 50);
    QImage printed;
    ASSERT_TRUE(printed.loadFromData(stream, "BMP"));
    EXPECT_EQ(printed.size(), QSize(100, 50));
}

TEST(HiDpiCardIcons, TheTwiceFormIsDrawnNotDoubled) {
    const plat::RVImageList one = rvs::DrawCardIcons(1), two = rvs::DrawCardIcons(2);
    ASSERT_EQ(one.size(), two.size());
    const QImage& phone1 = one[rvs::iPhone];
    const QImage& phone2 = two[rvs::iPhone];
    EXPECT_EQ(phone1.size(), QSize(14, 14));
    EXPECT_EQ(phone2.size(), QSize(28, 28));
    EXPECT_EQ(phone2.devicePixelRatio(), 2.0);
    EXPECT_EQ(plat::LogicalSize(phone2), QSize(14, 14));
    // A doubled picture would hold four equal device pixels in every control pixel.
    int split = 0;
    for (int y = 0; y < 28; y += 2)
        for (int x = 0; x < 28; x += 2) {
            const QRgb a = phone2.pixel(x, y);
            split +=
                a != phone2.pixel(x + 1, y) || a != phone2.pixel(x, y + 1) || a != phone2.pixel(x + 1, y + 1);
        }
    EXPECT_GT(split, 20);
    // On this HiDPI screen the cards use the twice form.
    EXPECT_EQ(rvs::DljaKartochki()[rvs::iPhone].devicePixelRatio(), 2.0);
}

} // namespace
