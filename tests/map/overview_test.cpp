#include "map_test_util.h"

#include "map/small_preview.h"
#include "tests/support/hang_guard.h"
#include "tests/support/recorders.h"

#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

constexpr plat::TColor kBackground = 0x00C0C0C0; // BGR
constexpr plat::TColor kBlock = 0x000000FF;      // red

// A 2000 x 1000 town whose whole extent is one red block; a 400 x 300 map at
// scale 100 with its view at (500, 200); an overview of 200 x 200 linked to it.
struct OverviewFixture {
    std::unique_ptr<TCartorix> map = makeMap(400, 300);
    std::unique_ptr<TSmallPreView> view = std::make_unique<TSmallPreView>();

    OverviewFixture() {
        TZEVMapObjectMem o = pointObject(cPolygon, {{0, 0}, {2000, 0}, {2000, 1000}, {0, 1000}});
        o.BrushColor = kBlock;
        o.PenColor = kBlock;
        map->CalcObjectBounds(o);
        map->Objects().push_back(o);
        map->Header().ObjectCount = 1;
        map->MapExtents = {0, 0, 2000, 1000};
        map->SetBackgroundColor(kBackground);
        map->SetScale(100);
        map->SetXWind(500);
        map->SetYWind(200);
        view->setObjectName(QStringLiteral("SmallPreView"));
        view->resize(200, 200);
        view->SetColor(plat::clWhite);
        map->SetSmallView(view.get());
    }
    QRgb at(int x, int y) const { return view->Picture().pixel(x, y) & 0xFFFFFF; }
    QRgb bitmapAt(int x, int y) const { return map->OverviewBitmap.pixel(x, y) & 0xFFFFFF; }
};

TEST(Overview, WholeExtentCentredAtScaleTen) {
    OverviewFixture f;
    TCartorix::TOverviewGeometry g;
    ASSERT_TRUE(f.map->OverviewGeometry(200, 200, g));
    EXPECT_DOUBLE_EQ(g.S, 10);
    EXPECT_DOUBLE_EQ(g.OX, 0);
    EXPECT_DOUBLE_EQ(g.OY, -500);
    f.map->RenderOverview();
    ASSERT_EQ(f.map->OverviewBitmap.size(), QSize(200, 200));
    const QRgb grey = 0xC0C0C0, red = 0xFF0000;
    for (int x : {3, 100, 196}) {
        EXPECT_EQ(f.bitmapAt(x, 10), grey) << x;
        EXPECT_EQ(f.bitmapAt(x, 48), grey) << x;
        EXPECT_EQ(f.bitmapAt(x, 52), red) << x;
        EXPECT_EQ(f.bitmapAt(x, 147), red) << x;
        EXPECT_EQ(f.bitmapAt(x, 152), grey) << x;
    }
}

TEST(Overview, FrameOverTheCachedPictureFollowsTheView) {
    OverviewFixture f;
    f.map->RenderOverview();
    // The view (500..900, 200..500) is (50..90, 70..100) on the overview. Outside in:
    // three pixels of the colour on the edge between the black and the navy rim (the
    // even-width navy pen lies outside at the top and left, inside at the bottom and right).
    const QRgb red = 0xFF0000, white = 0xFFFFFF, navy = 0x000080, black = 0;
    const struct {
        int x, y;
        QRgb colour;
    } pixels[] = {
        {60, 67, red}, {60, 68, navy}, {60, 69, white}, {60, 71, white}, {60, 72, black}, {60, 73, red},
        {47, 80, red}, {48, 80, navy}, {49, 80, white}, {51, 80, white}, {52, 80, black}, {53, 80, red},
        {60, 96, red},  {60, 97, navy},  {60, 98, white}, {60, 100, white}, {60, 101, black}, {60, 102, red},
        {86, 80, red},  {87, 80, navy},  {88, 80, white}, {90, 80, white},  {91, 80, black}, {92, 80, red},
    };
    for (const auto& p : pixels) EXPECT_EQ(f.at(p.x, p.y), p.colour) << p.x << "," << p.y;
    // The dotted cross-hair through the centre (70, 85) spans the overview, its black shadow beside it.
    EXPECT_EQ(f.at(70, 0), white);
    EXPECT_EQ(f.at(71, 0), black);
    EXPECT_EQ(f.at(0, 85), white);
    EXPECT_EQ(f.at(0, 86), black);
    EXPECT_EQ(f.bitmapAt(60, 71), red); // the cached rendering has no frame

    const qint64 cached = f.map->OverviewBitmap.cacheKey();
    f.map->SetXWind(1000); // a view change moves the frame without a new rendering
    EXPECT_EQ(f.map->OverviewBitmap.cacheKey(), cached);
    EXPECT_EQ(f.at(50, 80), red);
    EXPECT_EQ(f.at(100, 80), white);
}

TEST(Overview, ClickAndDragRecentreTheMapAtItsScale) {
    OverviewFixture f;
    f.map->RenderOverview();
    QTest::mouseClick(f.view.get(), Qt::LeftButton, {}, QPoint(100, 100));
    float cx = 0, cy = 0;
    f.map->ViewCentre(cx, cy);
    EXPECT_NEAR(cx, 1000, 0.5);
    EXPECT_NEAR(cy, 500, 0.5);
    EXPECT_DOUBLE_EQ(f.map->Scale(), 100);
    f.map->OverviewClick(20, 60);
    f.map->ViewCentre(cx, cy);
    EXPECT_NEAR(cx, 200, 0.5);
    EXPECT_NEAR(cy, 100, 0.5);
}

TEST(Overview, LinkingIsExclusiveAndEndsWithEitherSide) {
    testsupport::MessageRecorder boxes;
    OverviewFixture f;
    auto other = makeMap();
    other->SetSmallView(f.view.get());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text,
              QStringLiteral("Ошибка! С компонентом SmallPreView уже связан другой компонент Cartorix"));
    EXPECT_EQ(boxes.shown[0].kind, plat::MsgKind::Error);
    EXPECT_EQ(other->SmallView(), nullptr);
    EXPECT_EQ(f.view->LinkedMap(), f.map.get());
    f.map->SetSmallView(f.view.get()); // the same map again: no box
    EXPECT_EQ(boxes.shown.size(), 1u);

    f.view.reset();
    EXPECT_EQ(f.map->SmallView(), nullptr);
    f.map->RenderOverview(); // nothing linked: nothing happens
    auto view = std::make_unique<TSmallPreView>();
    other->SetSmallView(view.get());
    other.reset();
    EXPECT_EQ(view->LinkedMap(), nullptr);
    f.map->SetSmallView(view.get());
    EXPECT_EQ(view->LinkedMap(), f.map.get());
}

TEST(Overview, AFailingDrawLeavesTheMapsSettings) {
    OverviewFixture f;
    tZevMapOptions& o = f.map->Options();
    o.View3D = true;
    o.mpNumberDom = true;
    o.ShowPointsObject = true;
    o.ObjectView = 3;
    f.map->SetFilter(true);
    int polylines = 0;
    f.map->OnPaintPolyLineEvent = [&](auto&&...) { ++polylines; };
    f.view->OnFilteredObject = [](const TZEVMapObjectMem&, bool&) { throw std::runtime_error("picture"); };
    f.view->SetObjectView(7);
    EXPECT_THROW(f.map->RenderOverview(), std::runtime_error);
    EXPECT_DOUBLE_EQ(f.map->Scale(), 100);
    EXPECT_FLOAT_EQ(f.map->XWind(), 500);
    EXPECT_FLOAT_EQ(f.map->YWind(), 200);
    EXPECT_DOUBLE_EQ(f.map->ScaleFactor(), 1);
    EXPECT_TRUE(f.map->Filter());
    EXPECT_TRUE(o.View3D.get());
    EXPECT_TRUE(o.mpNumberDom.get());
    EXPECT_TRUE(o.ShowPointsObject.get());
    EXPECT_EQ(o.ObjectView.get(), 3);
    EXPECT_TRUE(o.NotifyOwner);
    EXPECT_TRUE(bool(f.map->OnPaintPolyLineEvent));
}

TEST(Overview, ObjectViewReplacesTheMapsForOneRendering) {
    OverviewFixture f;
    f.map->Options().ObjectView = 3;
    std::vector<int> seen;
    bool notifyOff = false, houseNumbersOff = false;
    f.view->OnFilteredObject = [&](const TZEVMapObjectMem&, bool& visible) {
        seen.push_back(f.map->Options().ObjectView.get());
        notifyOff = !f.map->Options().NotifyOwner;
        houseNumbersOff = !f.map->Options().mpNumberDom.get();
        visible = false;
    };
    f.view->SetObjectView(-1);
    EXPECT_EQ(f.view->GetObjectView(), 0);
    EXPECT_TRUE(seen.empty());
    f.view->SetObjectView(5);
    EXPECT_EQ(seen, std::vector<int>{5});
    EXPECT_TRUE(notifyOff && houseNumbersOff);
    EXPECT_EQ(f.map->Options().ObjectView.get(), 3);
    // The object the overview refused is not drawn.
    EXPECT_EQ(f.bitmapAt(100, 60), 0xC0C0C0u);
    f.view->SetObjectView(0);
    EXPECT_EQ(seen.back(), 3);
}

TEST(Overview, PaintFillsByLinkState) {
    TSmallPreView view;
    view.resize(40, 30);
    QImage shot = view.grab().toImage();
    EXPECT_EQ(shot.pixel(20, 15) & 0xFFFFFF, 0x008000u); // unlinked
    auto map = makeMap();
    map->SetBackgroundColor(kBackground);
    map->SetSmallView(&view);
    shot = view.grab().toImage();
    EXPECT_EQ(shot.pixel(20, 15) & 0xFFFFFF, 0xC0C0C0u); // linked, empty map
}

} // namespace

namespace {

// A size change shows the stretched picture until the size has settled for 100 ms:
// every change starts the wait again, and the end of the wait renders.
TEST(Overview, ResizeRendersOnceTheSizeSettles) {
    OverviewFixture f;
    f.view->grab(); // the first paint renders at once
    ASSERT_EQ(f.view->RenderedSize(), QSize(200, 200));
    auto* settle = f.view->findChild<QTimer*>();
    ASSERT_NE(settle, nullptr);
    EXPECT_FALSE(settle->isActive());
    f.view->resize(300, 240);
    f.view->grab();
    EXPECT_EQ(f.map->OverviewBitmap.size(), QSize(200, 200));
    EXPECT_TRUE(settle->isActive());
    EXPECT_TRUE(settle->isSingleShot());
    EXPECT_EQ(settle->interval(), 100);
    settle->stop(); // so that the next change shows it starts the wait itself
    f.view->resize(320, 240);
    f.view->grab();
    EXPECT_TRUE(settle->isActive());
    EXPECT_EQ(f.map->OverviewBitmap.size(), QSize(200, 200));
    EXPECT_TRUE(QTest::qWaitFor([&] { return f.map->OverviewBitmap.size() == QSize(320, 240); },
                                testsupport::kHangGuardMs));
    EXPECT_EQ(f.view->RenderedSize(), QSize(320, 240));
    EXPECT_FALSE(settle->isActive());
}

} // namespace
