/*
 * Exercises the link between the main form and a town's map: moving and zooming the view,
 * blinking, layer visibility, tools, and the slider, overview and measure windows. The fixture
 * binds a form to a small map with three squares, and its tests change the map or call its event
 * callbacks and read the result back from map, form and options. Plain tests cover the distance
 * text, the scale axis, flight plans and blink colours without a form. World, Form1, MapReady and
 * FlightActive are globals shared by the whole test program, so whatever sets them has to put them
 * back before the next test runs.
 */
#include "tests/map/map_test_util.h"

#include "features/mapcoupling/map_coupling.h"
#include "features/mapcoupling/measure_result_window.h"
#include "features/mapcoupling/minimap_window.h"
#include "features/mapcoupling/zoom_slider.h"
#include "mainwindow/form1.h"
#include "mainwindow/format_distance.h"
#include "mainwindow/town_sequence.h"
#include "map/map_cursors.h"
#include "map/small_preview.h"
#include "platform/rtl.h"
#include "platform/screen_fit.h"
#include "tests/support/captions.h"
#include "tests/support/fake_guide_shell.h"
#include "tests/support/recorders.h"
#include "towndata/data_module.h"
#include "towndata/globals.h"
#include "towndata/house_number_font.h"
#include "towndata/town_ui.h"
#include "towndata/world.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Digits past the tenth are cut, not rounded: 999.96 gives 999.9 and 45.25 gives 45.2. A sum such
// as 0.7 + 0.1, stored as 0.7999999999999999, must still read 0.8, so plain truncation would fail
// here. One space at most is inserted, before the last three whole digits, hence 1000 000.0 for a
// million.
TEST(MapCouplingDistance, FormatTable) {
    const struct {
        double metres;
        const char* text;
    } cases[] = {
        {0, "0.0 м"},        {2.3, "2.3 м"},        {45.25, "45.2 м"},       {999.96, "999.9 м"},
        {1000, "1 000.0 м"}, {1000.3, "1 000.3 м"}, {12345.6, "12 345.6 м"}, {1000000, "1000 000.0 м"},
        {7.05, "7.0 м"},     {1005.2, "1 005.2 м"},
        // Sums as a measured route adds them up: just under the tenth in binary.
        {0.7 + 0.1, "0.8 м"}, {0.1 + 0.2, "0.3 м"}, {1.1 + 2.2, "3.3 м"},
        // Negative lengths keep their sign unless they show as zero.
        {-2.3, "-2.3 м"}, {-1234.5, "-1 234.5 м"}, {-0.04, "0.0 м"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDistance(c.metres), QString::fromUtf8(c.text)) << c.metres;
}

TEST(MapCouplingAxis, StopsPercentsAndClamps) {
    const TScaleAxis a = TScaleAxis::FromLimits(1, 4000);
    EXPECT_EQ(a.Stops, (std::vector<float>{1, 3, 6, 26, 102, 770, 4000}));
    EXPECT_EQ(a.Percents, (std::vector<int>{0, 6, 36, 65, 75, 95, 100}));
    // Scales between two stops are interpolated linearly. 50 percent lies between 36 (scale 6) and
    // 65 (scale 26), so the result is 6 + 20 * 14 / 29 = 15.655.
    EXPECT_NEAR(a.PercentToScale(50), 15.655, 0.001);
    // Positions run against percents: scale 6 sits at 36 percent, which is position 100 - 36 = 64.
    // Scales and percents outside the axis are held at its ends.
    EXPECT_EQ(a.ScaleToPosition(6), 64);
    EXPECT_EQ(a.ScaleToPosition(4000), 0);
    EXPECT_EQ(a.ScaleToPosition(1), 100);
    EXPECT_EQ(a.ScaleToPosition(100000), 0);
    EXPECT_EQ(a.PercentToScale(130), 4000);
    EXPECT_EQ(a.PercentToScale(-5), 1);

    const TScaleAxis b = TScaleAxis::FromLimits(0.5, 30);
    EXPECT_EQ(b.Stops, (std::vector<float>{0.5f, 1, 5, 10, 30}));
    EXPECT_EQ(b.Percents, (std::vector<int>{0, 36, 65, 75, 100}));

    const TScaleAxis dup = TScaleAxis::FromLimits(3, 4000); // two equal first stops
    // The stops at 0 and 6 percent are both 3, and the later one decides: 100 - 6 = 94.
    // Interpolating between the two would divide by a zero span.
    EXPECT_EQ(dup.ScaleToPosition(3), 94);
    EXPECT_EQ(dup.PercentToScale(0), 3);
    // Whatever the limits, the two ends of the axis must give back exactly those limits.
    for (auto [lo, hi] : {std::pair{10.0, 20.0}, std::pair{1.0, 5000.0}}) {
        const TScaleAxis c = TScaleAxis::FromLimits(lo, hi);
        EXPECT_EQ(c.PercentToScale(0), lo);
        EXPECT_EQ(c.PercentToScale(100), hi);
        EXPECT_EQ(c.ScaleToPosition(float(lo)), 100);
    }
}

TEST(MapCouplingFlight, StepPlans) {
    // The expected number of pan steps depends on the distance alone, so every case is repeated
    // from four start scales, both ends of the axis among them. From 5000 units on the count stays
    // at 30.
    const TScaleAxis axis = TScaleAxis::FromLimits(1, 4000);
    const struct {
        double distance;
        int panSteps;
    } cases[] = {{0, 1}, {8, 1}, {10.5, 7}, {120, 5}, {1200, 12}, {5000, 30}, {20000, 30}, {90000, 30}};
    for (double s0 : {100.0, 37.0, 1.0, 4000.0}) {
        for (const auto& c : cases) {
            // The factors 0.6 and 0.8 form a 3-4-5 triangle, so the target lies at the listed
            // distance from (500, 300) in a slanting direction.
            const float x = float(500 + c.distance * 0.6), y = float(300 - c.distance * 0.8);
            const std::vector<TFlightStep> steps = PlanFlight(s0, 500, 300, 800, x, y, 250, axis);
            int pan = 0;
            // zoomOutEnd starts at s0 so that the check on the pan steps also holds for a plan
            // without a zoom-out step.
            double previous = s0, zoomOutEnd = s0;
            for (const TFlightStep& s : steps) {
                // Phase 1 never zooms in and keeps X at the start; phase 2 moves at the scale
                // where phase 1 ended. The last step belongs to phase 3 and must land exactly on
                // the target point and scale.
                if (s.Phase == 1) {
                    EXPECT_LE(s.Scale, previous) << c.distance;
                    EXPECT_EQ(s.X, 500);
                    previous = zoomOutEnd = s.Scale;
                }
                if (s.Phase == 2) {
                    ++pan;
                    EXPECT_EQ(s.Scale, zoomOutEnd);
                }
            }
            EXPECT_EQ(pan, c.panSteps) << c.distance;
            ASSERT_FALSE(steps.empty());
            EXPECT_EQ(steps.back().Phase, 3);
            EXPECT_EQ(steps.back().Scale, 250);
            EXPECT_FLOAT_EQ(steps.back().X, x);
            EXPECT_FLOAT_EQ(steps.back().Y, y);
            if (c.distance >= 20000) {
                EXPECT_EQ(zoomOutEnd, 1) << "a long flight starts at the slider minimum";
            }
        }
    }
    // A short hop: four zoom-out steps at the start scale.
    const std::vector<TFlightStep> hop = PlanFlight(102, 0, 0, 800, 3, 4, 102, axis);
    EXPECT_EQ(std::count_if(hop.begin(), hop.end(), [](const TFlightStep& s) { return s.Phase == 1; }), 4);
    for (const TFlightStep& s : hop)
        EXPECT_LE(s.Scale, 102);
    // Targets beyond the slider land on its ends.
    EXPECT_EQ(PlanFlight(100, 0, 0, 800, 50, 0, 9000, axis).back().Scale, 4000);
}

// A town with a map in the catalogue, the window bound to the map.
class MapCoupling : public ::testing::Test {
protected:
    // The town needs its map and options before the form is bound to the map, because the handlers
    // under test read both. The map belongs to the fixture; the town holds a plain pointer to it.
    void SetUp() override {
        EditionTitle = QStringLiteral("вельМОРА");
        ShowErrorMessages = true;
        World = &world;
        world.Towns.push_back(
            std::make_unique<TTown>(1, QStringLiteral("Велмора"), QStringLiteral("/nowhere"), 2026, 1));
        world.Current = 0;
        town = world.Towns.back().get();
        map = makeMap(400, 300);
        town->Map = map.get();
        TOptions& o = *town->Options;
        o.MinScale = 1;
        o.MaxScale = 4000;
        o.Font = 20;
        o.KMap = 4;
        o.MapMove = 1;
        o.CS = 0x00FF00;
        form = std::make_unique<TForm1>();
        form->BindMapEvents(map.get());
        // The flight's pauses are added up instead of waited for, so the tests run at full speed.
        // The counter is static and outlives a test, which is why it is zeroed on the next line.
        form->FlightSleep = [](int ms) { sleptMs += ms; };
        sleptMs = 0;
        for (int i = 0; i < 3; ++i) {
            // Three squares of 100 units, 5000 apart, with centres at x = 50, 5050 and 10050.
            // Their IDs are 100 to 102, while the tests address them by position 0 to 2.
            TZEVMapObjectMem o = pointObject(cPolygon, {{0, 0}, {100, 0}, {100, 100}, {0, 100}});
            o.ID = 100 + i;
            const float dx = 5000.0f * float(i);
            for (int k = 0; k < 4; ++k) {
                TMapPoint p;
                PointAt(o, k, p);
                SetPointAt(o, k, {p.X + dx, p.Y});
            }
            // The points were moved after the object was made, so its bounds have to be worked out
            // again before it is stored.
            map->CalcObjectBounds(o);
            map->Objects().push_back(o);
        }
        // The objects were pushed straight into the list, so the header count is brought into line
        // by hand.
        map->Header().ObjectCount = 3;
        map->SetMashtab(1000);
    }
    // The form goes before the map it is bound to, and the town lets go of its pointer before the
    // map is freed. The flags and the clock are reset even if a test stopped halfway, or they
    // would leak into the next one.
    void TearDown() override {
        MapReady = false;
        FlightActive = false;
        plat::setClock({});
        form.reset();
        town->Map = nullptr;
        map.reset();
        World = nullptr;
    }
    void centreOf(float& x, float& y) { map->ViewCentre(x, y); }

    static inline int sleptMs = 0;
    TWorld world;
    TTown* town = nullptr;
    std::unique_ptr<TCartorix> map;
    std::unique_ptr<TForm1> form;
};

TEST_F(MapCoupling, JumpByKMapAndGuardedDivisor) {
    // MapMove is 1 from SetUp, so the view jumps straight to the object; the flight test sets it
    // to 0.
    form->ViewMapObj({1}, map.get());
    EXPECT_EQ(map->Scale(), 250);
    float x = 0, y = 0;
    centreOf(x, y);
    EXPECT_NEAR(x, 5050, 0.5);
    EXPECT_NEAR(y, 50, 0.5);
    EXPECT_EQ(int(map->Options().mpNumberDomSizeFont), 12); // Trunc(250 / 20)

    town->Options->KMap = 0; // the objects are fitted instead of a division by zero
    form->ViewMapObj({2}, map.get());
    // A floating-point division by zero would not crash but leave an infinite scale, so finiteness
    // is tested explicitly.
    EXPECT_TRUE(std::isfinite(map->Scale()));
    EXPECT_GT(map->Scale(), 0);
    centreOf(x, y);
    EXPECT_NEAR(x, 10050, 0.5);
}

TEST_F(MapCoupling, MissingIdsAndPositionsShowNothing) {
    form->ViewMapObj({0}, map.get());
    const double scale = map->Scale();
    const float xw = map->XWind(), yw = map->YWind();
    const int missing = map->LocateById(999, true);
    ASSERT_EQ(missing, -1);
    // The lists cover the -1 of a failed lookup, the position just past the last of the three
    // objects, positions far outside on both sides, and an empty list. None may move the view or
    // start a blink.
    for (const std::vector<int32_t>& indices : {std::vector<int32_t>{missing}, {3}, {7, -5}, {}}) {
        form->ViewMapObj(indices, map.get());
        form->StartBlink(indices, map.get());
        EXPECT_EQ(map->Scale(), scale);
        EXPECT_EQ(map->XWind(), xw);
        EXPECT_EQ(map->YWind(), yw);
        EXPECT_TRUE(map->BlinkSet.empty());
    }
    // In a mixed list the bad position is dropped and the good one still blinks.
    form->StartBlink({5, 1}, map.get());
    EXPECT_EQ(map->BlinkSet, (std::vector<int32_t>{1}));
}

// Several objects (a route's stops) are fitted with room around them, centred.
TEST_F(MapCoupling, SeveralObjectsAreFittedCentredWithAMargin) {
    town->Options->MapMove = 0;
    map->SetScale(100);
    form->ViewMapObj({0, 1, 2}, map.get());
    // These corners enclose all three squares: the last begins at 10000 and is 100 wide. Converted
    // to window pixels, they show how much room is left on each side.
    float left = 0, top = 0, right = 10100, bottom = 100;
    map->WorldToScreenNT(left, top);
    map->WorldToScreenNT(right, bottom);
    EXPECT_GE(left, 39);
    EXPECT_LE(right, map->width() - 39);
    EXPECT_NEAR((left + right) / 2, map->width() / 2.0, 1);
    EXPECT_NEAR((top + bottom) / 2, map->height() / 2.0, 1);
    EXPECT_GE(top, 0);
    EXPECT_LE(bottom, map->height());
}

TEST_F(MapCoupling, FlightEndsOnTheTargetAndRestoresTheMap) {
    town->Options->MapMove = 0;
    map->Options().ObjectView = 3;
    map->Options().AntiAliasing = zevSmoothingModeHighQuality;
    map->SetScale(100);
    // At scale 100 one pixel is one unit, so the 400 pixel wide view is centred at -2000 + 200 =
    // -1800, and 10050 is 11850 away.
    map->SetXWind(-2000); // 11,850 units from the target
    std::vector<double> scales;
    // The hook looks at the map in the middle of the flight, when FlightActive is set and
    // ObjectView is switched to 100. The checks after the call then show that both were put back.
    map->OnBeforeChangeScale = [&](double& s) {
        scales.push_back(s);
        EXPECT_TRUE(FlightActive);
        EXPECT_EQ(int(map->Options().ObjectView), 100);
    };
    form->ViewMapObj({2}, map.get());
    map->OnBeforeChangeScale = nullptr;
    float x = 0, y = 0;
    centreOf(x, y);
    // 100 / Scale is the size of one pixel in map units, so the view may miss the centre by one
    // pixel at most.
    EXPECT_NEAR(x, 10050, 100 / map->Scale());
    EXPECT_NEAR(y, 50, 100 / map->Scale());
    ASSERT_NE(town->FlyMap, nullptr);
    EXPECT_EQ(map->Scale(), 300); // the fitted scale of the object
    // The flight leaves its FlyMap behind as a hidden child of the main map, detached from it as a
    // source.
    EXPECT_FALSE(town->FlyMap->isVisible());
    EXPECT_EQ(town->FlyMap->GetMainCartorix(), nullptr);
    EXPECT_EQ(town->FlyMap->parent(), map.get());
    EXPECT_FALSE(FlightActive);
    EXPECT_EQ(int(map->Options().ObjectView), 3);
    EXPECT_EQ(map->Options().AntiAliasing.get(), zevSmoothingModeHighQuality);
    EXPECT_GT(sleptMs, 20);
    ASSERT_FALSE(scales.empty());
    EXPECT_LE(*std::min_element(scales.begin(), scales.end()), 1.0001); // 10,000 units: out to the minimum
}

TEST_F(MapCoupling, BlinkRunsAboutOneSecond) {
    QDateTime now(QDate(2026, 12, 15), QTime(10, 0));
    // The test moves the clock itself, so the second passes without waiting.
    plat::setClock([&] { return now; });
    map->SetTimerInterval(10);
    form->StartBlink({0, 2}, map.get());
    EXPECT_EQ(map->GetTimerInterval(), 300);
    EXPECT_EQ(map->BlinkSet, (std::vector<int32_t>{0, 2}));
    TZEVMapPen pen;
    TZEVMapBrush brush;
    now = now.addMSecs(900);
    // The blink handler checks the elapsed time whenever it is called. At 900 ms the timer keeps
    // its 300 ms interval; at 900 + 200 = 1100 ms the interval becomes so long that the blinking
    // in effect stops.
    map->OnBlinkObject(map->Objects()[0], pen, brush);
    EXPECT_EQ(map->GetTimerInterval(), 300);
    now = now.addMSecs(200);
    map->OnBlinkObject(map->Objects()[0], pen, brush);
    EXPECT_EQ(map->GetTimerInterval(), 10000000);
    EXPECT_EQ(map->BlinkSet.size(), 2u); // the highlight stays
    // A new blink must bring the short interval back, or it would inherit the stopped timer.
    form->StartBlink({1}, map.get());
    EXPECT_EQ(map->GetTimerInterval(), 300);
}

// Lines and curves take the highlight colour for the pen and a fixed fill, whatever their brush.
// Polygons with brush 16776960 or 213 get one colour for both pen and fill. The other polygon and
// the text get a fixed pen and the highlight as fill.
TEST(MapCouplingBlink, ColoursByKindAndBrush) {
    const struct {
        uint8_t kind;
        TColor brush;
        TColor pen, fill;
    } cases[] = {
        {cLine, 5, 0x00FF00, 8421504},       {cBezier, 16776960, 0x00FF00, 8421504},
        {cBezierFill, 7, 0x00FF00, 8421504}, {cPolygon, 16776960, 16711680, 16711680},
        {cPolygon, 213, 16711680, 16711680}, {cPolygon, 12345, 157, 0x00FF00},
        {cText, 0, 157, 0x00FF00},
    };
    for (const auto& c : cases) {
        TZEVMapObjectMem o;
        o.Kind = c.kind;
        o.BrushColor = c.brush;
        TZEVMapPen pen{1, 0, 0};
        TZEVMapBrush brush{2, 0};
        BlinkColours(o, pen, brush, 0x00FF00);
        EXPECT_EQ(pen.Color, c.pen) << int(c.kind) << " " << c.brush;
        EXPECT_EQ(brush.Color, c.fill) << int(c.kind) << " " << c.brush;
    }
}

TEST_F(MapCoupling, WheelZoomsAboutTheCursor) {
    map->SetScale(100);
    map->SetXWind(1000);
    map->SetYWind(2000);
    const QPoint cursor(300, 80);
    auto worldAtCursor = [&] {
        float x = float(cursor.x()), y = float(cursor.y());
        map->ScreenToWorld(x, y);
        return std::pair{x, y};
    };
    bool handled = false;
    // The world point under the cursor is noted before zooming, and it has to stay there after
    // each turn of the wheel.
    const auto before = worldAtCursor();
    map->OnMouseWheel(map.get(), 0, 120, map->mapToGlobal(cursor), handled);
    EXPECT_TRUE(handled);
    EXPECT_NEAR(map->Scale(), 120, 1e-3);
    auto after = worldAtCursor();
    EXPECT_NEAR(after.first, before.first, 0.05);
    EXPECT_NEAR(after.second, before.second, 0.05);
    map->OnMouseWheel(map.get(), 0, -120, map->mapToGlobal(cursor), handled);
    // One notch in multiplies by 1.2 and one notch out by 0.8, so in and out again gives 100 * 1.2
    // * 0.8 = 96 and not the 100 it began with.
    EXPECT_NEAR(map->Scale(), 96, 1e-3);
    after = worldAtCursor();
    EXPECT_NEAR(after.first, before.first, 0.05);
    EXPECT_NEAR(after.second, before.second, 0.05);

    // 3900 * 1.2 would be 4680, past the limit of 4000.
    map->SetScale(3900);
    map->OnMouseWheel(map.get(), 0, 120, map->mapToGlobal(cursor), handled);
    EXPECT_EQ(map->Scale(), 4000); // an overshoot lands on the limit
    map->OnMouseWheel(map.get(), 0, 240, map->mapToGlobal(cursor), handled);
    EXPECT_EQ(map->Scale(), 4000);
    map->SetScale(1.1);
    map->OnMouseWheel(map.get(), 0, -360, map->mapToGlobal(cursor), handled);
    EXPECT_EQ(map->Scale(), 1);
}

// The thumb follows every scale change of the map without zooming it again; the
// slider's own change zooms about the view centre.
TEST_F(MapCoupling, SliderAndMapFollowEachOther) {
    // The bar is a child of the map and is deleted with it.
    auto* bar = new TLineMashtab(map.get());
    bar->BuildScaleStops(*town->Options);
    bar->PosLeft = 40;
    bar->PosTop = 68;
    bar->LoadParts();
    bar->LayoutParts();
    town->ScaleBar = bar;
    int fired = 0;
    bar->OnChange = [&](float s) {
        ++fired;
        form->OnMashtabChangeMy(s);
    };
    MapReady = true;
    map->SetScale(4000);
    // The largest scale puts the thumb at its top end and the smallest at its bottom end.
    EXPECT_EQ(bar->ThumbTop(), bar->ThumbMinTop);
    map->SetScale(1);
    EXPECT_EQ(bar->ThumbTop(), bar->ThumbMaxTop);
    MapReady = false; // also while the town is being set up
    map->SetScale(4000);
    EXPECT_EQ(bar->ThumbTop(), bar->ThumbMinTop);
    MapReady = true;
    // None of the map's own scale changes may fire OnChange. If they did, map and slider would
    // keep setting each other.
    EXPECT_EQ(fired, 0);

    map->SetScale(100);
    float cx = 0, cy = 0, cx2 = 0, cy2 = 0;
    centreOf(cx, cy);
    bar->MoveThumb(30);
    EXPECT_EQ(fired, 1);
    EXPECT_NEAR(map->Scale(), bar->GetScale(), 1e-3);
    EXPECT_LT(map->Scale(), 100);
    centreOf(cx2, cy2);
    EXPECT_NEAR(cx2, cx, 0.5);
    EXPECT_NEAR(cy2, cy, 0.5);
    // The bar is destroyed together with the map, so the town must not keep a pointer to it.
    town->ScaleBar = nullptr;
}

TEST_F(MapCoupling, MinimapButtonAndThreeD) {
    // The minimap button and the closing window are tested with Form1 in place, as in the running
    // program. It is cleared at the end because the form dies with the test.
    Form1 = form.get();
    TfMinimap minimap(form->Shell());
    form->SetMinimap(&minimap);
    EXPECT_EQ(minimap.windowTitle(), QStringLiteral("Общий вид"));
    EXPECT_EQ(minimap.maximumSize(), QSize(400, 400));
    EXPECT_EQ(minimap.SmallPreView->GetObjectView(), 1);
    // Qt ignores click() on a disabled button, and a disabled form disables its buttons too.
    form->setEnabled(true); // as once a town has opened
    form->sBMiniMap->click();
    EXPECT_TRUE(form->sBMiniMap->isChecked());
    EXPECT_TRUE(minimap.isVisible());
    minimap.close(); // closing the window releases its button
    EXPECT_FALSE(form->sBMiniMap->isChecked());
    form->sBMiniMap->click();
    form->sBMiniMap->click();
    EXPECT_FALSE(minimap.isVisible());

    // The first click switches the view on, the second off. Button, town options and map must
    // agree after each.
    for (bool on : {true, false}) {
        form->sB3d->click();
        EXPECT_EQ(form->sB3d->isChecked(), on);
        EXPECT_EQ(town->Options->Pseudo3D, on);
        EXPECT_EQ(map->Options().View3D.get(), on);
    }
    Form1 = nullptr;
}

// The overview shows the town itself; the main map's notes stay on the main map.
TEST_F(MapCoupling, TheOverviewLeavesTheNotesOut) {
    map->NewObject();
    map->CurrentObject.Kind = cZametka;
    map->CurrentObject.Layer = 57;
    // The note sits at the centre of the second square, well inside the extents computed below, so
    // position cannot be what keeps it out of the overview.
    map->SetZametka({5050, 50, QStringLiteral("tar-vin"), QStringLiteral("38"), QStringLiteral("1;")});
    map->PostObject();
    map->CalcMapExtents();
    int notes = 0;
    map->OnPaintObject = [&](const TZEVMapObjectMem&, const TZEVMapObjectMem& o, uint8_t&, QPen&, QBrush&,
                             bool) { notes += o.Kind == cZametka; };
    TfMinimap minimap(form->Shell());
    minimap.SmallPreView->resize(200, 200);
    map->SetSmallView(minimap.SmallPreView);
    // The overview's filter is taken off for one rendering to prove that the note would be drawn
    // without it. Otherwise a count of zero in the second rendering would prove nothing.
    const TFilteredObjectEvent filter = minimap.SmallPreView->OnFilteredObject;
    minimap.SmallPreView->OnFilteredObject = nullptr;
    map->RenderOverview();
    ASSERT_GT(notes, 0) << "the note is one the overview would draw";
    notes = 0;
    minimap.SmallPreView->OnFilteredObject = filter;
    map->RenderOverview();
    EXPECT_EQ(notes, 0);
    EXPECT_FALSE(map->OverviewBitmap.isNull());
    // The minimap is local to this test while the map lives until TearDown, so the link is cut
    // here.
    map->SetSmallView(nullptr);
}

TEST_F(MapCoupling, ZoomKeysStepToTheLimitsAlsoBelowOne) {
    town->Options->MinScale = 0.25;
    town->Options->MaxScale = 10;
    map->SetScale(0.8);
    float cx = 0, cy = 0;
    centreOf(cx, cy);
    auto press = [&](uint16_t key) { map->OnKeyDown(map.get(), key, 0); };
    press(107);
    // A step in takes 0.8 to 1.2, so stepping works below 1 as well. The view centre stays put,
    // unlike with the wheel, which holds the point under the cursor.
    EXPECT_NEAR(map->Scale(), 1.2, 1e-9);
    float x = 0, y = 0;
    centreOf(x, y);
    EXPECT_NEAR(x, cx, 0.01);
    EXPECT_NEAR(y, cy, 0.01);
    std::vector<double> seen;
    for (int i = 0; i < 10; ++i) {
        press(33);
        seen.push_back(map->Scale());
    }
    EXPECT_EQ(map->Scale(), 10);
    // isEnabledTo looks at the button's own state and leaves out that of the form, which may
    // itself be disabled in this test.
    EXPECT_FALSE(form->sbZoomIn->isEnabledTo(form.get()));
    EXPECT_TRUE(form->sbZoomOut->isEnabledTo(form.get()));
    press(187); // disabled: nothing
    EXPECT_EQ(map->Scale(), 10);
    press(109);
    // From the maximum of 10 one step out halves the scale, and that frees the zoom-in button
    // again.
    EXPECT_EQ(map->Scale(), 5);
    EXPECT_TRUE(form->sbZoomIn->isEnabledTo(form.get()));
    for (int i = 0; i < 10; ++i)
        press(34);
    EXPECT_EQ(map->Scale(), 0.25);
    EXPECT_FALSE(form->sbZoomOut->isEnabledTo(form.get()));
    press(189);
    EXPECT_EQ(map->Scale(), 0.25);
    const float xw = map->XWind();
    press(39); // right: the window moves 20 pixels
    // At scale 0.25 a pixel covers 100 / 0.25 = 400 units, so 20 pixels make 8000.
    EXPECT_NEAR(map->XWind(), xw + 20 * 100 / 0.25, 1);
}

TEST_F(MapCoupling, LayersFollowTheScaleOnlyWhileTheMapIsReady) {
    TOptions& o = *town->Options;
    o.ScaleMA = 50;
    o.ScaleFNT = 80;
    o.ScaleSCND = 200;
    map->SetScale(100);
    MapReady = true;
    // Class 30 is hidden beforehand, so finding it visible later can only come from the scale
    // change. Class 31 is shown further down for the opposite reason.
    map->SetClassVisible(30, false);
    // 40 lies below all three thresholds and 300, used later, above all three. The classes that
    // swap between the two scales are the ones tied to a threshold.
    map->SetScale(40);
    EXPECT_FALSE(map->IsClassVisible(0));
    EXPECT_TRUE(map->IsClassVisible(30));
    EXPECT_FALSE(map->IsClassVisible(99));
    EXPECT_TRUE(map->IsClassVisible(105));
    EXPECT_FALSE(map->IsClassVisible(10));
    EXPECT_TRUE(map->IsClassVisible(1)); // untouched below the threshold
    map->SetClassVisible(31, true);
    map->SetScale(200); // the threshold itself changes nothing of those classes
    EXPECT_FALSE(map->IsClassVisible(99));
    EXPECT_FALSE(map->IsClassVisible(0));
    map->SetScale(300);
    EXPECT_TRUE(map->IsClassVisible(99));
    EXPECT_FALSE(map->IsClassVisible(31));
    EXPECT_FALSE(map->IsClassVisible(105));
    EXPECT_TRUE(map->IsClassVisible(10));
    EXPECT_TRUE(map->IsClassVisible(0));
    MapReady = false;
    map->SetScale(40);
    // The same scale of 40 hid class 0 at the start. With MapReady off it stays as it was.
    EXPECT_TRUE(map->IsClassVisible(0));
}

TEST_F(MapCoupling, MagnifierKeepsTheScaleInsideTheLimits) {
    MapReady = true;
    map->SetInstrument(iLinza);
    map->SetScale(9000);
    EXPECT_EQ(map->Scale(), 4000);
    map->SetScale(0.5);
    EXPECT_EQ(map->Scale(), 1);
    // A flight may pass outside the limits, so the same 0.5 that was just raised to 1 is now left
    // alone.
    FlightActive = true;
    map->SetScale(0.5);
    EXPECT_EQ(map->Scale(), 0.5);
}

TEST_F(MapCoupling, HouseNumberFontAndError19) {
    testsupport::MessageRecorder messages;
    // The size is the scale divided by Font: 300 / 20 = 15. For 60 the quotient 3 is too small and
    // becomes 6.
    UpdateHouseNumberFont(map.get(), 300, *town->Options);
    EXPECT_EQ(int(map->Options().mpNumberDomSizeFont), 15);
    UpdateHouseNumberFont(map.get(), 60, *town->Options);
    EXPECT_EQ(int(map->Options().mpNumberDomSizeFont), 6); // raised to the smallest size
    // A divisor of zero is reported as a message instead of being carried into the font size. With
    // ShowErrorMessages off the same call adds no second message.
    town->Options->Font = 0;
    UpdateHouseNumberFont(map.get(), 300, *town->Options);
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts()[0], QStringLiteral("Error#19: Ошибка при изменении размера шрифта"));
    ShowErrorMessages = false;
    UpdateHouseNumberFont(map.get(), 300, *town->Options);
    EXPECT_EQ(messages.texts().size(), 1);
    ShowErrorMessages = true;
}

TEST_F(MapCoupling, SmallHandlers) {
    int cursor = 1020;
    bool active = false;
    // Both arguments are passed by reference: the handler swaps the requested cursor for the
    // default one and marks the change as active.
    map->OnCursorChange(cursor, active);
    EXPECT_EQ(cursor, 0);
    EXPECT_TRUE(active);
    map->OnMouseMove(map.get(), 0, 12, 34);
    EXPECT_EQ(form->LastMouseX, 12);
    EXPECT_EQ(form->LastMouseY, 34);
    map->OnBeforeScroll(map.get());
    EXPECT_TRUE(form->Scrolling);
    map->OnMouseLeave(map.get());
    EXPECT_FALSE(form->Scrolling);
    QString text = QStringLiteral("x");
    map->OnMeasure(map.get(), 1234.56, 2.3, text); // no measure window yet: nothing to write
    TfMeasureResult measure(form->Shell());
    form->SetMeasureResult(&measure);
    map->OnMeasure(map.get(), 1234.56, 2.3, text);
    EXPECT_EQ(measure.lSumm->text(), QStringLiteral("1 234.5 м"));
    EXPECT_EQ(measure.lLast->text(), QStringLiteral("2.3 м"));
    // The totals go to the window's labels, and the text the map passes in comes back unchanged.
    EXPECT_EQ(text, QStringLiteral("x"));
}

TEST_F(MapCoupling, ToolButtonsAndTheMeasureWindow) {
    // The guard clears Form1 even when an ASSERT leaves the test early. It is declared before the
    // window, so Form1 is still set while the window is destroyed.
    struct MainWindow {
        explicit MainWindow(TForm1* f) { Form1 = f; }
        ~MainWindow() { Form1 = nullptr; }
    } mainWindow(form.get());
    TfMeasureResult window(form->Shell());
    form->SetMeasureResult(&window);
    EXPECT_EQ(form->MeasureResult(), &window);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Результат измерений"));

    form->setEnabled(true); // as the town start window leaves it
    form->sSBlinse->click();
    EXPECT_EQ(map->Instrument(), iLinza);
    // The buttons record their choice in MapTool: 1 for dragging, 2 for the magnifier and 3 for
    // measuring.
    EXPECT_EQ(town->Options->MapTool, 2);

    form->sSBmeasure->click();
    EXPECT_EQ(map->Instrument(), iMeasure);
    EXPECT_EQ(town->Options->MapTool, 3);
    EXPECT_TRUE(window.isVisible());
    // The cleared state reads "0 м.", which differs from the "0.0 м" of a formatted zero length,
    // so the checks below can tell a reset from a measured zero.
    EXPECT_EQ(window.lSumm->text(), QStringLiteral("0 м."));
    QString text;
    map->OnMeasure(map.get(), 12345.6, 45.25, text);
    EXPECT_EQ(window.lSumm->text(), QStringLiteral("12 345.6 м"));
    EXPECT_EQ(window.lLast->text(), QStringLiteral("45.2 м"));

    // A line drawn with the mouse, then cleared by the right button: its totals go too.
    const auto mouse = [&](QEvent::Type type, Qt::MouseButton button, QPointF at) {
        QMouseEvent e(type, at, map->mapToGlobal(at), button,
                      type == QEvent::MouseMove ? Qt::NoButton : button, Qt::NoModifier);
        QCoreApplication::sendEvent(map.get(), &e);
    };
    mouse(QEvent::MouseButtonPress, Qt::LeftButton, {50, 50});
    mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {50, 50});
    mouse(QEvent::MouseMove, Qt::NoButton, {250, 50});
    // One point was placed by the click and the second follows the mouse.
    ASSERT_EQ(map->MeasurePoints.size(), 2u);
    EXPECT_NE(window.lSumm->text(), QStringLiteral("0 м."));
    mouse(QEvent::MouseButtonPress, Qt::RightButton, {250, 50});
    mouse(QEvent::MouseButtonRelease, Qt::RightButton, {250, 50});
    EXPECT_TRUE(map->MeasurePoints.empty());
    EXPECT_EQ(window.lSumm->text(), QStringLiteral("0 м."));
    EXPECT_EQ(window.lLast->text(), QStringLiteral("0 м."));

    // Closing the window switches measuring off: back to the drag tool.
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(map->Instrument(), iDragMap);
    EXPECT_TRUE(form->sSBdragmap->isChecked());
    EXPECT_FALSE(form->sSBmeasure->isChecked());
    EXPECT_EQ(town->Options->MapTool, 1);
    EXPECT_EQ(window.lLast->text(), QStringLiteral("0 м."));

    // The measure button pressed again does the same.
    form->sSBmeasure->click();
    EXPECT_TRUE(window.isVisible());
    form->sSBmeasure->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(map->Instrument(), iDragMap);

    // Activating a town shows its tool on the buttons and the window with it.
    town->Options->MapTool = 3;
    // Here the tool comes from the stored option and not from a click, and the measure window must
    // open and close with it all the same.
    townSteps().ApplyMapTool(*town);
    EXPECT_TRUE(form->sSBmeasure->isChecked());
    EXPECT_TRUE(window.isVisible());
    town->Options->MapTool = 2;
    townSteps().ApplyMapTool(*town);
    EXPECT_TRUE(form->sSBlinse->isChecked());
    EXPECT_FALSE(window.isVisible());
}

// The overview and measure windows reach the main window only through its interface.
TEST(MapCouplingWindows, TheyTellTheShellWhenClosed) {
    // The fake shell counts the close notices, so each window can be tested without a main form.
    // The counts are compared after both closings to show that neither window reports as the
    // other.
    testsupport::FakeGuideShell shell;
    TfMinimap minimap(shell);
    minimap.show();
    minimap.close();
    EXPECT_EQ(shell.MinimapCloses, 1);
    EXPECT_EQ(shell.MeasureWindowCloses, 0);

    TfMeasureResult measure(shell);
    measure.show();
    // reject() is the way a dialog ends on Escape, and it must notify the shell just as closing
    // does.
    measure.reject();
    EXPECT_FALSE(measure.isVisible());
    EXPECT_EQ(shell.MeasureWindowCloses, 1);
    EXPECT_EQ(shell.MinimapCloses, 1);
}

// The overview opens at the main window's top right corner; without a window it stays where it is.
TEST(MapCouplingWindows, TheOverviewIsPlacedByTheShellsWindow) {
    testsupport::FakeGuideShell shell;
    // The shell has no window yet, so this temporary minimap shows where an unplaced one ends up.
    const QPoint unplaced = TfMinimap(shell).pos();
    QWidget main;
    main.setGeometry(100, 50, 800, 600);
    shell.Window = &main;
    TfMinimap minimap(shell);
    // The right edge of the main window is at 100 + 800 = 900. The overview ends 9 pixels before
    // it and starts 68 below the top.
    EXPECT_EQ(minimap.pos(), QPoint(100 + 800 - minimap.width() - 9, 50 + 68));
    EXPECT_NE(minimap.pos(), unplaced);
}

TEST(MapCouplingWindows, MeasureCaptionsAreShownWhole) {
    testsupport::FakeGuideShell shell;
    const QStringList sheets = testsupport::ShippedSkinSheets();
    ASSERT_EQ(sheets.size(), 3) << "the built-in look and the two packed skins";
    testsupport::ExpectDialogCaptionsWhole(
        "measure", [&shell] { return std::make_shared<TfMeasureResult>(shell); }, sheets);
    // The title bar of the small window has room for its whole title.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("вельМОРА"));
    TfMeasureResult window(shell);
    window.show();
    EXPECT_GE(window.width(), plat::TitleWidth(&window));
    // The display name is shared by the whole application, and on some platforms Qt adds it to
    // window titles, so it is cleared for the tests that follow.
    QGuiApplication::setApplicationDisplayName(QString());
}

} // namespace

TEST_F(MapCoupling, HandleTestUnderTheDragToolEndsInTheDefaultCursor) {
    map->SetInstrument(iDragMap);
    map->Options().ZoneScroll = 0;
    map->SelectedObject = true;
    std::vector<int> asked;
    // The form's handler is kept and called from the recorder, which notes the cursor before the
    // handler rewrites it. This way both the request and the outcome can be seen.
    const TCursorChangeEvent handler = map->OnCursorChange;
    map->OnCursorChange = [&](int& cursor, bool& active) {
        asked.push_back(cursor);
        handler(cursor, active);
    };
    // Another cursor is set first so that the move has something to change, and the list is
    // emptied so that it holds the requests of the move alone.
    map->ChangeCursor(MapCursors::crLinza);
    asked.clear();
    QMouseEvent e(QEvent::MouseMove, QPointF(200, 150), map->mapToGlobal(QPointF(200, 150)), Qt::NoButton,
                  Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(map.get(), &e);
    EXPECT_NE(std::find(asked.begin(), asked.end(), MapCursors::crZevHand), asked.end());
    EXPECT_EQ(map->CurrentCursor(), 0) << "the window turns the hand into the default cursor";
}
