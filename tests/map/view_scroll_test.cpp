/*
 * Exercises how the map view scrolls, from one step to the blocking loops driven by the mouse. The
 * first tests call ScrollBy directly and compare the window origin and the picture buffer with a
 * painted pattern. The next ones check how a direction is chosen, by edge zone or by the offset
 * from the middle-button point; both use the numbering ScrollBy takes, with zone codes adding
 * 1000. The last group runs the loops themselves: they block the test, so timers queued beforehand
 * must move the mouse, end the loop or delete the map.
 */
#include "map_test_util.h"

#include "map/map_cursors.h"
#include "tests/support/hang_guard.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Red repeats after 64 columns and green after 128 rows, so in buffers of at most 60 x 60 each
// pixel has its own colour and a shift by one pixel shows. Blue stays 128, so no pattern pixel
// equals the backgrounds (1, 2, 3) or (9, 9, 9).
QRgb patternAt(int x, int y) { return qRgb(x * 4 % 256, y * 6 % 256, 128); }

void fillPattern(QImage& img) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) img.setPixel(x, y, patternAt(x, y));
}

TEST(ViewScroll, AllDirectionsShiftTheBufferAndRedrawTheStrips) {
    constexpr int W = 60, H = 40, DX = 7, DY = 5;
    struct Case {
        int direction;
        int sx, sy;     // buffer shift in pixels
        float wx, wy;   // window change in world units (Scale 200)
    };
    // The picture moves against the window. At Scale 200 a pixel is half a unit, so direction 0
    // with 7 pixels shifts the picture 7 right and the window 3.5 left.
    const Case cases[] = {
        {0, DX, 0, -3.5f, 0},   {1, 0, DY, 0, -2.5f},       {2, -DX, 0, 3.5f, 0},       {3, 0, -DY, 0, 2.5f},
        {4, DX, DY, -3.5f, -2.5f}, {5, -DX, DY, 3.5f, -2.5f}, {6, -DX, -DY, 3.5f, 2.5f}, {7, DX, -DY, -3.5f, 2.5f},
    };
    for (const Case& c : cases) {
        auto map = makeMap(W, H);
        map->SetBackgroundColor(plat::RGB(1, 2, 3));
        // The scale goes first: SetScale keeps the centre and so moves the window origin, which
        // would upset an origin set before it.
        map->SetScale(200);
        map->SetXWind(100);
        map->SetYWind(50);
        ASSERT_EQ(map->Picture().size(), QSize(W, H));
        fillPattern(map->Picture());
        map->ScrollBy(c.direction, DX, DY);
        EXPECT_FLOAT_EQ(map->XWind(), 100 + c.wx) << c.direction;
        EXPECT_FLOAT_EQ(map->YWind(), 50 + c.wy) << c.direction;
        const QRgb background = qRgb(1, 2, 3);
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                // The pixel now at (x, y) lay at (fx, fy) before the step. For direction 0, x = 10
                // comes from column 3, while x = 6 gives -1 and belongs to the strip redrawn in
                // the background colour.
                const int fx = x - c.sx, fy = y - c.sy;
                const bool covered = fx >= 0 && fx < W && fy >= 0 && fy < H;
                const QRgb expected = covered ? patternAt(fx, fy) : background;
                if (map->Picture().pixel(x, y) != expected) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "direction " << c.direction;
    }
}

TEST(ViewScroll, OtherDirectionsAndHugeStepsAreSafe) {
    auto map = makeMap(60, 40);
    map->Redraw();
    fillPattern(map->Picture());
    const QImage before = map->Picture().copy();
    // Directions run from 0 to 7; a number outside that range must change neither the picture nor
    // the window.
    for (int d : {-1, 8, 100}) map->ScrollBy(d, 5, 5);
    EXPECT_EQ(map->Picture(), before);
    EXPECT_EQ(map->XWind(), 0);

    map->SetBackgroundColor(plat::RGB(9, 9, 9));
    map->ScrollBy(6, 500, 500); // more than the control: everything is a strip
    for (QPoint p : {QPoint(0, 0), QPoint(59, 39), QPoint(30, 20)})
        EXPECT_EQ(map->Picture().pixel(p), qRgb(9, 9, 9));
    EXPECT_FLOAT_EQ(map->XWind(), 500);

    // With drawing off no strip can be drawn: the buffer stays and waits for a full redraw.
    fillPattern(map->Picture());
    const QImage held = map->Picture().copy();
    map->DisableDrawing();
    // The origin still moves, from 500 to 495, although the picture stays, so Dirty has to record
    // that the two no longer match.
    map->ScrollBy(0, 5, 0);
    EXPECT_TRUE(map->Dirty);
    EXPECT_EQ(map->Picture(), held);
    EXPECT_FLOAT_EQ(map->XWind(), 495);
}

TEST(ViewScroll, LockScrollOutMapRefusesSteps) {
    struct Case {
        int direction;
        std::vector<float> expected; // the window coordinate after each of four steps of 10 px
    };
    // Control 60 x 60 at Scale 100: a third of the view is 20; the map spans 0..100.
    const Case cases[] = {
        {0, {-10, -20, -20, -20}}, // left: refused once XWind - 10 lies more than 20 left of MinX
        {1, {-10, -20, -20, -20}},
        {2, {10, 20, 30, 40}},     // right edge 60 + 40 + 10 = 110 still within 100 + 20
        {3, {10, 20, 30, 40}},
    };
    for (const Case& c : cases) {
        auto map = makeMap(60, 60);
        map->Options().LockScrollOutMap = true;
        map->MapExtents = {0, 0, 100, 100};
        for (size_t i = 0; i < c.expected.size(); ++i) {
            map->ScrollBy(c.direction, 10, 10);
            // Even directions (0 and 2) move the window along x, odd ones (1 and 3) along y.
            const float v = (c.direction % 2 == 0) ? map->XWind() : map->YWind();
            EXPECT_FLOAT_EQ(v, c.expected[i]) << "direction " << c.direction << " step " << i;
        }
    }
    auto map = makeMap(60, 60);
    map->Options().LockScrollOutMap = true;
    map->MapExtents = {0, 0, 100, 100};
    // Six of the ten steps pass. From 50 the far edge becomes 60 + 50 + 10 = 120, just within the
    // limit, which gives 60; from 60 it would reach 130, so the rest are refused.
    for (int i = 0; i < 10; ++i) map->ScrollBy(6, 10, 10);
    EXPECT_FLOAT_EQ(map->XWind(), 60);
    EXPECT_FLOAT_EQ(map->YWind(), 60);
    map->Redraw();
    fillPattern(map->Picture());
    const QImage before = map->Picture().copy();
    map->ScrollBy(6, 10, 10); // refused: nothing changes, not even the buffer
    EXPECT_EQ(map->Picture(), before);
}

TEST(ViewScroll, CheckScrollZone) {
    struct Case {
        int x, y;
        int zone;
    };
    // The zone includes its last pixel: x = 30 scrolls, x = 31 does not. Corners reach along the
    // edges beyond the zone's own width, so on the top edge x = 150 is still the corner 1004 while
    // x = 200 is plain 1001.
    const Case cases[] = {
        {10, 150, 1000}, {10, 50, 1004},  {300, 10, 1001}, {300, 150, 0},   {590, 150, 1002}, {300, 290, 1003},
        {590, 10, 1005}, {590, 290, 1006}, {10, 290, 1007}, {0, 0, 1004},   {30, 100, 1000},  {31, 100, 0},
        {150, 30, 1004}, {200, 30, 1001}, {600, 300, 1006}, {450, 280, 1006},
    };
    auto map = makeMap(600, 300);
    map->Options().ZoneScroll = 30;
    for (const Case& c : cases) {
        EXPECT_EQ(map->CheckScrollZone(c.x, c.y), c.zone != 0) << c.x << "," << c.y;
        EXPECT_EQ(map->ScrollDirection, c.zone) << c.x << "," << c.y;
        EXPECT_EQ(map->InScrollZone(), c.zone != 0);
        EXPECT_EQ(map->CurrentCursor(), c.zone) << c.x << "," << c.y;
    }
    // The border pushes the zone inwards: x = 45 lies outside a zone of 30, but within 20 + 30 =
    // 50.
    map->Options().BorderLeft = 20;
    EXPECT_TRUE(map->CheckScrollZone(45, 150));
    EXPECT_EQ(map->ScrollDirection, 1000);

    // Outside the zones the cursor falls back to the one belonging to the current instrument.
    map->SetInstrument(iLinza);
    EXPECT_FALSE(map->CheckScrollZone(300, 150));
    EXPECT_EQ(map->CurrentCursor(), MapCursors::crLinza);
    map->SetInstrument(iDragMap);
    map->CheckScrollZone(300, 150);
    EXPECT_EQ(map->CurrentCursor(), MapCursors::crZevHand);
    map->SetInstrument(iPick);
    map->ChangeCursor(MapCursors::crZevScrRight);
    map->MiddleScrolling = true; // the middle-button loop keeps its own cursor
    map->CheckScrollZone(300, 150);
    EXPECT_EQ(map->CurrentCursor(), MapCursors::crZevScrRight);
    map->MiddleScrolling = false;

    // The point that gave 1000 above now gives direction 0, and the cursor kept from the
    // middle-button state goes back to 0.
    map->Options().mpNoScroll = true;
    EXPECT_FALSE(map->CheckScrollZone(10, 150));
    EXPECT_EQ(map->ScrollDirection, 0);
    EXPECT_EQ(map->CurrentCursor(), 0);
    map->Options().mpNoScroll = false;
    map->Options().ZoneScroll = 0;
    EXPECT_FALSE(map->CheckScrollZone(10, 150));
}

TEST(ViewScroll, MiddleButtonDirectionTable) {
    struct Case {
        int dx, dy;
        int direction, cursor, distance;
    };
    // A 3:1 offset counts as straight and takes its longer side as distance. Equal sides are
    // diagonal and take the truncated length, sqrt(1800) = 42.4 giving 42. {30, 20} counts as
    // straight down with 20. No offset gives -1, which ScrollBy ignores.
    const Case cases[] = {
        {30, 10, 2, 1013, 30},   {-30, 10, 0, 1011, 30},  {10, -30, 1, 1012, 30},  {10, 30, 3, 1014, 30},
        {30, -30, 5, 1016, 42},  {-30, -30, 4, 1015, 42}, {-30, 30, 7, 1018, 42},  {30, 30, 6, 1017, 42},
        {30, 20, 3, 1014, 20},   {0, 0, -1, 0, 0},        {1, 0, 2, 1013, 1},      {0, -1, 1, 1012, 1},
    };
    for (const Case& c : cases) {
        const TCartorix::TAutoScrollStep s = TCartorix::AutoScrollStepFor(c.dx, c.dy);
        EXPECT_EQ(s.Direction, c.direction) << c.dx << "," << c.dy;
        EXPECT_EQ(s.Cursor, c.cursor) << c.dx << "," << c.dy;
        EXPECT_EQ(s.Distance, c.distance) << c.dx << "," << c.dy;
    }
}

// The event is posted, not sent, so that the running scroll loop picks it up. postEvent takes
// ownership, which is why it is made with new.
void postRelease(QWidget* w, QPoint p) {
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(p), w->mapToGlobal(QPointF(p)),
                                                   Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

void postMove(QWidget* w, QPoint p) {
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseMove, QPointF(p), w->mapToGlobal(QPointF(p)),
                                                   Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
}

TEST(ViewScrollLoop, EdgeLoopFollowsTheMouseAndEndsOnRelease) {
    auto map = makeMap(300, 300);
    map->Options().DelayScroll = 10;
    map->Options().StepScroll = 5;
    int before = 0, after = 0, reentry = 0;
    map->OnBeforeScroll = [&](QObject*) { ++before; };
    map->OnAfterScroll = [&](QObject*) { ++after; };
    map->OnMouseUp = [&](QObject*, TMouseButton, TShiftState, int, int) { map->EdgeScrolling = false; };
    // No mouse event has arrived yet, so the position, zone and held button are set by hand before
    // the loop starts.
    map->LastMousePos = QPoint(5, 150);
    ASSERT_TRUE(map->CheckScrollZone(5, 150));
    map->ButtonHeld = true;

    // Scrolling left can only give values up to 0, so a leftover 1 would show that the timer had
    // not run.
    float xAtMove = 1;
    // Once the mouse has left the zone, a few more rounds run without scrolling.
    map->OnMouseMove = [&](QObject*, TShiftState, int, int) {
        QTimer::singleShot(40, [&] {
            xAtMove = map->XWind();
            QTimer::singleShot(40, [&] { postRelease(map.get(), QPoint(150, 150)); });
        });
    };
    // This fires inside the blocking call below. The refused start still returns true, and
    // OnBeforeScroll must not run a second time.
    QTimer::singleShot(60, [&] {
        reentry = map->EdgeScrollLoop() ? 1 : -1; // a second start is refused
        postMove(map.get(), QPoint(150, 150));
    });
    EXPECT_TRUE(map->EdgeScrollLoop());
    EXPECT_EQ(reentry, 1);
    EXPECT_LT(map->XWind(), 0);
    // At Scale 100 a pixel is one unit, so whole steps of 5 leave a multiple of 5.
    EXPECT_EQ(std::fmod(map->XWind(), 5.0f), 0.0f);
    EXPECT_EQ(xAtMove, map->XWind());
    EXPECT_EQ(map->ScrollDirection, 0);
    EXPECT_FALSE(map->EdgeScrollRunning());
    EXPECT_FALSE(map->ButtonHeld);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
}

TEST(ViewScrollLoop, EdgeLoopWithoutZoneDoesNothing) {
    auto map = makeMap(300, 300);
    int before = 0;
    map->OnBeforeScroll = [&](QObject*) { ++before; };
    map->CheckScrollZone(150, 150);
    // Without a zone the result is false, unlike the true of a start refused because a loop is
    // already running.
    EXPECT_FALSE(map->EdgeScrollLoop());
    EXPECT_EQ(before, 0);
    EXPECT_FALSE(map->EdgeScrollRunning());
}

TEST(ViewScrollLoop, EdgeLoopLeavesWhenTheMapIsDeleted) {
    auto* map = new TCartorix;
    map->resize(300, 300);
    map->Options().DelayScroll = 10;
    // QPointer turns null when the widget is destroyed, so it can be asked after the loop without
    // touching the dead map.
    QPointer<TCartorix> watch(map);
    map->LastMousePos = QPoint(295, 150);
    ASSERT_TRUE(map->CheckScrollZone(295, 150));
    QTimer::singleShot(50, [map] { delete map; });
    EXPECT_TRUE(map->EdgeScrollLoop());
    EXPECT_TRUE(watch.isNull());
}

TEST(ViewScrollLoop, MiddleButtonScrollsByTheDistance) {
    auto map = makeMap(300, 300);
    map->Options().DelayScroll = 10;
    int before = 0, after = 0;
    map->OnBeforeScroll = [&](QObject*) { ++before; };
    map->OnAfterScroll = [&](QObject*) { ++after; };
    map->MiddleScrolling = true;
    map->MiddleScrollPoint = QPoint(100, 100);
    // The offset (30, 10) means direction 2 with distance 30, hence the multiples of 30 in x and
    // an unmoved y.
    map->LastMousePos = QPoint(130, 110);
    QTimer::singleShot(80, [&] { map->MiddleScrolling = false; });
    map->AutoScroll();
    EXPECT_GT(map->XWind(), 0);
    EXPECT_EQ(std::fmod(map->XWind(), 30.0f), 0.0f);
    EXPECT_EQ(map->YWind(), 0);
    EXPECT_EQ(map->CurrentCursor(), MapCursors::crZevScrRight);
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
}

TEST(ViewScrollLoop, MiddleButtonLeavesWhenTheMapIsDeleted) {
    auto* map = new TCartorix;
    map->resize(300, 300);
    map->Options().DelayScroll = 10;
    // The counter lives in the test, not in the map, so it can still be read after the deletion.
    int afterScroll = 0;
    map->OnAfterScroll = [&](QObject*) { ++afterScroll; };
    map->MiddleScrolling = true;
    map->MiddleScrollPoint = QPoint(100, 100);
    map->LastMousePos = QPoint(100, 160);
    // The map goes while the loop runs, after it has scrolled a few rounds.
    float scrolledBeforeDelete = 0;
    bool deletedInLoop = false;
    QTimer::singleShot(50, [&, map] {
        scrolledBeforeDelete = map->YWind();
        deletedInLoop = true;
        delete map;
    });
    // A loop that went on with the deleted map would never return.
    QObject watchdog;
    // The watchdog object is the timer's context: when it goes at the end of the test the timer
    // goes too, so a loop that returned in time cannot abort a later test.
    QTimer::singleShot(testsupport::kHangGuardMs, &watchdog, [] {
        ADD_FAILURE() << "the scroll loop did not return";
        std::abort();
    });
    map->AutoScroll();
    ASSERT_TRUE(deletedInLoop);
    EXPECT_GT(scrolledBeforeDelete, 0);
    // The deleted map's end-of-scroll handler was not run.
    EXPECT_EQ(afterScroll, 0);
}

} // namespace
