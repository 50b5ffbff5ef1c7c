/*
 * Checks a scale slider laid over a map: where it is placed, how its layout follows from its
 * pictures, how thumb position and map scale turn into each other, and which picture a part shows
 * in each state. Most tests build SliderFixture, then drive the slider and compare pixels and
 * callback counts. The vertical numbers share one sum: top 68, a 24-pixel plus button, a 151-pixel
 * track and a 6-pixel thumb let the thumb's top run from 92 to 237.
 */
#include "features/mapcoupling/zoom_slider.h"
#include "map/cartorix.h"
#include "towndata/model.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A map with a slider on the (1, 4000) axis at PosLeft 40, PosTop 68.
struct SliderFixture {
    std::unique_ptr<TCartorix> map = std::make_unique<TCartorix>();
    TLineMashtab* bar = nullptr;
    int changes = 0;
    float lastScale = 0;

    explicit SliderFixture(const QString& folder = QStringLiteral(":/slider")) {
        map->resize(600, 400);
        TOptions o;
        o.MinScale = 1;
        o.MaxScale = 4000;
        o.M1 = 10;
        map->SetScale(10);
        bar = new TLineMashtab(map.get());
        bar->BuildScaleStops(o);
        bar->InitialScale = 10;
        bar->PosLeft = 40;
        bar->PosTop = 68;
        bar->LoadParts(folder);
        bar->LayoutParts();
        // Hooked up after the layout, so changes counts only what a test does to the slider. The
        // callback keeps this, so a fixture must stay where it was built.
        bar->OnChange = [this](float s) {
            ++changes;
            lastScale = s;
        };
    }
    int top() const { return bar->ThumbTop(); }
};

// The slider's top is counted from the top of the window the map sits in.
TEST(ZoomSlider, PlacementFollowsTheMapInItsWindow) {
    QWidget window;
    window.resize(800, 600);
    auto* map = new TCartorix(&window);
    map->setGeometry(0, 50, 700, 500);
    TLineMashtab bar(map);
    // Side 0 stands 80 pixels in from the map's right edge, side 1 at 40 from the left. The top is
    // 68 less the map's own top, but at least 5: 68 - 50 = 18, while 68 - 66 = 2 becomes 5.
    const struct {
        int side, mapTop, left, top;
    } cases[] = {{0, 50, 700 - 80, 18}, {1, 50, 40, 18}, {0, 10, 700 - 80, 58}, {1, 66, 40, 5}, {0, 200, 700 - 80, 5}};
    for (const auto& c : cases) {
        map->move(0, c.mapTop);
        bar.PlaceForSide(c.side);
        EXPECT_EQ(bar.PosLeft, c.left) << c.side << " " << c.mapTop;
        EXPECT_EQ(bar.PosTop, c.top) << c.side << " " << c.mapTop;
    }
    TCartorix alone;
    alone.resize(600, 400);
    TLineMashtab own(&alone);
    own.PlaceForSide(0);
    EXPECT_EQ(own.PosLeft, 520);
    EXPECT_EQ(own.PosTop, 68) << "a map that is its own window";
}

TEST(ZoomSlider, GeometryComesFromThePictures) {
    SliderFixture f;
    const auto& p = f.bar->Parts;
    EXPECT_EQ(p[0]->size(), QSize(25, 151));
    EXPECT_EQ(p[14]->size(), QSize(25, 25));
    EXPECT_EQ(p[15]->size(), QSize(25, 24));
    EXPECT_EQ(p[16]->size(), QSize(25, 6));
    EXPECT_EQ(p[15]->pos(), QPoint(40, 68));
    EXPECT_EQ(p[0]->pos(), QPoint(40, 92));
    EXPECT_EQ(p[14]->pos(), QPoint(40, 243));
    EXPECT_EQ(f.bar->ThumbMinTop, 92);
    EXPECT_EQ(f.bar->ThumbMaxTop, 237);
    for (int i : {0, 14, 15, 16}) {
        EXPECT_EQ(p[size_t(i)]->parentWidget(), f.map.get()) << i;
        EXPECT_FALSE(p[size_t(i)]->isHidden()) << i;
    }
    for (int i = 1; i < 14; ++i) EXPECT_TRUE(p[size_t(i)]->isHidden()) << i;
    EXPECT_FALSE(p[16]->testAttribute(Qt::WA_NativeWindow));
}

TEST(ZoomSlider, ScaleRoundTripsAndSetThumbFiresNothing) {
    SliderFixture f;
    // The layout places the thumb by the map's scale, not by a percent used as pixels.
    EXPECT_EQ(f.top(), 92 + qRound(145 * f.bar->ScaleToPosition(10) / 100.0));
    for (float s : {1.f, 3.f, 6.f, 26.f, 102.f, 770.f, 4000.f}) {
        f.bar->SetThumbByScale(s);
        // The thumb stands on whole pixels, 146 tops for the scales 1 to 4000, so a scale comes
        // back only to within 5 %.
        EXPECT_NEAR(f.bar->GetScale(), s, s * 0.05f) << s;
    }
    f.bar->SetThumbByScale(4000);
    EXPECT_EQ(f.top(), 92);
    f.bar->SetThumbByScale(1);
    EXPECT_EQ(f.top(), 237);
    EXPECT_EQ(f.changes, 0);
    f.bar->MoveThumb(-20);
    EXPECT_EQ(f.changes, 1);
    EXPECT_EQ(f.top(), 217);
    EXPECT_FLOAT_EQ(f.lastScale, f.bar->GetScale());
}

TEST(ZoomSlider, TrackClickBelowTheThumbMovesItThereOnce) {
    SliderFixture f;
    f.bar->SetThumbByScale(4000);
    QTest::mouseMove(f.bar->Parts[0], QPoint(12, 120));
    f.bar->TrackMouseMove(120); // the offscreen platform may drop hover moves
    QTest::mouseClick(f.bar->Parts[0], Qt::LeftButton, {}, QPoint(12, 120));
    EXPECT_EQ(f.changes, 1);
    // The track is 151 high but the thumb's top has only 145 to travel, so the click is scaled:
    // 120 / 151 * 145 is 115.2, and the top lands on 92 + 115 = 207.
    EXPECT_EQ(f.top(), 92 + qRound(120.0 / 151 * 145));
    EXPECT_LT(f.lastScale, 4000);
}

TEST(ZoomSlider, HoldingPlusForOneSecondStopsAtTheTop) {
    SliderFixture f;
    f.bar->SetThumbByScale(1);
    f.bar->PlusMouseDown(); // one step at once
    EXPECT_TRUE(f.bar->Timer->isActive());
    EXPECT_EQ(f.bar->Timer->interval(), 100);
    EXPECT_EQ(f.bar->Parts[15]->Tag & 2, 2);
    for (int tick = 0; tick < 10; ++tick) f.bar->RepeatTimer(); // one second of the timer
    // The press and ten ticks make 11 steps of 10 pixels: 237 - 110 = 127. Ten more would reach
    // 27, so the top is held at 92.
    EXPECT_EQ(f.top(), 237 - 110);
    EXPECT_EQ(f.changes, 11);
    for (int tick = 0; tick < 10; ++tick) f.bar->RepeatTimer();
    EXPECT_EQ(f.top(), 92);
    f.bar->PlusMouseUp();
    EXPECT_FALSE(f.bar->Timer->isActive());
    EXPECT_EQ(f.bar->Parts[15]->Tag, 0);
    f.bar->MinusMouseDown();
    f.bar->MinusMouseUp();
    EXPECT_EQ(f.top(), 102);
}

TEST(ZoomSlider, PicturePerState) {
    SliderFixture f;
    const auto& p = f.bar->Parts;
    // The rows build on each other, because a part remembers both states. State 2 wins over state
    // 1: part 16 keeps picture 9 when 1 goes off while 2 is on. Part 15 falls back to picture 5
    // because its state 1 is still on.
    const struct {
        int part, which;
        bool on;
        int picture;
    } steps[] = {
        {16, 1, true, 8}, {16, 2, true, 9}, {16, 1, false, 9}, {16, 2, false, 7},
        {15, 1, true, 5}, {15, 2, true, 6}, {15, 2, false, 5}, {14, 2, true, 3},
    };
    for (const auto& s : steps) {
        f.bar->SetPartState(s.part, s.which, s.on);
        EXPECT_EQ(p[size_t(s.part)]->Picture().toImage(), p[size_t(s.picture)]->Picture().toImage())
            << s.part << " " << s.which << " " << s.on;
    }
    // Dragging: the thumb's top follows the cursor inside it.
    f.bar->SetThumbByScale(1);
    f.bar->ThumbMouseMove(-10);
    EXPECT_EQ(f.changes, 0);
    f.bar->ThumbMouseDown();
    f.bar->ThumbMouseMove(-10);
    EXPECT_EQ(f.top(), 227);
    f.bar->ThumbMouseUp();
    EXPECT_FALSE(f.bar->Dragging);
}

TEST(ZoomSlider, MissingPictureLeavesItsPartEmpty) {
    QTemporaryDir dir;
    // Part numbers are not file numbers: 7.png is copied and 13.png is not, yet part 7 is the
    // empty one.
    for (int i = 6; i <= 15; ++i)
        if (i != 13) QFile::copy(QStringLiteral(":/slider/%1.png").arg(i), dir.filePath(QStringLiteral("%1.png").arg(i)));
    SliderFixture f(dir.path());
    EXPECT_TRUE(f.bar->Parts[7]->Picture().isNull());
    EXPECT_TRUE(f.bar->Parts[16]->Picture().isNull());
    EXPECT_FALSE(f.bar->Parts[8]->Picture().isNull());
    EXPECT_EQ(f.bar->Parts[0]->size(), QSize(25, 151));
    // The thumb's range holds though the thumb itself has no picture here.
    EXPECT_EQ(f.bar->ThumbMaxTop, 237);
}

} // namespace
