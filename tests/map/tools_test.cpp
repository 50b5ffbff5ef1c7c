/*
 * Drives a live map widget with synthetic Qt mouse and key events and checks what the tools leave
 * behind: public state, callback counts, view centre and rendered pixels. The small helpers build
 * the gestures; a test makes a fresh map with one instrument selected, hooks the callbacks it
 * wants to count, plays a gesture and then asserts. Events are normally delivered synchronously,
 * so results can be read on the next line. The exception is a press that starts a scroll loop: it
 * returns only after a release, which therefore has to be scheduled before the press. Pixel checks
 * compare the grabbed widget, overlays included, with the back buffer.
 */
#include "map_test_util.h"

#include "map/map_cursors.h"
#include "map/map_tools.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// sendEvent runs the handler before returning and takes no ownership, so the event can live on the
// stack. As in Qt, held is the button state after the event: a press includes its own button, a
// release no longer does, and a move has no button of its own.
void send(TCartorix& m, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(p), m.mapToGlobal(QPointF(p)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&m, &e);
}
void press(TCartorix& m, QPoint p, Qt::MouseButton b = Qt::LeftButton) { send(m, QEvent::MouseButtonPress, p, b, b); }
void move(TCartorix& m, QPoint p, Qt::MouseButtons held = Qt::LeftButton) {
    send(m, QEvent::MouseMove, p, Qt::NoButton, held);
}
void release(TCartorix& m, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
    send(m, QEvent::MouseButtonRelease, p, b, Qt::NoButton);
}
void click(TCartorix& m, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
    press(m, p, b);
    release(m, p, b);
}
// Follows Qt's order for a double click: press, release, then a DblClick event in place of the
// second press, then a release.
void doubleClick(TCartorix& m, QPoint p) {
    click(m, p);
    send(m, QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
    release(m, p);
}
// Every key sent here carries the text "a", whatever k is.
void key(TCartorix& m, Qt::Key k) {
    QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&m, &e);
}
// Needed when press() blocks in a scroll loop: call this first, and the timer fires inside that
// loop. postEvent takes ownership and deletes the event later, hence the heap allocation, unlike
// in send(). With m as the timer's context, the callback is dropped if the map is destroyed first.
void postRelease(TCartorix& m, QPoint p, Qt::MouseButton b, int ms) {
    QTimer::singleShot(ms, &m, [&m, p, b] {
        QCoreApplication::postEvent(&m, new QMouseEvent(QEvent::MouseButtonRelease, QPointF(p),
                                                        m.mapToGlobal(QPointF(p)), b, Qt::NoButton, Qt::NoModifier));
    });
}


// Compares in world units. The tolerance of 0.01 absorbs float rounding.
void expectCentre(TCartorix& map, float x, float y) {
    float cx = 0, cy = 0;
    map.ViewCentre(cx, cy);
    EXPECT_NEAR(cx, x, 0.01) << "centre x";
    EXPECT_NEAR(cy, y, 0.01) << "centre y";
}

// ---- Texts and lengths -------------------------------------------------------------

TEST(MeasureText, HintsAndLabel) {
    struct Case {
        double metres;
        TMeasureFormat format;
        const char* text;
    };
    // The switch to kilometres looks at the unrounded length: 999.6 is still below 1000, so it
    // rounds to "1000 m.", while 1000 itself becomes "1.00 km.". The label format stays in metres
    // at 1234.56 and keeps one decimal.
    const Case cases[] = {
        {0, TMeasureFormat::Hint, "0 m."},          {999.4, TMeasureFormat::Hint, "999 m."},
        {999.6, TMeasureFormat::Hint, "1000 m."},   {1000, TMeasureFormat::Hint, "1.00 km."},
        {1234.5, TMeasureFormat::Hint, "1.23 km."}, {12.34, TMeasureFormat::Label, "L= 12.3 m."},
        {0, TMeasureFormat::Label, "L= 0.0 m."},    {1234.56, TMeasureFormat::Label, "L= 1234.6 m."},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatMeasureLength(c.metres, c.format), QString::fromUtf8(c.text)) << c.metres;
}

TEST(MeasureText, PolylineLengthUsesMashtab) {
    auto map = makeMap();
    // The segments are 5 (a 3-4-5 triangle) and 6 long, so the whole line is 11. At 1000 the
    // coordinates count one to one; at 2500 the result grows 2.5 times, to 27.5. The last argument
    // is the highest index, not a count.
    const TMapPoint pts[] = {{0, 0}, {3, 4}, {3, 10}};
    map->SetMashtab(1000);
    EXPECT_FLOAT_EQ(map->PolylineLength(3, pts, 2), 11);
    EXPECT_FLOAT_EQ(map->PolylineLength(2, pts, 2), 5); // the first N points only
    EXPECT_FLOAT_EQ(map->PolylineLength(3, pts, 0), 0); // High below 1
    map->SetMashtab(2500);
    EXPECT_FLOAT_EQ(map->PolylineLength(3, pts, 2), 27.5);
}

// ---- Instrument ------------------------------------------------------------------------

TEST(Tools, SetInstrumentClearsTheLeftToolsPointsAndReports) {
    auto map = toolMap(iMeasure);
    int changes = 0;
    map->OnChangeInstrument = [&](QObject*) { ++changes; };
    click(*map, {100, 100});
    // One click already gives two points: the fixed one and the moving end that follows the mouse.
    ASSERT_EQ(map->MeasurePoints.size(), 2u);
    map->SetInstrument(iLinza);
    EXPECT_TRUE(map->MeasurePoints.empty());
    EXPECT_EQ(map->CurrentCursor(), MapCursors::crLinza);
    // Filled while the magnifier is active, so entering the region tool must keep the points. Only
    // the next switch, which leaves the region tool, clears them. The three switches account for
    // the three change reports.
    map->RegionPoints = {{1, 1}, {2, 2}};
    map->SetInstrument(iRegionRect);
    EXPECT_EQ(map->RegionPoints.size(), 2u);
    map->SetInstrument(iDragMap);
    EXPECT_TRUE(map->RegionPoints.empty());
    EXPECT_EQ(map->CurrentCursor(), 0);
    EXPECT_EQ(changes, 3);
    map->SetTypeOperand(2);
    EXPECT_EQ(map->TypeOperand(), 2);
}

// ---- Magnifier -------------------------------------------------------------------------

TEST(Tools, Magnifier) {
    enum Centre { AtRelease, AtPress, RectMiddle };
    struct Case {
        const char* name;
        double scale;
        QPoint from, to;
        Qt::MouseButton button;
        double scaleAfter;
        Centre centre;
    };
    // A left click multiplies the scale by 1.5 and a right click halves it. The 10 x 10 rectangle
    // is fitted to the view: 300 pixels of height over 10 units is a factor of 30, so 100 becomes
    // 3000.
    const Case cases[] = {
        // 10 x 5 world units is no rectangle: one step in at the release point.
        {"10x5", 100, {100, 100}, {110, 105}, Qt::LeftButton, 150, AtRelease},
        {"10x10", 100, {100, 100}, {110, 110}, Qt::LeftButton, 3000, RectMiddle},
        {"click", 100, {100, 100}, {100, 100}, Qt::LeftButton, 150, AtRelease},
        // The step would give 120000: the scale stops at 100000.
        {"cap", 80000, {200, 150}, {200, 150}, Qt::LeftButton, 100000, AtRelease},
        {"right", 200, {100, 100}, {100, 100}, Qt::RightButton, 100, AtPress},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto map = toolMap(iLinza);
        map->SetScale(c.scale);
        map->SetXWind(0);
        map->SetYWind(0);
        // Mouse points are converted with the scale in force before the zoom. In the "right" case
        // k is 0.5, so pixel (100, 100) must end up as centre (50, 50).
        const float k = float(100 / c.scale); // world units per pixel before the zoom
        press(*map, c.from, c.button);
        if (c.button == Qt::LeftButton) {
            EXPECT_TRUE(map->MagnifierRect.Active);
            move(*map, c.to);
        }
        release(*map, c.to, c.button);
        EXPECT_FALSE(map->MagnifierRect.Active);
        EXPECT_DOUBLE_EQ(map->Scale(), c.scaleAfter);
        const QPoint at = c.centre == AtPress ? c.from : c.to;
        if (c.centre == RectMiddle)
            expectCentre(*map, (c.from.x() + c.to.x()) / 2.0f * k, (c.from.y() + c.to.y()) / 2.0f * k);
        else
            expectCentre(*map, at.x() * k, at.y() * k);
    }
}

TEST(Tools, MagnifierFrameInvertsWhileDragging) {
    auto map = toolMap(iLinza);
    const QRgb background = map->Picture().pixel(5, 5);
    press(*map, {100, 100});
    move(*map, {200, 180});
    QImage shown = map->grab().toImage();
    // Flips the three colour channels and forces alpha back to opaque, since the complement would
    // otherwise upset the comparison.
    const QRgb inverted = (~background & 0xFFFFFF) | 0xFF000000;
    EXPECT_EQ(shown.pixel(100, 140), inverted) << "left edge";
    EXPECT_EQ(shown.pixel(150, 180), inverted) << "bottom edge";
    EXPECT_EQ(shown.pixel(150, 140), background) << "inside";
    EXPECT_EQ(map->Picture().pixel(100, 140), background) << "the back buffer stays clean";
    EXPECT_TRUE(map->MagnifierRect.Drawn);
    release(*map, {200, 180});
    // The release has zoomed the view, so the old background no longer applies; the pixel is
    // compared with the current back buffer to show that the frame is gone.
    shown = map->grab().toImage();
    EXPECT_EQ(shown.pixel(100, 140), map->Picture().pixel(100, 140));
}

// ---- Measuring -------------------------------------------------------------------------

TEST(Tools, MeasureSequence) {
    auto map = toolMap(iMeasure);
    struct Event {
        double dlina, last;
        QString text;
    };
    std::vector<Event> events;
    map->OnMeasure = [&](QObject*, double dlina, double last, QString& text) { events.push_back({dlina, last, text}); };
    // At this scale a pixel is one world unit. From a to b is 30 across and 40 down, so 50; from b
    // to c is 20, for a total of 70.
    const QPoint a(100, 100), b(130, 140), c(130, 160);

    click(*map, a);
    move(*map, b, Qt::NoButton);
    ASSERT_EQ(map->MeasurePoints.size(), 2u);
    // Has to be an ASSERT: back() on an empty vector is undefined.
    ASSERT_FALSE(events.empty());
    EXPECT_DOUBLE_EQ(events.back().dlina, 50);
    EXPECT_DOUBLE_EQ(events.back().last, 50);
    EXPECT_EQ(events.back().text, QStringLiteral("L= 50.0 m."));

    click(*map, b);
    move(*map, c, Qt::NoButton);
    ASSERT_EQ(map->MeasurePoints.size(), 3u);
    // The callback gets the total first and the last segment second, while the text describes the
    // last segment alone.
    EXPECT_DOUBLE_EQ(events.back().dlina, 70);
    EXPECT_DOUBLE_EQ(events.back().last, 20);
    EXPECT_EQ(map->MeasureText, QStringLiteral("L= 20.0 m."));

    // A key drops the last fixed point: the moving end takes its place.
    key(*map, Qt::Key_A);
    ASSERT_EQ(map->MeasurePoints.size(), 2u);
    EXPECT_EQ(map->MeasurePoints[1], (TMapPoint{130, 160}));
    key(*map, Qt::Key_A); // two points: nothing changes
    EXPECT_EQ(map->MeasurePoints.size(), 2u);

    // The points are world points: they stay while the view moves.
    map->SetXWind(50);
    EXPECT_EQ(map->MeasurePoints[0], (TMapPoint{100, 100}));

    const size_t before = events.size();
    click(*map, {10, 10}, Qt::RightButton);
    EXPECT_TRUE(map->MeasurePoints.empty());
    EXPECT_EQ(events.size(), before) << "clearing reports nothing";

    map->Options().CancelAction = zevDblClick;
    click(*map, a);
    click(*map, a, Qt::RightButton);
    EXPECT_EQ(map->MeasurePoints.size(), 2u) << "the right button cancels only with zevRightButton";
    // Sent without a click before it, so that no extra point is fixed. If the event were also
    // handled as a press, it would start a new line and leave two points.
    send(*map, QEvent::MouseButtonDblClick, a, Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(map->MeasurePoints.empty()) << "the double click cancels, its press is swallowed";
}

TEST(Tools, MeasureOverlayShowsThePolylineAndHints) {
    auto map = toolMap(iMeasure);
    map->Options().MeasureType = zevMeasureHint;
    map->Options().MeasureColor = plat::RGB(0, 0, 255);
    click(*map, {100, 100});
    move(*map, {200, 100}, Qt::NoButton);
    // Fixes the second point, which makes the horizontal part a finished segment and the vertical
    // part the moving one. The two are drawn in different colours, so both are needed.
    click(*map, {200, 100});
    move(*map, {200, 200}, Qt::NoButton);
    const QImage shown = map->grab().toImage();
    EXPECT_EQ(shown.pixel(150, 100), qRgb(0, 0, 255)) << "fixed segment in the measure colour";
    EXPECT_EQ(shown.pixel(200, 150), qRgb(255, 255, 0)) << "last segment in yellow";
    EXPECT_EQ(shown.pixel(150, 102), qRgb(0, 0, 0)) << "black casing";
    EXPECT_EQ(shown.pixel(195, 85), qRgb(255, 255, 255)) << "the hint box above the second point";
    EXPECT_EQ(map->Picture().pixel(150, 100), map->Picture().pixel(5, 5)) << "the back buffer stays clean";

    map->SetInstrument(iDragMap);
    // Leaving the tool must also remove its overlay, so the grabbed pixel equals the back buffer
    // again.
    EXPECT_EQ(map->grab().toImage().pixel(150, 100), map->Picture().pixel(150, 100));
}

TEST(Tools, MeasureLabelAndGuideLines) {
    // The other measure types write the text along the last segment: white letters, black outline.
    auto map = toolMap(iMeasure);
    map->Options().MeasureType = zevMeasureLastSegment;
    click(*map, {100, 150});
    move(*map, {300, 150}, Qt::NoButton);
    QImage shown = map->grab().toImage();
    // Counts white pixels in a box around the segment's midpoint (200, 150) instead of testing
    // single ones, because glyph shapes depend on the font.
    int white = 0;
    for (int x = 150; x < 250; ++x)
        for (int y = 135; y < 165; ++y)
            if (shown.pixel(x, y) == qRgb(255, 255, 255)) ++white;
    EXPECT_GT(white, 20);
    map->Options().ShowMeasure = false;
    shown = map->grab().toImage();
    // Five pixels above the segment, so the line itself does not cover the sampled point.
    EXPECT_EQ(shown.pixel(200, 145), map->Picture().pixel(200, 145)) << "no text without ShowMeasure";

    // Guide lines: dotted, in GuideColor, every GuideStep pixels.
    auto guided = toolMap(iDragMap);
    guided->Options().mpGuideLines = true;
    guided->SetGuideColor(plat::RGB(255, 0, 0));
    guided->SetGuideStepX(100);
    guided->SetGuideStepY(1000); // no line across
    shown = guided->grab().toImage();
    // The first vertical line falls at x = 100 and the column at 150 lies halfway to the next one.
    // Of the 80 pixels scanned, a solid line would colour all of them, hence the upper limit.
    int red = 0, elsewhere = 0;
    for (int y = 20; y < 100; ++y) {
        if (shown.pixel(100, y) == qRgb(255, 0, 0)) ++red;
        if (shown.pixel(150, y) == qRgb(255, 0, 0)) ++elsewhere;
    }
    EXPECT_GT(red, 20);
    EXPECT_LT(red, 80) << "dotted";
    EXPECT_EQ(elsewhere, 0);
}

// ---- Map drag ----------------------------------------------------------------------------

TEST(Tools, DragFollowsTheMouseWithOneScrollPair) {
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        auto map = toolMap(iDragMap);
        int before = 0, after = 0;
        // Starts as true so that the later check also fails if the handler never runs.
        bool draggingSeenByUser = true;
        map->OnBeforeScroll = [&](QObject*) { ++before; };
        map->OnAfterScroll = [&](QObject*) { ++after; };
        map->OnMouseDown = [&](QObject*, TMouseButton, TShiftState, int, int) { draggingSeenByUser = map->Dragging; };
        press(*map, {200, 150}, button);
        EXPECT_FALSE(draggingSeenByUser) << "the user's event comes before the tool";
        for (int x = 210; x <= 260; x += 10) move(*map, {x, 170}, button);
        // The view moves against the mouse: it went 60 right and 20 down from the press, so the
        // centre goes from (200, 150) to (140, 130).
        expectCentre(*map, 200 - 60, 150 - 20);
        release(*map, {260, 170}, button);
        move(*map, {300, 200}, Qt::NoButton);
        expectCentre(*map, 140, 130);
        // A move into an edge zone does not drag.
        map->Options().ZoneScroll = 30;
        press(*map, {200, 150}, button);
        // With a zone of 30 in a view 400 wide, x = 390 is inside the right edge zone. The press
        // and release still produce their scroll pair, which is why both counters reach 2 below.
        move(*map, {390, 150}, button);
        expectCentre(*map, 140, 130);
        release(*map, {390, 150}, button);
        map->Options().ZoneScroll = 0;
        move(*map, {200, 150}, Qt::NoButton); // out of the zone before the next press
        EXPECT_EQ(before, 2);
        EXPECT_EQ(after, 2);
        EXPECT_FALSE(map->Dragging);
        // Leaving the control ends the drag and its pair; the release adds nothing.
        press(*map, {200, 150}, button);
        move(*map, {210, 150}, button);
        move(*map, {-20, 150}, button);
        EXPECT_FALSE(map->Dragging);
        EXPECT_EQ(after, 3);
        // Coming back with the button still held must not resume the drag, so neither counter
        // moves again.
        move(*map, {100, 150}, button);
        release(*map, {100, 150}, button);
        EXPECT_EQ(before, 3);
        EXPECT_EQ(after, 3);
    }
}

TEST(Tools, LockScrollOutMapStopsTheDragAtTheLastAllowedCentre) {
    auto map = toolMap(iDragMap);
    map->Options().LockScrollOutMap = true;
    map->MapExtents = {0, 0, 1000, 1000};
    map->SetXWind(100); // centre (300, 150)
    press(*map, {50, 150});
    float lastX = 300;
    // The mouse travels 340 pixels from the press, which unrestricted would take the centre from
    // 300 to -40. The limit at MinX = 0 therefore has to act before the loop ends, and the centre
    // may stop but never jump back.
    for (int x = 60; x <= 390; x += 10) {
        move(*map, {x, 150});
        float cx = 0, cy = 0;
        map->ViewCentre(cx, cy);
        EXPECT_LE(cx, lastX);
        EXPECT_GE(cx, map->MapExtents.MinX);
        lastX = cx;
    }
    release(*map, {390, 150});
    EXPECT_GT(lastX, 0);
    EXPECT_LT(lastX, 100) << "the drag went as far as it was allowed";
}

TEST(Tools, DoubleClick) {
    // Drag: the double click's press is swallowed, no second drag. Magnifier: its
    // double click does nothing of its own, so the second press zooms again.
    {
        auto map = toolMap(iDragMap);
        int before = 0, dbl = 0;
        map->OnBeforeScroll = [&](QObject*) { ++before; };
        map->OnDblClick = [&](QObject*) { ++dbl; };
        doubleClick(*map, {200, 150});
        // Only the first click's press opens a scroll pair.
        EXPECT_EQ(before, 1);
        EXPECT_EQ(dbl, 1);
        // The flag must not outlive the gesture.
        EXPECT_FALSE(map->SkipNextMouseDown);
        EXPECT_FALSE(map->Dragging);
    }
    {
        auto map = toolMap(iLinza);
        doubleClick(*map, {200, 150});
        // Two zoom steps of 1.5: 100 becomes 150, then 225.
        EXPECT_DOUBLE_EQ(map->Scale(), 225);
    }
}

TEST(Tools, DeadMarginOnlyResetsTheCursor) {
    auto map = toolMap(iMeasure);
    map->Options().BorderLeft = 10;
    int downs = 0;
    map->OnMouseDown = [&](QObject*, TMouseButton, TShiftState, int, int) { ++downs; };
    // Sets a non-zero cursor first, otherwise the reset to 0 could not be seen.
    map->ChangeCursor(MapCursors::crLinza);
    click(*map, {5, 150});
    EXPECT_EQ(downs, 1) << "the user's event still fires";
    EXPECT_TRUE(map->MeasurePoints.empty());
    EXPECT_EQ(map->CurrentCursor(), 0);
    click(*map, {10, 150}); // the margin's edge belongs to the inner area
    EXPECT_EQ(map->MeasurePoints.size(), 2u);

    auto drag = toolMap(iDragMap);
    drag->Options().BorderRight = 20;
    int before = 0;
    drag->OnBeforeScroll = [&](QObject*) { ++before; };
    // The view is 400 wide, so a right border of 20 starts at 380 and this click falls in it.
    click(*drag, {390, 150});
    EXPECT_EQ(before, 0);
}

TEST(Tools, RegionRectangleReportsOnRelease) {
    auto map = toolMap(iRegionRect);
    TZEVMapObjectMem inside = pointObject(cPolygon, {{110, 110}, {150, 110}, {150, 150}});
    TZEVMapObjectMem outside = pointObject(cPolygon, {{310, 110}, {350, 110}, {350, 150}});
    for (TZEVMapObjectMem* o : {&inside, &outside}) {
        // Bounds are computed before push_back, which stores a copy; later changes to the local
        // object would not reach the map.
        map->CalcObjectBounds(*o);
        map->Objects().push_back(*o);
    }
    // The objects were added directly to the list, so the header's count is set by hand to match.
    map->Header().ObjectCount = 2;
    std::vector<int32_t> region, after;
    map->OnRegion = [&](QObject*, const std::vector<int32_t>& s) { region = s; };
    map->OnAfterRegion = [&](QObject*, const std::vector<int32_t>& s) { after = s; };
    press(*map, {100, 100});
    move(*map, {200, 200});
    EXPECT_EQ(map->RegionPoints,
              (std::vector<TMapPoint>{{100, 100}, {200, 100}, {200, 200}, {100, 200}}))
        << "the press starts the rectangle, the move stretches it";
    EXPECT_TRUE(region.empty()) << "nothing is reported before the release";
    release(*map, {200, 200});
    // The callbacks receive indices into the object list: 0 is the triangle within 100 to 200,
    // while the other one starts at x = 310.
    EXPECT_EQ(region, std::vector<int32_t>{0});
    EXPECT_EQ(after, std::vector<int32_t>{0});
    EXPECT_TRUE(map->RegionPoints.empty());
}

// ---- Scroll loops started by a press ------------------------------------------------------------

TEST(Tools, EdgePressScrollsInsteadOfTheTool) {
    auto map = toolMap(iDragMap);
    map->Options().ZoneScroll = 30;
    map->Options().DelayScroll = 10;
    map->Options().StepScroll = 5;
    int before = 0, after = 0;
    map->OnBeforeScroll = [&](QObject*) { ++before; };
    map->OnAfterScroll = [&](QObject*) { ++after; };
    // The move comes first so that the map already knows the pointer is in the left edge zone when
    // the press arrives.
    move(*map, {5, 150}, Qt::NoButton);
    ASSERT_TRUE(map->InScrollZone());
    // Must be scheduled before the press, which does not return until this release ends the loop.
    // 60 ms leaves room for several steps of 10 ms.
    postRelease(*map, {5, 150}, Qt::LeftButton, 60);
    press(*map, {5, 150});
    // Only the direction is checked, as the number of steps depends on timing.
    EXPECT_LT(map->XWind(), 0);
    EXPECT_EQ(before, 1) << "the loop's pair only: no drag started after it";
    EXPECT_EQ(after, 1);
    EXPECT_FALSE(map->Dragging);
    EXPECT_FALSE(map->ButtonHeld);
    EXPECT_FALSE(map->EdgeScrolling);
}

TEST(Tools, MiddlePressScrollsUntilItsRelease) {
    auto map = toolMap(iLinza);
    map->Options().DelayScroll = 10;
    int after = 0;
    map->OnAfterScroll = [&](QObject*) { ++after; };
    map->LastMousePos = QPoint(240, 150);
    // Sets the position again once the loop is running, so the test does not depend on what the
    // press leaves in this field. The pointer is then 40 pixels right of the press point, which
    // gives the scroll its direction.
    QTimer::singleShot(20, map.get(), [&] { map->LastMousePos = QPoint(240, 150); });
    postRelease(*map, {240, 150}, Qt::MiddleButton, 60);
    press(*map, {200, 150}, Qt::MiddleButton);
    EXPECT_FALSE(map->MiddleScrolling);
    EXPECT_EQ(after, 1);
    EXPECT_GT(map->XWind(), 0);
    // The scroll must hand back the magnifier's cursor when it ends.
    EXPECT_EQ(map->CurrentCursor(), MapCursors::crLinza);
    EXPECT_DOUBLE_EQ(map->Scale(), 100) << "the magnifier did not act";
}

} // namespace
