/*
 * Tests the map control's drawing from outside: which objects a redraw picks, the order and passes
 * they are drawn in, and what lands in the back buffer, the overlay and a printed stream. Most
 * tests use a subclass that records each object handed to the drawing hook; the later ones run the
 * real painter and compare pictures pixel by pixel. A typical test fills Objects, sets options,
 * scale and window position, marks the map Dirty and calls Redraw, because a clean map of
 * unchanged size is not drawn again. Scrolling tests then compare the shifted picture with a fresh
 * full redraw.
 */
#include "map_test_util.h"

#include "map/draw_object.h"
#include "townbuilder/grid_town.h"
#include "townbuilder/map_stream.h"

#include <QBuffer>
#include <QPainter>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// A map whose passes are recorded; with DrawBoxes each object fills its box in its
// brush colour, so that pictures can be compared.
class SpyMap : public TCartorix {
public:
    // The defaulted comparison covers all five fields, so an expected list of calls pins the
    // colours and the blink state as well as the order and the pass.
    struct Call {
        int32_t ID;
        int Pass;
        bool Blinking;
        TColor Pen;
        TColor Brush;
        friend bool operator==(const Call&, const Call&) = default;
    };
    std::vector<Call> Calls;
    bool DrawBoxes = false;

    // The default pass of -1 takes calls of every pass, so an object drawn in two passes appears
    // twice; Ids(0) lists first passes alone.
    std::vector<int32_t> Ids(int pass = -1) const {
        std::vector<int32_t> ids;
        for (const Call& c : Calls)
            if (pass < 0 || c.Pass == pass) ids.push_back(c.ID);
        return ids;
    }

protected:
    // The call is recorded before DrawBoxes is looked at, so Calls fills in both modes. The
    // colours come from the object handed in, which for a blinking object is a copy with other
    // colours than the stored one.
    void DrawPassObject(const TZEVMapObjectMem& obj, plat::Canvas& canvas, int pass) override {
        Calls.push_back({obj.ID, pass, Blinking, obj.PenColor, obj.BrushColor});
        if (!DrawBoxes) return;
        std::vector<QPoint> pts(2);
        // Corners 0 and 2 are opposite ones only because box() lays its bounds out around the
        // rectangle; with other bounds this fill would not cover the shape.
        const TMapPoint corners[2] = {obj.Bounds[0], obj.Bounds[2]};
        PointsToScreen(2, corners, pts);
        // Colour, style and bitmap are all set, so the fill does not depend on the brush that
        // earlier drawing left in the canvas.
        canvas.Brush.Color = obj.BrushColor;
        canvas.Brush.Style = plat::bsSolid;
        canvas.Brush.Bitmap = QImage();
        canvas.FillRect({pts[0].x(), pts[0].y(), pts[1].x(), pts[1].y()});
    }
};

// The brush colour is worked out from the id so that neighbouring ids can be told apart in a
// picture: id 1 gives 40, 90, 17 and id 7 wraps to 24, 118, 119. Kind changes nothing else, so a
// cLine box still has four points and the full bounds.
TZEVMapObjectMem box(int32_t id, int layer, float x0, float y0, float x1, float y1, uint8_t kind = cPolygon) {
    TZEVMapObjectMem o = pointObject(kind, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
    o.ID = id;
    o.Layer = layer;
    o.Bounds = {TMapPoint{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    o.BrushColor = plat::RGB(id * 40 % 256, id * 90 % 256, id * 17 % 256);
    o.PenColor = plat::RGB(10, 20, 30);
    return o;
}

// All four bounds are the same point, so a note has no extent to measure. Its colours are left at
// their defaults, which the blink test expects to be 0.
TZEVMapObjectMem note(int32_t id, float x, float y) {
    TZEVMapObjectMem o;
    o.ID = id;
    o.Kind = cZametka;
    o.Bounds = {TMapPoint{x, y}, {x, y}, {x, y}, {x, y}};
    return o;
}

// At scale 100 a world unit is one pixel, so the default control shows 200 by 100 units; at any
// other scale the view is pixels * 100 / scale units wide.
std::unique_ptr<SpyMap> spyMap(int w = 200, int h = 100) {
    auto map = std::make_unique<SpyMap>();
    map->resize(w, h);
    return map;
}

// Clearing Calls first leaves just this frame's calls in it. Dirty has to be set because Redraw
// returns without drawing when the map is clean and its size has not changed.
void redraw(SpyMap& map) {
    map.Calls.clear();
    map.Dirty = true;
    map.Redraw();
}

// A layer's list is found at layer + 64, so layer -64 is list 0 and layer 0 is list 64; the lists
// hold storage indices, not IDs. The second pass runs at the end of its own layer: the road's pass
// 1 comes after object 6 and before object 1 of layer 64. The text has the two-pass flag too, yet
// is expected once.
TEST(RenderOrder, LayersFirstThenStorageOrderAndTheSecondPass) {
    auto map = spyMap();
    auto& objs = map->Objects();
    objs.push_back(box(1, 64, 10, 10, 50, 50));
    objs.push_back(box(2, -64, 10, 10, 50, 50));
    objs.push_back(box(3, 0, 10, 10, 50, 50));
    TZEVMapObjectMem road = box(4, 0, 0, 20, 150, 22, cLine);
    road.Width = 3;
    road.Flags = kFlagTwoPass;
    objs.push_back(road);
    TZEVMapObjectMem label = box(5, 0, 20, 20, 90, 30, cText);
    label.Flags = kFlagTwoPass;
    objs.push_back(label);
    objs.push_back(box(6, 0, 60, 60, 90, 90));
    objs.push_back(box(7, 100, 60, 60, 90, 90)); // beyond 64: the top list
    redraw(*map);
    const std::vector<SpyMap::Call> expected = {
        {2, 0, false, objs[1].PenColor, objs[1].BrushColor}, {3, 0, false, objs[2].PenColor, objs[2].BrushColor},
        {4, 0, false, objs[3].PenColor, objs[3].BrushColor}, {5, 0, false, objs[4].PenColor, objs[4].BrushColor},
        {6, 0, false, objs[5].PenColor, objs[5].BrushColor}, {4, 1, false, objs[3].PenColor, objs[3].BrushColor},
        {1, 0, false, objs[0].PenColor, objs[0].BrushColor}, {7, 0, false, objs[6].PenColor, objs[6].BrushColor},
    };
    EXPECT_EQ(map->Calls, expected);
    EXPECT_EQ(map->LayerLists[0], std::vector<int32_t>{1});
    EXPECT_EQ(map->LayerLists[64], (std::vector<int32_t>{2, 3, 4, 5}));
    EXPECT_FALSE(map->Dirty);
}

TEST(RenderCollect, SizeWidthAndIconTests) {
    struct Case {
        const char* name;
        TZEVMapObjectMem obj;
        int objectView;
        bool drawn;
    };
    TZEVMapObjectMem thinLine = box(1, 0, 10, 10, 14, 10, cLine);
    TZEVMapObjectMem wideLine = thinLine;
    wideLine.Width = 0.5f;
    TZEVMapObjectMem hairline = thinLine;
    hairline.Width = 0.00001f; // below mpLineWidthMin pixels at Scale 100
    // The boxes show that the shorter side alone does not decide: with a limit of 3, the 2 x 50
    // box is drawn and the 2 x 3 box is not. A line with a width passes where the same line of
    // width 0 is too short for the limit of 5.
    const Case cases[] = {
        {"2 x 50 box", box(1, 0, 10, 10, 12, 60), 3, true},
        {"2 x 3 box", box(1, 0, 10, 10, 12, 13), 3, false},
        {"3 x 4 box", box(1, 0, 10, 10, 13, 14), 3, true},
        {"4 x 0 line of width 0", thinLine, 5, false},
        {"the same line with a width", wideLine, 5, true},
        {"a line thinner than the minimum", hairline, 0, false},
        {"a note far outside the view", note(1, 5000, 5000), 3, true},
    };
    for (const Case& c : cases) {
        auto map = spyMap();
        // With NotifyOwner off, assigning an option does not make the map run ApplyOptions, so
        // several options can be set without a step in between.
        map->Options().NotifyOwner = false;
        map->Options().ObjectView = c.objectView;
        map->Objects().push_back(c.obj);
        redraw(*map);
        EXPECT_EQ(map->Calls.size(), c.drawn ? 1u : 0u) << c.name;
    }
    auto map = spyMap();
    map->Objects().push_back(note(1, 10, 10));
    map->Options().NotifyOwner = false;
    map->Options().MinScaleIcon = 150.0;
    redraw(*map);
    EXPECT_TRUE(map->Calls.empty()) << "a note below MinScaleIcon";
    // The limit is inclusive: at scale 100 a note is left out for a MinScaleIcon of 150 and drawn
    // for one of exactly 100.
    map->Options().MinScaleIcon = 100.0;
    redraw(*map);
    EXPECT_EQ(map->Calls.size(), 1u);
}

TEST(RenderCollect, OnlyObjectsInTheWindowArePainted) {
    for (bool useIndex : {false, true}) {
        auto map = spyMap(200, 100);
        // The window covers 1000 to 1200 across and 2000 to 2100 down. Box 5 ends at 1995, just
        // above it, and box 6 has no corner inside though it holds the whole view, so a test of
        // corners alone would lose it.
        map->SetXWind(1000);
        map->SetYWind(2000);
        auto& objs = map->Objects();
        objs.push_back(box(1, 0, 1010, 2010, 1050, 2050));   // inside
        objs.push_back(box(2, 0, 900, 2010, 990, 2050));     // left of the view
        objs.push_back(box(3, 0, 1150, 2080, 1300, 2200));   // over the bottom-right corner
        objs.push_back(box(4, 0, 1250, 2010, 1300, 2050));   // right of the view
        objs.push_back(box(5, 0, -50000, 1990, 50000, 1995)); // above, spanning far
        objs.push_back(box(6, 0, 500, 1500, 5000, 9000));    // holds the whole view
        map->SetUseIndex(useIndex);
        redraw(*map);
        EXPECT_EQ(map->Ids(), (std::vector<int32_t>{1, 3, 6})) << "index " << useIndex;
    }
}

// The index hands the pass each object of its cells once, in index order, however
// many cells an object spans, beyond the grid's edge too: the lists equal a scan's.
TEST(RenderCollect, IndexCandidatesEqualAScan) {
    auto objectsOf = [](TZevMapList& objs) {
        int id = 1;
        for (int k = 0; k < 400; ++k) {
            // The boxes start at -7000 to 6870 across and -6500 to 6610 down, and are 40 to 1840
            // units wide. With index cells of 1000, some fit in one cell and others span several,
            // which is where an object could be collected twice.
            const float x = float(k % 20 * 730 - 7000), y = float(k / 20 * 690 - 6500);
            objs.push_back(box(id++, k % 5 - 2, x, y, x + 40 + k % 7 * 300, y + 30 + k % 3 * 900));
        }
        objs.push_back(box(id++, 0, -90000, -100, 90000, 100));    // across the whole grid and beyond it
        objs.push_back(box(id++, 1, 70000, 70000, 70100, 70100));  // beyond the grid: a border cell
        objs.push_back(box(id++, -1, -3000, -3000, 3000, 3000));   // over many cells
    };
    struct View {
        double scale;
        float x, y;
    };
    // The 320 x 200 control shows 3200 x 2000 units at scale 10. The third view, from -61000 to
    // -45000, meets just the box that runs across the whole grid, and the last one just the box
    // beyond the grid at 70000.
    for (const View v : {View{10, -8000, -7000}, View{40, -1200, 300}, View{2, -61000, -3000}, View{100, 69900, 69900}}) {
        std::vector<int32_t> ids[2];
        for (bool useIndex : {false, true}) {
            auto map = spyMap(320, 200);
            objectsOf(map->Objects());
            map->SetIndexSize(1000);
            map->SetUseIndex(useIndex);
            map->SetScale(v.scale);
            map->SetXWind(v.x);
            map->SetYWind(v.y);
            redraw(*map);
            ids[useIndex] = map->Ids(0);
        }
        // Two empty lists would be equal too, so the scan's result must hold something before the
        // comparison means anything.
        EXPECT_FALSE(ids[0].empty()) << v.scale;
        EXPECT_EQ(ids[1], ids[0]) << v.scale;
    }
}

// With the index, notes come from the cells around the window a quarter of the view
// wide: one just beyond the window is drawn (its picture may reach in), one far off not.
TEST(RenderCollect, IndexNotesFromAroundTheWindow) {
    // Window 2000 x 1000 units, its quarter 500 x 250, index cells of 100.
    auto map = spyMap(200, 100);
    auto& objs = map->Objects();
    objs.push_back(box(1, 0, 100, 100, 500, 500));
    objs.push_back(note(2, 2300, 500));  // 300 right of the window, beyond the ring of cells
    objs.push_back(note(3, 3500, 500));  // far off
    // This box lies as far right of the window as note 2 but is expected to be left out: the wider
    // margin is for notes, while other shapes must meet the window itself.
    objs.push_back(box(4, 0, 2300, 200, 2400, 300));
    objs.push_back(note(5, 1000, -200)); // above the window, within its quarter
    map->SetIndexSize(100);
    map->SetUseIndex(true);
    map->SetScale(10);
    map->SetXWind(0);
    map->SetYWind(0);
    redraw(*map);
    EXPECT_EQ(map->Ids(0), (std::vector<int32_t>{1, 2, 5}));
}

TEST(RenderCollect, WindowOutcodeAndDiagonals) {
    auto map = spyMap();
    map->SetClipWindow(0, 0, 100, 50);
    struct Case {
        float x, y;
        int code;
    };
    // The code adds 1 for left, 2 for above, 4 for right and 8 for below, so (-1, -1) gives 3 and
    // (101, 51) gives 12. The edges count as inside: (100, 50) gives 0.
    for (const Case& c : {Case{50, 25, 0}, {-1, 25, 1}, {101, 25, 4}, {50, -1, 2}, {50, 51, 8}, {-1, -1, 3},
                          {101, 51, 12}, {-1, 51, 9}, {101, -1, 6}, {100, 50, 0}})
        EXPECT_EQ(map->WindowOutcode(c.x, c.y), c.code) << c.x << "," << c.y;

    TZevMapList list;
    list.push_back(box(1, 0, -10, -10, 5, 5));  // corner inside
    list.push_back(box(2, 0, 110, 0, 120, 40)); // right outside
    TZEVMapObjectMem slanted;                   // diagonal 0-2 outside, 1-3 crossing
    // Corners 0 and 2 are both left of the window, so that diagonal misses it. Corner 1 has code 2
    // and corner 3 code 12, with no bit in common, and the line between them does cross the
    // window, which is enough for the object to count.
    slanted.Bounds = {TMapPoint{-20, 60}, {30, -20}, {-30, -10}, {120, 70}};
    list.push_back(slanted);
    TZEVMapObjectMem neither;
    // All four corners are both left of and below the window, so neither diagonal can reach it.
    neither.Bounds = {TMapPoint{-20, 60}, {-10, 70}, {-30, 80}, {-5, 90}};
    list.push_back(neither);
    EXPECT_TRUE(map->IsObjectInWindow(list, 0));
    EXPECT_FALSE(map->IsObjectInWindow(list, 1));
    EXPECT_TRUE(map->IsObjectInWindow(list, 2));
    EXPECT_FALSE(map->IsObjectInWindow(list, 3));
    // The list holds four objects, so 4 is one past the end; it and -1 must give false and not
    // read outside the list.
    EXPECT_FALSE(map->IsObjectInWindow(list, 4));
    EXPECT_FALSE(map->IsObjectInWindow(list, -1));
}

TEST(RenderCollect, FilterAndFilteredObjectEvent) {
    auto map = spyMap();
    map->Objects().push_back(box(1, 0, 10, 10, 50, 50));
    map->Objects().push_back(box(2, 0, 10, 10, 50, 50));
    map->Objects()[1].Class = 7;
    int asked = 0;
    map->OnFilteredObject = [&](const TZEVMapObjectMem& o, bool& visible) {
        ++asked;
        visible = o.Class != 7;
    };
    redraw(*map);
    EXPECT_EQ(map->Ids(), (std::vector<int32_t>{1, 2})) << "without Filter the event is not asked";
    EXPECT_EQ(asked, 0);
    map->SetFilter(true);
    // The count is reset after SetFilter so that it covers the redraw alone. The expected 2 means
    // one question per object, the hidden one included.
    asked = 0;
    redraw(*map);
    EXPECT_EQ(map->Ids(), std::vector<int32_t>{1});
    EXPECT_EQ(asked, 2);
}

// ---- 3D ---------------------------------------------------------------------------------

TEST(Render3D, ScaleThresholdSendsBuildingsToTheExtrudedLists) {
    struct Case {
        double scale;
        bool extruded;
    };
    // The threshold is inclusive: 299 is still flat, 300 already extruded.
    for (const Case& c : {Case{299, false}, {300, true}, {301, true}}) {
        auto map = spyMap(200, 100);
        map->Options().NotifyOwner = false;
        map->Options().View3D = true;
        map->Options().MinScale3D = 300.0f;
        auto& objs = map->Objects();
        TZEVMapObjectMem building = box(1, 0, 5, 5, 20, 20);
        building.Height = 10;
        objs.push_back(building);
        // This box has no height and stays in its flat layer list at every scale. Extruded objects
        // are drawn after the flat ones of their layer, so above the threshold the order turns
        // from 1, 2 to 2, 1.
        objs.push_back(box(2, 0, 5, 5, 20, 20));
        map->SetScale(c.scale);
        map->SetXWind(0);
        map->SetYWind(0);
        redraw(*map);
        EXPECT_EQ(map->Ids(), c.extruded ? (std::vector<int32_t>{2, 1}) : (std::vector<int32_t>{1, 2})) << c.scale;
        EXPECT_EQ(map->ExtrudedLists[64].size(), c.extruded ? 1u : 0u) << c.scale;
    }
}

// At angle 0 a roof leans to the right by its height, so a building further left can cover one
// further right and has to be drawn later. That is why the largest key, the one furthest from the
// line at the left, comes first.
TEST(Render3D, ExtrudedOrderFollowsTheDepthLine) {
    auto map = spyMap(400, 300);
    map->Options().NotifyOwner = false;
    map->Options().View3D = true;
    map->Options().MinScale3D = 50.0f;
    map->Options().NotifyOwner = true;
    map->ApplyOptions(); // angle 0: the line stands far left, keys grow to the right
    auto& objs = map->Objects();
    auto building = [](int id, float x0, float x1, float height) {
        TZEVMapObjectMem b = box(id, 3, x0, 10, x1, 40);
        b.Height = height;
        return b;
    };
    objs.push_back(building(1, 10, 60, 5));    // far edge 60
    objs.push_back(building(2, 150, 200, 5));  // 200
    objs.push_back(building(3, 100, 120, 5));  // 120
    objs.push_back(building(4, 160, 200, 5));  // 200, equal to 2
    objs.push_back(building(5, 70, 90, 0));    // flat: its layer list
    objs.push_back(building(6, 70, 90, 0.5f)); // raised by the height event
    // The handler's height takes the place of the stored one for drawing. Building 6 is sorted by
    // its far edge of 90, between building 3 at 120 and building 1 at 60, while the flat building
    // 5 comes before all the extruded ones.
    map->OnHeightObject = [](const TZEVMapObjectMem& o, float& h) {
        if (o.ID == 6) h = 7;
    };
    redraw(*map);
    // Descending keys; the two equal keys come out as the middle-pivot quicksort leaves them.
    EXPECT_EQ(map->Ids(), (std::vector<int32_t>{5, 2, 4, 3, 6, 1}));

    // A turned view turns the line: at 90 degrees the keys grow downwards.
    auto map2 = spyMap(400, 300);
    map2->Options().NotifyOwner = false;
    map2->Options().View3D = true;
    map2->Options().MinScale3D = 50.0f;
    map2->Options().View3DAngle = 90;
    map2->Options().NotifyOwner = true;
    map2->ApplyOptions();
    auto row = [](int id, float y0, float y1) {
        TZEVMapObjectMem b = box(id, 0, 10, y0, 30, y1);
        b.Height = 3;
        return b;
    };
    map2->Objects().push_back(row(1, 10, 20));
    map2->Objects().push_back(row(2, 100, 120));
    map2->Objects().push_back(row(3, 50, 60));
    redraw(*map2);
    // The rows come out by rising y: 1 at 10, 3 at 50, 2 at 100. Storage order would give 1, 2, 3,
    // so the turned line is what decides.
    EXPECT_EQ(map2->Ids(), (std::vector<int32_t>{1, 3, 2}));
    // Turned by 90 degrees, the line is level, so both ends have the same y. They lie about 1e9
    // units out, where the rotation leaves rounding errors, hence the tolerance of a whole unit.
    EXPECT_NEAR(double(map2->DepthLine[0][1]), double(map2->DepthLine[1][1]), 1.0);
}

TEST(Render3D, TheQueryWindowReachesRoofsLeaningIn) {
    auto map = spyMap(200, 100);
    map->Options().NotifyOwner = false;
    map->Options().View3D = true;
    map->Options().MinScale3D = 300.0f;
    // At scale 400 the 200 pixels show 50 units. A margin of 10 + 5 widens the query to -15 .. 65,
    // which meets the near building at -20 .. -10 but not the far one at -40 .. -30.
    map->SetScale(400); // the margin is the tallest roof's 10 world units and 5
    map->SetXWind(0);
    map->SetYWind(0);
    TZEVMapObjectMem near = box(1, 0, -20, 5, -10, 10);
    near.Height = 10;
    TZEVMapObjectMem far = box(2, 0, -40, 5, -30, 10);
    far.Height = 10;
    map->Objects().push_back(near);
    map->Objects().push_back(far);
    redraw(*map);
    EXPECT_EQ(map->Ids(), std::vector<int32_t>{1});
    EXPECT_FLOAT_EQ(map->ClipWindow.X0, -15.0f);
    EXPECT_FLOAT_EQ(map->ClipWindow.X1, 50 + 15.0f);

    // A building posted taller widens the margin: its roof now reaches the window.
    map->LoadObject(1);
    // The height is changed on CurrentObject and reaches the stored object through PostObject. The
    // margin then grows to 30 + 5, so the query starts at -35 and meets the far building, which
    // ends at -30.
    map->CurrentObject.Height = 30;
    map->PostObject();
    map->Calls.clear();
    redraw(*map);
    EXPECT_EQ(map->Ids(), (std::vector<int32_t>{1, 2}));
    EXPECT_FLOAT_EQ(map->ClipWindow.X0, -35.0f);
}

TEST(RenderCollect, UnfilteredTakesSmallShapesToo) {
    auto map = spyMap(200, 100);
    auto& objs = map->Objects();
    objs.push_back(box(1, 0, 10, 10, 12, 13));          // 2 x 3 pixels
    TZEVMapObjectMem line = box(2, 0, 10, 10, 14, 10, cLine);
    line.Width = 0.00001f;
    objs.push_back(line);
    objs.push_back(note(3, 20, 20));
    map->Options().NotifyOwner = false;
    map->Options().MinScaleIcon = 1000.0;
    map->Options().View3D = true;
    map->Options().MinScale3D = 50.0f;
    objs[0].Height = 4;
    TCartorix::TLayerLists layers, extruded;
    // The first flag after the lists turns the size, line width and icon scale tests off, the last
    // one empties the lists first. With the tests on, each of the three objects fails one of them
    // and both lists stay empty.
    map->QueryVisibleObjects(layers, extruded, false, 0, 0, 200, 100, true);
    EXPECT_TRUE(layers[64].empty());
    EXPECT_TRUE(extruded[64].empty());
    map->QueryVisibleObjects(layers, extruded, true, 0, 0, 200, 100, true);
    EXPECT_EQ(layers[64], (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(extruded[64], std::vector<int32_t>{0});
    // The 7 is only a marker and no valid index, as there are three objects. It has to survive,
    // and the second query adds 1, 2 again behind the first pair, so a caller that leaves Clear
    // off must expect duplicates.
    layers[0].push_back(7); // without Clear the lists are added to
    map->QueryVisibleObjects(layers, extruded, true, 0, 0, 200, 100, false);
    EXPECT_EQ(layers[0], std::vector<int32_t>{7});
    EXPECT_EQ(layers[64], (std::vector<int32_t>{1, 2, 1, 2}));
}

// ---- Blink ----------------------------------------------------------------------------------

TEST(RenderBlink, CopiesInTheInvertedPhase) {
    auto map = spyMap();
    auto& objs = map->Objects();
    TZEVMapObjectMem a = box(1, 0, 10, 10, 50, 50);
    a.PenColor = plat::RGB(10, 200, 30);
    a.BrushColor = plat::RGB(0, 128, 255);
    a.Flags = kFlagTwoPass;
    objs.push_back(a);
    objs.push_back(box(2, 0, 10, 10, 50, 50));
    objs.push_back(note(3, 20, 20));
    objs.back().Flags = kFlagTwoPass;
    // BlinkSet holds storage indices, so this names the note and object 1. The note is put in on
    // purpose, to show that it is still drawn plainly.
    map->BlinkSet = {2, 0};
    map->BlinkPhase = true;
    redraw(*map);
    ASSERT_EQ(map->Calls.size(), 5u);
    // Each channel is inverted as 255 minus its value: the pen 10, 200, 30 becomes 245, 55, 225
    // and the brush 0, 128, 255 becomes 255, 127, 0.
    const SpyMap::Call inverted{1, 0, true, plat::RGB(245, 55, 225), plat::RGB(255, 127, 0)};
    EXPECT_EQ(map->Calls[0], inverted);
    EXPECT_EQ(map->Calls[1], (SpyMap::Call{2, 0, false, objs[1].PenColor, objs[1].BrushColor}));
    EXPECT_EQ(map->Calls[2], (SpyMap::Call{3, 0, false, 0, 0})) << "notes never blink";
    EXPECT_EQ(map->Calls[3], (SpyMap::Call{1, 1, true, inverted.Pen, inverted.Brush}));
    EXPECT_EQ(map->Calls[4], (SpyMap::Call{3, 1, false, 0, 0}));
    EXPECT_EQ(objs[0].PenColor, plat::RGB(10, 200, 30)) << "the stored object keeps its colours";
    EXPECT_FALSE(map->Blinking);

    // The handler receives the pen and brush already inverted and may replace them; what it leaves
    // there is what gets drawn. It is expected for object 1 alone, as the note in BlinkSet does
    // not blink.
    map->OnBlinkObject = [](const TZEVMapObjectMem& o, TZEVMapPen& pen, TZEVMapBrush& brush) {
        EXPECT_EQ(o.ID, 1);
        EXPECT_EQ(pen.Color, plat::RGB(245, 55, 225));
        pen.Color = plat::clRed;
        brush.Color = plat::clYellow;
    };
    redraw(*map);
    EXPECT_EQ(map->Calls[0].Pen, plat::clRed);
    EXPECT_EQ(map->Calls[0].Brush, plat::clYellow);

    map->BlinkPhase = false;
    redraw(*map);
    EXPECT_EQ(map->Calls[0], (SpyMap::Call{1, 0, false, a.PenColor, a.BrushColor}));

    // A strip redraw draws pass 1 as the object itself.
    map->BlinkPhase = true;
    map->Calls.clear();
    map->RedrawRect({0, 0, 200, 100});
    EXPECT_TRUE(map->Calls[0].Blinking);
    ASSERT_EQ(map->Calls.size(), 5u);
    EXPECT_EQ(map->Calls[3], (SpyMap::Call{1, 1, false, a.PenColor, a.BrushColor}));
}

// ---- Redraw protocol ----------------------------------------------------------------------

TEST(RenderProtocol, CleanMapsAndDisabledDrawing) {
    auto map = spyMap();
    map->Objects().push_back(box(1, 0, 10, 10, 50, 50));
    map->DrawBoxes = true;
    redraw(*map);
    ASSERT_EQ(map->Calls.size(), 1u);
    // The odd pixel acts as a marker: it stays as long as nothing is drawn and is painted over as
    // soon as a redraw covers it.
    map->Picture().setPixel(1, 1, qRgb(1, 2, 3));
    const QImage before = map->Picture().copy();
    map->Calls.clear();
    map->Redraw(); // clean and the same size
    EXPECT_TRUE(map->Calls.empty());
    EXPECT_EQ(map->Picture(), before);

    map->RedrawRect({0, 0, 20, 20}); // always draws
    EXPECT_EQ(map->Calls.size(), 1u);
    EXPECT_NE(map->Picture().pixel(1, 1), qRgb(1, 2, 3));

    map->DisableDrawing();
    map->Picture().setPixel(1, 1, qRgb(1, 2, 3));
    const QImage held = map->Picture().copy();
    map->Calls.clear();
    map->Dirty = true;
    map->Redraw();
    map->RedrawRect({0, 0, 20, 20});
    map->ScrollBy(2, 5, 5);
    EXPECT_TRUE(map->Calls.empty());
    // Dirty must stay set while drawing is disabled. If the refused Redraw cleared it, the Redraw
    // after EnableDrawing would find a clean map and the change would not show.
    EXPECT_TRUE(map->Dirty);
    EXPECT_EQ(map->Picture(), held);
    map->EnableDrawing();
    map->Redraw();
    EXPECT_EQ(map->Calls.size(), 1u);

    map->resize(260, 120); // a new size redraws a clean map too
    map->Calls.clear();
    map->Redraw();
    EXPECT_EQ(map->Calls.size(), 1u);
    EXPECT_EQ(map->Picture().size(), QSize(260, 120));
}

TEST(RenderProtocol, EventsInOrderAndReentryIsRefused) {
    auto map = spyMap(200, 100);
    map->SetScale(200);
    map->SetXWind(10);
    map->SetYWind(20);
    map->Objects().push_back(box(1, 0, 15, 25, 30, 40));
    std::vector<std::string> events;
    map->OnBeforeRisovan = [&](QPainter&) {
        events.push_back("before");
        // Marking the map Dirty makes sure that the nested Redraw is refused because one is
        // running, not because there is nothing to do. Without that guard the handler would call
        // itself without end.
        map->Dirty = true;
        map->Redraw(); // refused while a redraw runs
        map->SetScale(400);
    };
    map->OnPaintBackground = [&](QPainter&, float x, float y, float x1, float y1) {
        events.push_back("background " + std::to_string(int(x)) + " " + std::to_string(int(y)) + " " +
                         std::to_string(int(x1)) + " " + std::to_string(int(y1)));
    };
    map->OnAfterRisovan = [&](QPainter&) { events.push_back("after"); };
    map->Calls.clear();
    map->Dirty = true;
    map->Redraw();
    // At scale 200 the 200 x 100 pixels cover 100 x 50 units, so the background runs from 10, 20
    // to 110, 70. The handler had already set scale 400 by then, so the view is fixed before the
    // first event and holds for the whole frame.
    EXPECT_EQ(events, (std::vector<std::string>{"before", "background 10 20 110 70", "after"}));
    EXPECT_EQ(map->Calls.size(), 1u);
    EXPECT_EQ(map->Scale(), 400); // the handler's change stands for the next redraw
}

TEST(RenderProtocol, DrawingFailureReleasesTheGuard) {
    struct Throwing : SpyMap {
        bool Throw = true;
        void DrawPassObject(const TZEVMapObjectMem& obj, plat::Canvas& c, int pass) override {
            if (Throw) throw std::runtime_error("bad image");
            SpyMap::DrawPassObject(obj, c, pass);
        }
    } map;
    map.resize(100, 100);
    map.Objects().push_back(box(1, 0, 10, 10, 50, 50));
    map.Dirty = true;
    EXPECT_THROW(map.Redraw(), std::runtime_error);
    map.Throw = false;
    // Dirty is not set again here, so this draws only if the failed redraw left the map dirty and
    // also gave up the guard against nested redraws.
    map.Redraw();
    EXPECT_EQ(map.Calls.size(), 1u);
    EXPECT_FALSE(map.Dirty);
}

// ---- Scrolling against a full redraw ----------------------------------------------------------

void fillTown(TZevMapList& objs) {
    int id = 1;
    for (int gy = 0; gy < 7; ++gy)
        for (int gx = 0; gx < 11; ++gx) {
            // The boxes start 23 and 19 units apart but are up to 44 wide and 27 high, and they
            // alternate between three layers. Many overlap, so a strip that stacks them in another
            // order than the full redraw shows up as wrong pixels.
            const float x = float(gx * 23 - 40), y = float(gy * 19 - 30);
            objs.push_back(box(id++, (gx + gy) % 3 - 1, x, y, x + 17 + gx % 4 * 9, y + 11 + gy % 3 * 8));
        }
    TZEVMapObjectMem road = box(id++, 0, -60, 40, 300, 46, cLine);
    road.Width = 2;
    road.Flags = kFlagTwoPass;
    objs.push_back(road);
}

TEST(RenderScroll, EveryDirectionEqualsAFullRedraw) {
    for (double scale : {100.0, 200.0}) {
        for (int direction = 0; direction < 8; ++direction) {
            auto map = spyMap(120, 80);
            map->DrawBoxes = true;
            map->SetScale(scale);
            map->SetXWind(0);
            map->SetYWind(0);
            fillTown(map->Objects());
            // Even directions run with the index and odd ones without, so both ways of collecting
            // objects are used for strips.
            map->SetUseIndex(direction % 2 == 0);
            redraw(*map);
            map->ScrollBy(direction, 14, 10);
            const QImage scrolled = map->Picture().copy();
            redraw(*map);
            int wrong = 0;
            for (int y = 0; y < 80; ++y)
                for (int x = 0; x < 120; ++x) wrong += scrolled.pixel(x, y) != map->Picture().pixel(x, y);
            EXPECT_EQ(wrong, 0) << "direction " << direction << " scale " << scale;
        }
    }
}

TEST(RenderScroll, StripsDrawOnlyWhatTheyTouch) {
    auto map = spyMap(120, 80);
    map->Objects().push_back(box(1, 0, 2, 2, 10, 10));   // top left
    map->Objects().push_back(box(2, 0, 100, 60, 124, 70)); // bottom right
    redraw(*map);
    map->Calls.clear();
    // A vertical step of 0 leaves a single strip. Box 2 runs to 124, past the old right edge at
    // 120, so it reaches into the strip, while box 1 ends at 10.
    map->ScrollBy(2, 5, 0); // the strip on the right
    EXPECT_EQ(map->Ids(), std::vector<int32_t>{2});
}

TEST(RenderProtocol, RedrawObjectDrawsOnlyItsRectangle) {
    auto map = spyMap(200, 100);
    map->DrawBoxes = true;
    map->Objects().push_back(box(1, 0, 20, 20, 40, 40));
    map->Objects().push_back(box(2, 0, 150, 20, 170, 40));
    map->Objects().push_back(box(3, 0, 500, 20, 540, 40)); // outside the view
    redraw(*map);
    // Filling the picture with one colour shows which pixels the call touches: after it, the
    // places of object 2 and of the empty ground must still have this colour.
    map->Picture().fill(qRgb(1, 2, 3));
    map->Calls.clear();
    // The argument is a storage index. With three objects, 3 is one past the end; such values must
    // be ignored, and so must object 3 at index 2, which lies outside the view.
    for (int bad : {-1, 3, 99}) map->RedrawObject(bad);
    map->RedrawObject(2);
    EXPECT_TRUE(map->Calls.empty());
    map->RedrawObject(0);
    EXPECT_EQ(map->Ids(), std::vector<int32_t>{1});
    EXPECT_EQ(map->Picture().pixel(30, 30), plat::toQColor(map->Objects()[0].BrushColor).rgb());
    EXPECT_EQ(map->Picture().pixel(160, 30), qRgb(1, 2, 3));
    EXPECT_EQ(map->Picture().pixel(100, 80), qRgb(1, 2, 3));
}

TEST(RenderProtocol, EmptyControlDrawsNothing) {
    for (QSize size : {QSize(0, 50), QSize(50, 0)}) {
        auto map = spyMap(size.width(), size.height());
        map->Objects().push_back(note(1, 0, 0));
        redraw(*map);
        map->RedrawRect({0, 0, 10, 10});
        map->ScrollBy(3, 5, 5);
        EXPECT_TRUE(map->Calls.empty());
        // Dirty is cleared although there is no pixel to draw, so an empty control does not stay
        // waiting for a redraw.
        EXPECT_FALSE(map->Dirty);
    }
}

// ---- Paint ---------------------------------------------------------------------------------

TEST(RenderPaint, OverlayAndGrowth) {
    auto map = spyMap(100, 60);
    map->DrawBoxes = true;
    map->SetBackgroundColor(plat::RGB(0, 0, 200));
    // The box covers the view before and after growing, so every pixel has the same colour. That
    // lets pixel 5, 5 stand for what 130, 85 should show, and makes each new strip draw exactly
    // one object.
    map->Objects().push_back(box(1, 0, 0, 0, 300, 300));
    redraw(*map);
    map->OnBeforePaint = [](QImage& overlay) { overlay.setPixel(3, 3, qRgb(255, 255, 255)); };
    QImage shown = map->grab().toImage();
    // The mask drops the alpha byte, which the grabbed image may set differently.
    EXPECT_EQ(shown.pixel(3, 3) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(map->Picture().pixel(3, 3), map->Picture().pixel(4, 4)) << "the back buffer stays clean";
    EXPECT_EQ(map->OverlayBitmap.size(), QSize(100, 60));

    // Growing: only the new strips are drawn, then the overlay shows the whole.
    map->Calls.clear();
    map->resize(140, 90);
    shown = map->grab().toImage();
    EXPECT_EQ(map->Picture().size(), QSize(140, 90));
    EXPECT_EQ(map->Calls.size(), 2u); // one strip to the right, one below
    EXPECT_EQ(shown.pixel(130, 85), map->Picture().pixel(5, 5));

    map->DisableDrawing();
    map->OnBeforePaint = [](QImage&) { ADD_FAILURE() << "no overlay while drawing is off"; };
    map->grab();
}

// ---- Printing ---------------------------------------------------------------------------------

TEST(RenderStream, RectangleAtAScale) {
    auto map = spyMap(300, 200);
    map->DrawBoxes = true;
    map->SetScale(150);
    map->SetXWind(-20);
    map->SetYWind(30);
    map->Objects().push_back(box(1, 0, 100, 100, 300, 200));
    map->Objects().push_back(note(2, 5000, 5000));
    map->Objects().push_back(note(3, 10, 10));
    redraw(*map);
    const QImage screen = map->Picture().copy();
    plat::Canvas* canvasBefore = map->DrawObject().Canvas();
    map->Calls.clear();
    map->BlinkSet = {0};
    map->BlinkPhase = true;
    QByteArray stream("head");
    // The rectangle of 1000 x 500 units at scale 50 gives 500 x 250 pixels. The bitmap is
    // appended, so what the stream held before stays in front of it and has to be skipped when
    // reading it back.
    map->RenderToStream(QImage::Format_RGB16, stream, 0, 0, 1000, 500, 50);
    EXPECT_TRUE(stream.startsWith("headBM"));
    const QImage printed = QImage::fromData(stream.mid(4), "BMP");
    ASSERT_EQ(printed.size(), QSize(500, 250));
    EXPECT_EQ(map->Ids(), (std::vector<int32_t>{1, 3})) << "notes outside the rectangle are left out";
    for (const SpyMap::Call& c : map->Calls) EXPECT_FALSE(c.Blinking);
    // Box 1 at 100 .. 300 by 100 .. 200 units lands on pixels 50 .. 150 by 50 .. 100, so 100, 75
    // is its middle and 10, 200 is background. RGB16 keeps five or six bits a channel, hence the
    // tolerance of 8 levels.
    const QColor inside = printed.pixelColor(100, 75), outside = printed.pixelColor(10, 200);
    EXPECT_NEAR(inside.red(), plat::GetRValue(map->Objects()[0].BrushColor), 8);
    EXPECT_NEAR(outside.green(), 128, 8); // the green background
    // Printing works with its own scale, origin and canvas; from here on the checks make sure that
    // the screen's values, its canvas and the back buffer are as they were before.
    EXPECT_EQ(map->Scale(), 150);
    EXPECT_FLOAT_EQ(map->XWind(), -20);
    EXPECT_FLOAT_EQ(map->YWind(), 30);
    EXPECT_DOUBLE_EQ(map->ScaleFactor(), 1.5);
    EXPECT_EQ(map->DrawObject().Canvas(), canvasBefore);
    EXPECT_EQ(map->Picture(), screen);
}

TEST(RenderOptions, DepthLineAndHouseNumberProbe) {
    auto map = spyMap(400, 300);
    map->Options().View3DAngle = 0; // notifies: ApplyOptions
    float cx = 0, cy = 0;
    map->ViewCentre(cx, cy);
    // At angle 0 both ends lie 1e9 to the left of the view centre, one 1e9 above it and one 1e9
    // below. Being placed around the centre, the line depends on scale and window position as well
    // as on the angle.
    EXPECT_DOUBLE_EQ(double(map->DepthLine[0][0]), cx - 1e9);
    EXPECT_DOUBLE_EQ(double(map->DepthLine[0][1]), cy - 1e9);
    EXPECT_DOUBLE_EQ(double(map->DepthLine[1][1]), cy + 1e9);
    EXPECT_GT(map->HouseNumberProbe.width(), 0);
    const int small = map->HouseNumberProbe.width();
    map->Options().mpNumberDomSizeFont = 16;
    EXPECT_GT(map->HouseNumberProbe.width(), small);
    map->Options().UseGDIPlus = true;
    EXPECT_TRUE(map->DrawObject().UseGDIPlus);
}

} // namespace

// ---- Strips drawn by the real painter --------------------------------------------------------

namespace {

// A 260 x 170 indexed map of Plan; in 3D from scale 120 when View3D.
std::unique_ptr<TCartorix> mapOf(const townbuilder::MapStreamPlan& plan, bool view3D, int angle) {
    auto map = std::make_unique<TCartorix>();
    map->resize(260, 170);
    map->SetUseIndex(true);
    map->LoadMapStream(townbuilder::mapStreamBytes(plan));
    tZevMapOptions& o = map->Options();
    // The options are set with the notice held back, and turning it on again is not relied on to
    // apply them. Callers place the view first and then call ApplyOptions.
    o.NotifyOwner = false;
    o.View3D = view3D;
    o.View3DAngle = angle;
    o.MinScale3D = 120;
    o.NotifyOwner = true;
    return map;
}

// The pixels whose colours differ by more than Tolerance levels; Worst, the largest difference.
int differingPixels(const QImage& a, const QImage& b, int tolerance, int* worst = nullptr) {
    int wrong = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            // Both pictures are read at the same coordinates within the size of a, so b must be at
            // least as large.
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            // The comparison is strict: with a tolerance of 6, a difference of 6 still passes and
            // 7 counts. Worst is only ever raised, so the caller has to start it at 0.
            wrong += d > tolerance;
            if (worst != nullptr) *worst = std::max(*worst, d);
        }
    return wrong;
}

// A small grid town with long, wide, cased streets, a winding river, a dashed
// and a square-capped line, and a diagonal across everything, drawn smoothed
// through the GDI+ back-end as an opened town draws.
std::unique_ptr<TCartorix> paintedTown(bool view3D, bool gdiPlus) {
    townbuilder::MapStreamPlan plan = townbuilder::gridTownPlan(600, 3, nullptr);
    auto line = [&](std::vector<townbuilder::MapPointSpec> points, float width, uint32_t flags, uint8_t style) {
        townbuilder::MapObjectSpec o;
        o.ID = int32_t(plan.Objects.size()) + 1;
        o.Kind = cLine;
        o.Layer = -2;
        o.Width = width;
        o.Flags = flags;
        o.PenStyle = style;
        o.PenColor = 0x3080F0;
        o.BrushColor = 0x204060;
        o.Points = std::move(points);
        // The points have been moved into the object by now, so the centre is read from there; the
        // parameter may be empty.
        o.LocalCentre = o.Points.front();
        plan.Objects.push_back(o);
    };
    std::vector<townbuilder::MapPointSpec> river;
    // The river has 61 points from -700 to 800, swinging 90 units around y = 20, so it crosses the
    // view and runs far beyond both sides.
    for (int i = 0; i <= 60; ++i) river.push_back({float(-700 + i * 25), float(std::sin(i * 0.45) * 90 + 20)});
    line(river, 14, kFlagTwoPass, plat::psSolid);
    line({{-700, -700}, {700, 700}}, 9, 0, plat::psSolid);
    line({{-700, 130}, {0, 150}, {700, 130}}, 6, kFlagSquareCaps, plat::psSolid);
    line({{-650, -90}, {650, -70}}, 4, kFlagTwoPass, plat::psDash);
    auto map = mapOf(plan, view3D, 80);
    tZevMapOptions& o = map->Options();
    o.NotifyOwner = false;
    o.mpNumberDom = true;
    o.MinScaleAddress = 120;
    o.UseGDIPlus = gdiPlus;
    o.AntiAliasing = zevSmoothingModeAntiAlias;
    o.NotifyOwner = true;
    // Steps of binary fractions of a world unit and no ties in rounding.
    map->SetScale(view3D ? 128 : 400);
    // A pixel is 0.25 units at scale 400 and 0.78125 at scale 128. Both are exact in binary, so
    // scrolling by whole pixels adds no rounding error to the window position.
    map->SetXWind(-200);
    map->SetYWind(-150);
    map->ApplyOptions();
    return map;
}

} // namespace

TEST(RenderScroll, PaintedStripsEqualAFullRedraw) {
    struct Case {
        bool view3D, gdiPlus;
        int tolerance; // colour levels
    };
    // Flat drawing must come out the same to the level. The walls of one building are
    // ordered by whole-number depth keys that move with the view, so at any other view
    // position their smoothed shared edges blend a level or two otherwise; a building
    // or roof a strip left out or stacked wrongly differs by far more.
    for (const Case c : {Case{false, true, 0}, Case{false, false, 0}, Case{true, true, 6}})
        for (int direction = 0; direction < 8; ++direction) {
            auto map = paintedTown(c.view3D, c.gdiPlus);
            // Three steps in a row scroll picture content that earlier strips have drawn, so a
            // fault at a strip's edge is carried into the middle of the picture and not scrolled
            // away unseen.
            for (int step = 0; step < 3; ++step) map->ScrollBy(direction, 23, 17);
            const QImage scrolled = map->Picture().copy();
            map->Dirty = true;
            map->Redraw();
            int worst = 0;
            const int wrong = differingPixels(scrolled, map->Picture(), c.tolerance, &worst);
            EXPECT_EQ(wrong, 0) << "direction " << direction << " 3D " << c.view3D << " GDI+ " << c.gdiPlus
                                << " worst " << worst;
        }
}

// A window shows the pixels of the same place in a window far larger: a solid line is
// stroked only in the runs that come near the picture (a street across a big town costs
// what crosses the window), and they give the pixels the whole line gives.
TEST(RenderPaint, AWindowShowsWhatTheSamePlaceInALargerWindowShows) {
    constexpr int kDx = 256, kDy = 168; // whole pattern cells away
    for (const bool gdiPlus : {true, false}) {
        auto small = paintedTown(false, gdiPlus);
        auto large = paintedTown(false, gdiPlus);
        const int w = small->width(), h = small->height();
        large->resize(w + 2 * kDx, h + 2 * kDy);
        const double pixel = 100.0 / small->Scale();
        // At scale 400 this moves the origin by 256 * 0.25 = 64 units left and 168 * 0.25 = 42
        // units up, so pixel 0, 0 of the small map is pixel 256, 168 of the large one, where the
        // copy for the comparison starts.
        large->SetXWind(float(small->XWind() - kDx * pixel));
        large->SetYWind(float(small->YWind() - kDy * pixel));
        for (TCartorix* m : {small.get(), large.get()}) {
            m->Dirty = true;
            m->Redraw();
        }
        int worst = 0;
        const int wrong = differingPixels(small->Picture(), large->Picture().copy(kDx, kDy, w, h), 0, &worst);
        EXPECT_EQ(wrong, 0) << "GDI+ " << gdiPlus << " worst " << worst;
    }
}

// A building far taller than the window: its base lies some 500 pixels left of the
// view, its roof leans into it. The frame shows the roof, a click on the roof finds
// the building, and scrolled strips equal a full redraw.
TEST(Render3D, ARoofLeaningInFromFarOutsideIsDrawnAndHit) {
    townbuilder::MapStreamPlan plan;
    plan.Mashtab = 1000;
    plan.Scale = 128;
    auto square = [&](float x, float y, float size, float height, int32_t colour) {
        townbuilder::MapObjectSpec o;
        o.ID = int32_t(plan.Objects.size()) + 1;
        o.Kind = cPolygon;
        o.Class = 13;
        o.BrushColor = colour;
        o.PenColor = colour;
        o.Height = height;
        o.Points = {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}};
        o.LocalCentre = {x + size / 2, y + size / 2};
        plan.Objects.push_back(o);
    };
    // At angle 0 the roof is shifted right by the height: -400 + 420 = 20, while y stays at 40 ..
    // 80. The middle of the roof is therefore at 40, 60, the point that the pixel check and the
    // click both use.
    square(-400, 40, 40, 420, 0x2050C0); // the roof stands at 20 .. 60
    square(150, 90, 20, 4, 0x30A030);    // a low one in the view
    auto map = mapOf(plan, true, 0);
    map->SetScale(128);
    map->SetXWind(0);
    map->SetYWind(0);
    map->ApplyOptions();
    map->Dirty = true;
    map->Redraw();
    const QImage& frame = map->Picture();
    // This pixel lies at about 195, 4 in world units, clear of both buildings, so it gives the
    // background colour to compare with.
    const QRgb background = frame.pixel(250, 5);
    EXPECT_NE(frame.pixel(qRound(40 * 1.28), qRound(60 * 1.28)), background) << "the roof";

    ASSERT_TRUE(map->ObjectsAtPoint(40, 60));
    EXPECT_EQ(map->FoundList, std::vector<int32_t>{0});

    for (int direction = 0; direction < 8; ++direction) {
        // Each round scrolls the window away, so the position is set again for every direction.
        map->SetXWind(40); // the roof straddles the left edge
        map->SetYWind(-20);
        map->Dirty = true;
        map->Redraw();
        for (int step = 0; step < 3; ++step) map->ScrollBy(direction, 23, 17);
        const QImage scrolled = map->Picture().copy();
        map->Dirty = true;
        map->Redraw();
        // Wall edges blend a level or two otherwise at another view position.
        EXPECT_EQ(differingPixels(scrolled, map->Picture(), 6), 0) << "direction " << direction;
    }
}
