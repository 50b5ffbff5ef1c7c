/*
 * Checks how a map answers questions about its objects: which ones lie under a point or inside a
 * region, which one a click selects, and which match an address or an ID; it also checks the set
 * of blinking objects. The tests build small maps in memory, where an object's index is its place
 * in the order of adding, and most of them read the answer from FoundList, which the next query
 * fills anew. For the grid index there are no fixed answers on the random maps: the same question
 * is put with the index and without it, and the two lists must agree in content and order.
 */
#include "map_test_util.h"

#include "platform/cp1251.h"
#include "tests/support/hang_guard.h"
#include "townbuilder/grid_town.h"
#include "townbuilder/map_stream.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace {

// Bounds are computed before the object goes into the list, and the header's count is brought
// level with the list after each push. The object is taken by value, so the caller's own copy
// stays without bounds. Callers use the returned reference at once, before the next add, to set a
// field such as Class or ID.
TZEVMapObjectMem& add(TCartorix& map, TZEVMapObjectMem obj) {
    map.CalcObjectBounds(obj);
    map.Objects().push_back(std::move(obj));
    map.Header().ObjectCount = int32_t(map.Objects().size());
    return map.Objects().back();
}

// Sets no bounds; add computes them later, when layer and height are already in place.
TZEVMapObjectMem polygon(std::vector<TMapPoint> pts, int layer = 0, float height = 0) {
    TZEVMapObjectMem o = pointObject(cPolygon, pts);
    o.Layer = layer;
    o.Height = height;
    return o;
}

// The corners go round the outline in order, and the first one is not repeated at the end.
TZEVMapObjectMem square(float x0, float y0, float x1, float y1, int layer = 0, float height = 0) {
    return polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, layer, height);
}

// Count here is the length of the encoded payload in bytes, so it has to be taken after encoding.
// In a group the same field holds the number of members, and in a bitmap the block size.
TZEVMapObjectMem note(float x, float y) {
    TZEVMapObjectMem o;
    o.Kind = cZametka;
    o.Payload = MakeShared<TPayload>();
    o.Payload->Bytes =
        EncodeZametka({x, y, QStringLiteral("Default"), QStringLiteral("none"), QStringLiteral("n")});
    o.Count = int32_t(o.Payload->Bytes.size());
    return o;
}

TEST(QueriesPointInPolygon, HalfOpenRuleAndOutline) {
    // The left side is cut in to x 450 at height 50. At height 20 the cut has reached x 420, so
    // 410 is outside and 480 inside.
    const std::vector<TMapPoint> notch{{400, 0}, {500, 0}, {500, 100}, {400, 100}, {450, 50}};
    const std::vector<TMapPoint> diamond{{600, 50}, {650, 0}, {700, 50}, {650, 100}};
    // On the slanted edge x + y is 300: at height 250 it stands at x 50, so 49.8 is inside, 50 is
    // on the outline and counts as inside, and 50.2 is outside.
    const std::vector<TMapPoint> tri{{0, 200}, {100, 200}, {0, 300}};
    struct Case {
        const std::vector<TMapPoint>* poly;
        float x, y;
        bool inside;
    } cases[] = {
        {&notch, 475, 50, true},  // level with the notch vertex, right of it
        {&notch, 425, 50, false}, // level with the notch vertex, in the notch
        {&notch, 480, 20, true},   {&notch, 410, 20, false},
        {&diamond, 690, 0, false}, // level with the top vertex, to the right of the polygon
        {&diamond, 610, 0, false}, {&diamond, 690, 100, false},
        {&diamond, 650, 0, true},  {&diamond, 600, 50, true},
        {&diamond, 699, 50, true}, {&diamond, 701, 50, false},
        {&tri, 50, 250, true}, // on the slanted edge
        {&tri, 49.8f, 250, true},  {&tri, 50.2f, 250, false},
        {&tri, 50, 200, true},     {&tri, 0, 250, true},
        {&tri, -0.1f, 250, false}, {&tri, 0, 300, true},
    };
    // The second argument is the index of the last point, not the number of points, hence the size
    // less one.
    for (const Case& c : cases)
        EXPECT_EQ(TCartorix::PointInPolygon(c.poly->data(), int(c.poly->size()) - 1, c.x, c.y), c.inside)
            << c.x << "," << c.y;
    // Two points enclose nothing: (5, 5) lies right on the segment between them and still counts
    // as outside. A null array is answered with false, whatever last index comes with it.
    const TMapPoint two[] = {{0, 0}, {10, 10}};
    EXPECT_FALSE(TCartorix::PointInPolygon(two, 1, 5, 5));
    EXPECT_FALSE(TCartorix::PointInPolygon(nullptr, 3, 5, 5));
}

// Points exactly level with vertices and on the lower and upper edges: inside
// is decided by the crossings of the edges that span the point's height (an
// edge's upper end counts, its lower end does not); a point on the outline is inside.
TEST(QueriesPointInPolygon, VertexHeightsAndHorizontalEdges) {
    const std::vector<TMapPoint> square{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    // An arrow pointing up with a notch from below: a reflex vertex at (50, 50).
    const std::vector<TMapPoint> arrow{{0, 100}, {50, 0}, {100, 100}, {50, 50}};
    // At height 50 the arrow's outer edges stand at x 25 and 75, so 30 and 70 are inside while 20
    // and 80 are not. At height 75 the notch spans x 25 to 75 and leaves 50 outside. At height 100
    // only the two feet belong to the outline, so 50, between them, is outside.
    struct Case {
        const std::vector<TMapPoint>* poly;
        float x, y;
        bool inside;
    } cases[] = {
        {&square, 50, 0, true},      {&square, 50, 100, true}, // on the lower and the upper edge
        {&square, 0, 0, true},       {&square, 100, 100, true},   {&square, 0, 100, true},
        {&square, 50, -0.5f, false}, {&square, 50, 100.5f, false},
        {&square, -10, 0, false},    {&square, 110, 0, false}, // level with the lower edge, beside it
        {&square, -10, 100, false},  {&square, 110, 100, false}, // level with the upper edge, beside it
        {&square, 50, 50, true},     {&square, 100.5f, 50, false},
        {&arrow, 50, 0, true},       {&arrow, 40, 0, false},      {&arrow, 60, 0, false}, // the tip's height
        {&arrow, 30, 50, true},      {&arrow, 70, 50, true},      {&arrow, 50, 50, true}, // the notch's height
        {&arrow, 20, 50, false},     {&arrow, 80, 50, false},
        {&arrow, 50, 75, false},     {&arrow, 50, 49, true}, // in the notch, above it
        {&arrow, 50, 100, false},    {&arrow, -5, 100, false},    {&arrow, 105, 100, false}, // the feet's height
        {&arrow, 0, 100, true},      {&arrow, 100, 100, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TCartorix::PointInPolygon(c.poly->data(), int(c.poly->size()) - 1, c.x, c.y), c.inside)
            << (c.poly == &square ? "square " : "arrow ") << c.x << "," << c.y;
}

// A vertex level with the point, with its two edges going one up and one down: the
// crossing there is the vertex's own X, in either orientation of the outline, also
// when the far corners lie millions of units away and the difference of their X and
// the vertex's does not round back (the same test from the edge's upper end puts the
// crossing at 0 and takes a point just left of the vertex for inside).
TEST(QueriesPointInPolygon, ALevelVertexCrossesAtItsOwnX) {
    // Near four million a float moves in steps of 0.25, so far - vx rounds to far itself and the
    // vertex's 0.0009 is lost. Stepping back from the far end then arrives at 0 instead of vx.
    const float vx = 0.000935603573f, far = 4027998.0f;
    // The same triangle in both directions. Its far corners lie at heights 43 and -17, so height 0
    // runs from the vertex to the far side between them.
    const std::vector<TMapPoint> wedges[] = {{{vx, 0}, {far, 43}, {far, -17}},
                                             {{vx, 0}, {far, -17}, {far, 43}}};
    // nextafter gives the neighbouring float, so the crossing has to be exact to the last bit: any
    // tolerance would fail the first case.
    const struct {
        const char* name;
        float x;
        bool inside;
    } cases[] = {
        {"just left of the vertex", std::nextafter(vx, 0.0f), false}, {"at the vertex", vx, true},
        {"just right of the vertex", std::nextafter(vx, 1.0f), true}, {"between", 1000, true},
        {"past the far side", std::nextafter(far, 1e7f), false},
    };
    for (const std::vector<TMapPoint>& wedge : wedges)
        for (const auto& c : cases)
            EXPECT_EQ(TCartorix::PointInPolygon(wedge.data(), 2, c.x, 0), c.inside)
                << c.name << (&wedge == &wedges[0] ? ", upper corner first" : ", lower corner first");
}

// One map with an object of every kind, far apart; each case names the scale, the
// point and the object expected under it (-1: nothing).
class QueriesHit : public ::testing::Test {
protected:
    // The numbers beside the calls are the indices that hitAt returns, so a new object belongs at
    // the end; put in between, it would shift the expected values of the cases below.
    void SetUp() override {
        map = makeMap(400, 300);
        add(*map, square(0, 0, 100, 100));                                           // 0
        add(*map, polygon({{400, 0}, {500, 0}, {500, 100}, {400, 100}, {450, 50}})); // 1
        add(*map, pointObject(cLine, {{0, 500}, {200, 500}}));                       // 2
        add(*map, pointObject(cLine, {{0, 600}, {200, 800}}));                       // 3
        add(*map, pointObject(cLine, {{300, 500}, {500, 500}}, 4));                  // 4
        add(*map, pointObject(cLine, {{700, 500}}));                                 // 5
        // The bounds are a diamond set by hand, and the text is pushed directly because add would
        // compute bounds for it. The point (920, 20) lies in the rectangle around the diamond but
        // outside the diamond, so it must miss.
        TZEVMapObjectMem text;                                                       // 6
        text.Kind = cText;
        text.Bounds = {TMapPoint{1000, 0}, {1100, 100}, {1000, 200}, {900, 100}};
        map->Objects().push_back(text);
        add(*map, note(2000, 0));                                                              // 7
        add(*map, square(3000, 0, 3100, 100, 0, 50));                                          // 8
        add(*map, pointObject(cEllipse, {{4000, 0}, {4100, 0}, {4100, 100}, {4000, 100}}));    // 9
        // The four points are the corners of the ellipse's box. The centre is (4050, 50) and the
        // radius 50, so (4005, 5), about 64 away, is in the box but off the ellipse.
        add(*map, pointObject(cBezier, {{5000, 0}, {5033, 0}, {5066, 0}, {5100, 0}}));         // 10
        // The curve bulges to x 6075 at height 50, three quarters of the way to its control
        // points: 6050 is inside, and 6090 is outside although the control points reach 6100.
        add(*map, pointObject(cBezierFill, {{6000, 0}, {6100, 0}, {6100, 100}, {6000, 100}})); // 11
        // The members get their bounds one by one, since they do not pass through add. The gap
        // between the two lines must miss: a group is hit through its members, not through the box
        // around them.
        TZEVMapObjectMem group;                                                                // 12
        group.Kind = cGroup;
        group.Payload = MakeShared<TPayload>();
        group.Payload->EditMembers().push_back(pointObject(cLine, {{7000, 0}, {7100, 0}}));
        group.Payload->EditMembers().push_back(pointObject(cLine, {{7000, 100}, {7100, 100}}));
        for (auto& m : group.Payload->EditMembers())
            map->CalcObjectBounds(m);
        group.Count = 2;
        add(*map, group);
        add(*map, pointObject(cPixel, {{8000, 0}, {8010, 10}})); // 13
        // Another diamond, this time stored in the encoded block: (9005, 5) is within the
        // surrounding rectangle but outside the four corners.
        TZEVMapObjectMem bitmap;                                 // 14
        bitmap.Kind = cBitmap;
        bitmap.Payload = MakeShared<TPayload>();
        TBitmapBlock block;
        block.Corners = {TMapPoint{9050, 0}, {9100, 50}, {9050, 100}, {9000, 50}};
        bitmap.Payload->Bytes = EncodeBitmapBlock(block);
        bitmap.Count = kBitmapBlockSize;
        add(*map, bitmap);
        map->Header().ObjectCount = int32_t(map->Objects().size());
    }
    // Takes the last entry of FoundList, which is the topmost object, or -1 when the list is
    // empty. The scale stays set on the map afterwards.
    int hitAt(double scale, float x, float y) {
        map->SetScale(scale);
        map->ObjectsAtPoint(x, y);
        return map->FoundList.empty() ? -1 : map->FoundList.back();
    }
    std::unique_ptr<TCartorix> map;
};

TEST_F(QueriesHit, EveryKindInsideOnTheEdgeAndOutside) {
    // The tolerance in map units is 150 divided by the scale: 1.5 at scale 100, 15 at 10 and 0.15
    // at 1000. A wide line adds half its width, so the one 4 units wide reaches 2 + 1.5 = 3.5
    // units. On the diagonal line the point (101, 699) is 1.41 units off and hits, while (102,
    // 698) is 2.83 off and misses. A note's icon keeps its size on the screen: it reaches about 16
    // units at scale 100 and about 8 at 200.
    struct Case {
        double scale;
        float x, y;
        int expected;
    } cases[] = {
        {100, 50, 50, 0},
        {100, 100, 50, 0},
        {100, 100, 100, 0},
        {100, 100.5f, 50, -1},
        {100, 475, 50, 1},
        {100, 425, 50, -1},
        {100, 499, 99, 1},
        // a thin line: 3 pixels of tolerance, whatever the scale
        {100, 100, 501.4f, 2},
        {100, 100, 501.6f, -1},
        {10, 100, 514, 2},
        {10, 100, 516, -1},
        {1000, 100, 500.14f, 2},
        {1000, 100, 500.2f, -1},
        // a diagonal line at deep zoom: 10 pixels off must miss
        {10000, 100.07f, 699.93f, -1},
        {10000, 100.01f, 699.99f, 3},
        {100, 101, 699, 3},
        {100, 102, 698, -1},
        // a line 4 units wide
        {100, 400, 503.4f, 4},
        {100, 400, 503.6f, -1},
        {100, 700, 500, -1}, // a line of one point
        {100, 1000, 100, 6},
        {100, 920, 20, -1},
        {100, 1099, 100, 6},
        {100, 2015, 0, 7},
        {100, 2017, 0, -1},
        {200, 2007, 7, 7},
        {200, 2009, 0, -1},
        {0.5, 2000, 0, -1}, // a note below MinScaleIcon
        {100, 4050, 50, 9},
        {100, 4010, 50, 9},
        {100, 4005, 5, -1},
        {100, 5050, 1, 10},
        {100, 5050, 3, -1},
        {100, 6050, 50, 11},
        {100, 6090, 50, -1},
        {100, 6010, 90, 11},
        {100, 7050, 100, 12},
        {100, 7050, 50, -1},
        {100, 8005, 5, 13},
        {100, 8020, 5, -1},
        {100, 9050, 50, 14},
        {100, 9005, 5, -1},
    };
    // The whole table runs twice on the same map, so the index has to give the same hits at every
    // scale, also after the scale has changed between two questions.
    for (bool indexed : {false, true}) {
        map->SetUseIndex(indexed);
        for (const Case& c : cases)
            EXPECT_EQ(hitAt(c.scale, c.x, c.y), c.expected)
                << "scale " << c.scale << " at " << c.x << "," << c.y << (indexed ? " indexed" : "");
    }
}

TEST_F(QueriesHit, BuildingsRaiseRoofsAndWallsOnlyIn3D) {
    // At 90 degrees the roof is shifted straight up and covers y -50 to 50. The point at -30 is on
    // it and the one at -60 above it. While View3D is off the same point finds nothing.
    map->Options().View3DAngle = 90; // the roof 50 units up
    EXPECT_EQ(hitAt(300, 3050, -30), -1);
    map->Options().View3D = true;
    map->Options().MinScale3D = 299;
    EXPECT_EQ(hitAt(300, 3050, -30), 8);
    EXPECT_EQ(hitAt(300, 3050, -60), -1);
    EXPECT_EQ(hitAt(200, 3050, -30), -1); // below MinScale3D the building is flat
    // The wall is the base's right edge swept along the shift. At x 3110 it has moved 10 units and
    // covers y -10 to 90, so 80 hits, though it is below the roof's lower edge at 64.6. At x 3130
    // it covers -30 to 70, and 90 misses.
    map->Options().View3DAngle = 45;      // roof (35.4, -35.4) away: a wall right of the base
    EXPECT_EQ(hitAt(300, 3110, 80), 8);
    EXPECT_EQ(hitAt(300, 3130, 90), -1);
    // The handler gets the height by reference and may replace it. Keeping the largest value makes
    // the check independent of how often and in what order objects are asked about; the -1 would
    // remain if the handler were not called. With the height set to 0 the wall is gone.
    float overridden = -1;
    map->OnHeightObject = [&](const TZEVMapObjectMem&, float& h) {
        overridden = std::max(overridden, h);
        h = 0;
    };
    EXPECT_EQ(hitAt(300, 3110, 80), -1);
    EXPECT_EQ(overridden, 50);
}

TEST_F(QueriesHit, ClassHitBitsAndTheFilterDecide) {
    map->Objects()[0].Class = 40;
    // One bit per class in words of 16: class 40 is bit 8 of word 2. Only that bit is cleared
    // here, and with it the object can no longer be hit, whatever its visibility.
    map->ClassHitBits[40 / 16] &= uint16_t(~(1u << (40 % 16)));
    EXPECT_EQ(hitAt(100, 50, 50), -1);
    map->ClassHitBits[40 / 16] = 0xFFFF;
    map->SetClassVisible(40, false);
    EXPECT_EQ(hitAt(100, 50, 50), 0); // without Filter the visibility bits do not count
    map->SetFilter(true);
    EXPECT_EQ(hitAt(100, 50, 50), -1);
    // The handler gets the last word here: the class is still hidden by its bit, yet the object is
    // found again.
    map->OnFilteredObject = [](const TZEVMapObjectMem&, bool& visible) { visible = true; };
    EXPECT_EQ(hitAt(100, 50, 50), 0);
}

TEST(QueriesClassBits, RangeIsGuarded) {
    auto map = makeMap();
    // 512000 is the highest code accepted. Classes start out visible, and hiding one leaves it
    // open to hits, because the two properties are kept apart.
    for (int code : {0, 17, 512000}) {
        EXPECT_TRUE(map->IsClassVisible(code));
        map->SetClassVisible(code, false);
        EXPECT_FALSE(map->IsClassVisible(code));
        EXPECT_TRUE(map->IsClassHit(code));
        map->SetClassVisible(code, true);
        EXPECT_TRUE(map->IsClassVisible(code));
    }
    // Hiding one code must not touch its neighbour.
    map->SetClassVisible(16, false);
    EXPECT_TRUE(map->IsClassVisible(17));
    // Codes outside the range are ignored when set and answered with false when asked, even right
    // after an attempt to make them visible.
    for (int code : {-1, 600000, 512001}) {
        map->SetClassVisible(code, true);
        EXPECT_FALSE(map->IsClassVisible(code));
        EXPECT_FALSE(map->IsClassHit(code));
    }
}

TEST(QueriesSelect, TopObjectByLayerThenIndexAndFilter) {
    auto map = makeMap();
    add(*map, square(0, 0, 100, 100, 2)).Class = 1; // 0: higher layer, lower index
    add(*map, square(0, 0, 100, 100, 1)).Class = 2; // 1
    add(*map, square(0, 0, 100, 100, 1)).Class = 3; // 2
    add(*map, square(500, 0, 600, 100, 0)).Class = 4;
    std::vector<bool> located;
    // Called once for each selection, whether it finds something or not, so the list at the end
    // has one entry for each of the four calls.
    map->OnAfterLocate = [&](QObject*, bool v) { located.push_back(v); };
    // FoundList runs from the bottom to the top: layer 1 with indices 1 and 2, then layer 2 with
    // index 0. The selected object is the last one, so a higher layer beats a higher index.
    EXPECT_EQ(map->SelectObjectAt(50, 50), 0);
    EXPECT_EQ(map->FoundList, (std::vector<int32_t>{1, 2, 0}));
    EXPECT_TRUE(map->CurrentObjectLoaded);
    EXPECT_EQ(map->CurrentIndex, 0);
    EXPECT_EQ(map->CurrentObject.Class, 1);

    map->SetFilter(true);
    map->OnFilteredObject = [](const TZEVMapObjectMem& o, bool& v) { v = o.Class != 1; };
    EXPECT_EQ(map->SelectObjectAt(50, 50), 2);
    map->SetClassVisible(3, false);
    EXPECT_EQ(map->SelectObjectAt(50, 50), 1);

    // A miss clears CurrentObjectLoaded but not CurrentIndex, so the flag has to be checked before
    // the index or the buffer is used.
    EXPECT_EQ(map->SelectObjectAt(300, 300), -1);
    EXPECT_FALSE(map->CurrentObjectLoaded);
    EXPECT_EQ(map->CurrentIndex, 1); // the buffer keeps what it held
    EXPECT_EQ(located, (std::vector<bool>{true, true, true, false}));
}

TEST(QueriesSelect, In3DTheRaisedBuildingDrawnLastWins) {
    auto map = makeMap();
    map->Options().View3D = true;
    map->Options().MinScale3D = 299;
    map->Options().View3DAngle = 0;            // depth grows to the right
    add(*map, square(0, 0, 100, 100, 0, 10));  // 0: reaches x 100, drawn after 1
    add(*map, square(20, 0, 140, 100, 0, 10)); // 1: reaches x 140
    add(*map, square(0, 0, 200, 100, 0, 0));   // 2: flat, drawn before the raised ones
    map->SetScale(300);
    // Among raised buildings the draw order decides, not the index: 1 reaches further along the
    // depth direction and is drawn first, so 0 ends on top. With View3D off the three share layer
    // 0 and the index decides again, which gives 2.
    EXPECT_EQ(map->SelectObjectAt(50, 50), 0);
    EXPECT_EQ(map->FoundList, (std::vector<int32_t>{2, 1, 0}));
    map->Options().View3D = false;
    EXPECT_EQ(map->SelectObjectAt(50, 50), 2);
}

TEST(QueriesIndex, SameAnswersWithAndWithoutTheGrid) {
    auto map = makeMap(400, 300);
    // The fixed seed repeats the sequence of numbers from run to run. No expected value depends on
    // those numbers, since both answers come from the same map.
    std::mt19937 rng(3);
    auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    for (int i = 0; i < 400; ++i) {
        const float x = uni(-5000, 5000), y = uni(-5000, 5000);
        switch (i % 4) {
        case 0:
            add(*map, square(x, y, x + uni(1, 300), y + uni(1, 300), int(rng() % 5)));
            break;
        case 1:
            add(*map, pointObject(cLine, {{x, y}, {x + uni(-900, 900), y + uni(-900, 900)}}, uni(0, 5)));
            break;
        case 2:
            add(*map, note(x, y));
            break;
        default:
            add(*map, square(x, y, x + 40, y + 40, 1, uni(0, 40)));
            break;
        }
    }
    map->Options().View3DAngle = 80;
    map->Options().MinScale3D = 299;
    for (bool view3D : {false, true}) {
        map->Options().View3D = view3D;
        // Two scales lie below MinScale3D and two above it, so with View3D on the buildings are
        // tested both flat and raised.
        for (double scale : {1.2, 100.0, 300.0, 5000.0}) {
            map->SetScale(scale);
            for (int k = 0; k < 120; ++k) {
                const float x = uni(-5000, 5000), y = uni(-5000, 5000);
                map->SetUseIndex(false);
                map->ObjectsAtPoint(x, y);
                // A copy, because the next query overwrites FoundList.
                const std::vector<int32_t> plain = map->FoundList;
                map->SetUseIndex(true);
                map->ObjectsAtPoint(x, y);
                ASSERT_EQ(map->FoundList, plain) << "scale " << scale << " at " << x << "," << y;
            }
        }
    }
}

// A crowded map of every kind, with odd objects among them: the index answers every
// click as the scan does, object for object and in the same order, at several scales
// in 2D and 3D, and still after posts, moves, deletions and changes behind its back.
TEST(QueriesIndex, CrowdedMapAnswersAsTheScanThroughEdits) {
    auto map = makeMap(400, 300);
    map->SetMashtab(1000);
    std::mt19937 rng(11);
    auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    // Six kinds take turns, 200 objects of each. Some heights of the squares are negative, so the
    // index also meets buildings without a usual roof.
    for (int i = 0; i < 1200; ++i) {
        const float x = uni(-2000, 2000), y = uni(-2000, 2000);
        TZEVMapObjectMem o;
        switch (i % 6) {
        case 0:
            o = square(x, y, x + uni(3, 40), y + uni(3, 40), 0, uni(-5, 60));
            break;
        case 1:
            o = pointObject(cLine, {{x, y}, {x + uni(-150, 150), y}, {x + uni(-150, 150), y + uni(-150, 150)}},
                            uni(0, 25));
            break;
        case 2:
            o = pointObject(cBezier, {{x, y}, {x + 20, y + 40}, {x + 40, y - 40}, {x + 60, y}}, uni(0, 10));
            break;
        case 3:
            o = note(x, y);
            break;
        case 4:
            o = pointObject(cPixel, {{x, y}, {x + 2, y + 2}});
            o.Height = uni(0, 20);
            break;
        default:
            o = pointObject(cEllipse, {{x, y}, {x + 30, y}, {x + 30, y + 20}, {x, y + 20}});
            break;
        }
        o.Layer = int(rng() % 3);
        add(*map, o);
    }
    add(*map, pointObject(cLine, {{-2500, -2500}, {2500, 2500}}, 3)); // across every cell
    add(*map, pointObject(cLine, {{0, 0}, {10, 0}}, std::numeric_limits<float>::infinity())); // hit anywhere
    // One corner of the bounds is not a number, and comparisons with it are false. The object is
    // pushed directly because add would compute the bounds again and remove the odd value.
    TZEVMapObjectMem lost = square(5, 5, 50, 50);
    map->CalcObjectBounds(lost);
    lost.Bounds.SetCorner(0, {std::numeric_limits<float>::quiet_NaN(), lost.Bounds[0].Y});
    map->Objects().push_back(lost);
    map->Options().View3DAngle = 45;
    map->Options().MinScale3D = 299;

    // The clicks are taken within 8 units of the centres of random objects, so that many have
    // something under them or close by. They are chosen once and reused, which lets the edits
    // below aim at them.
    std::vector<TMapPoint> clicks;
    for (int k = 0; k < 150; ++k) {
        const TMapPoint c = map->Objects()[rng() % map->Objects().size()].LocalCentre;
        clicks.push_back({c.X + uni(-8, 8), c.Y + uni(-8, 8)});
    }
    const double scales[] = {20.0, 100.0, 400.0, 4000.0};
    // Collects 2 x 4 x 150 = 1200 lists: first 2D and then 3D, within that by scale, and within
    // that by click. The order matters, because compare works the case out from the position.
    auto answers = [&] {
        std::vector<std::vector<int32_t>> out;
        for (bool view3D : {false, true})
            for (double scale : scales) {
                map->Options().View3D = view3D;
                map->SetScale(scale);
                for (const TMapPoint& c : clicks) {
                    map->ObjectsAtPoint(c.X, c.Y);
                    out.push_back(map->FoundList);
                }
            }
        return out;
    };
    // Every answer through the index as it stands, then by the scan.
    auto compare = [&](const char* when) {
        // The index is asked first, in the state the edits left it in; only then is it switched
        // off for the scan.
        const auto indexed = answers();
        map->SetUseIndex(false);
        const auto scanned = answers();
        for (size_t k = 0; k < scanned.size(); ++k) {
            // Turns the position back into the case: k 750 gives combo 5, which is the second
            // scale, 100, in 3D, with click 0. The 4 is the number of scales. ASSERT_EQ returns
            // from the lambda alone, which is why the lambda returns nothing.
            const size_t combo = k / clicks.size();
            const TMapPoint& c = clicks[k % clicks.size()];
            ASSERT_EQ(indexed[k], scanned[k]) << when << ": scale " << scales[combo % 4] << (combo >= 4 ? " 3D" : "")
                                              << " at " << c.X << "," << c.Y;
        }
        map->SetUseIndex(true);
        map->ObjectsAtPoint(0, 0); // builds the hit index again for the edits that follow
    };
    map->SetUseIndex(true);
    map->ObjectsAtPoint(0, 0);
    compare("loaded");

    for (int k = 0; k < 40; ++k) { // new objects, some on the clicks
        const TMapPoint c = clicks[size_t(k)];
        // NewObject comes first, as the kind, nodes and width go into CurrentObject, and
        // PostObject then puts it into the map. The click is the middle of the line from node 0 to
        // node 2, so for a polygon it lies on the outline.
        map->NewObject();
        map->CurrentObject.Kind = k % 2 ? cPolygon : cLine;
        map->SetNode(0, c.X - 10, c.Y - 10);
        map->SetNode(1, c.X + 10, c.Y - 10);
        map->SetNode(2, c.X + 10, c.Y + 10);
        map->CurrentObject.Width = 6;
        map->PostObject();
    }
    for (int k = 0; k < 30; ++k) { // moves onto other clicks
        const int i = int(rng() % 1200);
        map->LoadObject(i);
        const TMapPoint to = clicks[size_t(40 + k)];
        TMapPoint p;
        // GetNode returns false past the last node, which ends the loop. Each node is set one unit
        // further along a diagonal, so the object shrinks to a short slanted run starting at the
        // click.
        for (int v = 0; map->GetNode(v, p.X, p.Y); ++v) map->SetNode(v, to.X + float(v), to.Y - float(v));
        map->PostObject();
    }
    // 1243 objects are present before this, so an index below 1100 stays valid through all 30
    // deletions. The long line, the infinitely wide one and the one with the broken bounds start
    // at 1200 and move down to 1170 at the lowest, so they are not among those deleted.
    for (int k = 0; k < 30; ++k) map->DeleteObjectAt(int(rng() % 1100), false);
    for (int k = 0; k < 10; ++k) {
        const int i = int(rng() % 1100);
        map->LoadObject(i);
        if (k % 2) map->BringToFront(i);
        else map->SendToBack(i);
    }
    compare("edited");

    add(*map, square(clicks[0].X - 1, clicks[0].Y - 1, clicks[0].X + 1, clicks[0].Y + 1, 2)); // unannounced
    map->ObjectsAtPoint(clicks[0].X, clicks[0].Y);
    // The new square is the last object and surrounds the first click, so its index must be in the
    // list although the hit index was built before it was added.
    const auto& found = map->FoundList;
    EXPECT_NE(std::find(found.begin(), found.end(), map->ObjectCount() - 1), found.end());
    compare("appended behind the index");
}

// A load or a clear drops the hit index even when the new map has as many objects.
TEST(QueriesIndex, LoadAndClearDropTheHitIndex) {
    auto map = makeMap(400, 300);
    map->SetUseIndex(true);
    map->SetScale(400);
    auto found = [&](float x, float y) {
        map->ObjectsAtPoint(x, y);
        return map->FoundList;
    };
    std::vector<TMapPoint> clicks;
    // Spreads the points over -300 to 299 without a random generator: k 10 gives 370 - 300 = 70
    // and 530 - 300 = 230.
    for (int k = 0; k < 60; ++k) clicks.push_back({float(k * 37 % 600) - 300, float(k * 53 % 600) - 300});
    const townbuilder::MapStreamPlan plan = townbuilder::gridTownPlan(1500, 1);
    // Points, local centre and text position are moved together, so each object stays consistent
    // in itself. The number of objects is unchanged and cannot tell the two maps apart.
    townbuilder::MapStreamPlan shifted = plan; // the same objects 40 units to the right
    for (townbuilder::MapObjectSpec& o : shifted.Objects) {
        for (auto& p : o.Points) p.X += 40;
        o.LocalCentre.X += 40;
        o.Text.X += 40;
    }
    for (int step = 0; step < 3; ++step) {
        if (step < 2) {
            map->LoadMapStream(townbuilder::mapStreamBytes(step == 0 ? plan : shifted));
        } else { // the first map's objects again, after a clear
            map->LoadMapStream(townbuilder::mapStreamBytes(plan));
            // A copy of the list, since the next load replaces the map's objects.
            TZevMapList kept = map->Objects();
            map->LoadMapStream(townbuilder::mapStreamBytes(shifted));
            // Builds the hit index for the shifted map, so that ClearMap has one to drop. The
            // objects pushed back afterwards are equal in number but lie 40 units further left,
            // and a leftover index would answer for the wrong places.
            found(0, 0);
            map->ClearMap();
            for (TZEVMapObjectMem& o : kept) map->Objects().push_back(o);
            map->Header().ObjectCount = int32_t(kept.size());
        }
        std::vector<std::vector<int32_t>> indexed;
        for (const TMapPoint& c : clicks) indexed.push_back(found(c.X, c.Y));
        map->SetUseIndex(false);
        for (size_t k = 0; k < clicks.size(); ++k)
            ASSERT_EQ(found(clicks[k].X, clicks[k].Y), indexed[k]) << "step " << step << " click " << k;
        map->SetUseIndex(true);
        found(0, 0); // built, for the next load to drop
    }
}

// ---- Address and ID search ------------------------------------------------------------

TZEVMapObjectMem house(TCartorix& map, const QString& town, const QString& street, const QString& number,
                       const QString& street2 = {}, const QString& number2 = {}) {
    TZEVMapObjectMem o = square(0, 0, 10, 10);
    o.HasAddress = 1;
    o.Address = MakeShared<TAddressBlock>();
    // An empty town is stored as code -1 without looking up a name.
    o.Address->TownCode = int16_t(town.isEmpty() ? -1 : map.TownCode(town));
    o.Address->StreetCode = int16_t(map.StreetCode(street));
    // The house number is kept as CP1251 bytes, not as a QString.
    o.Address->House = plat::toCp1251(number);
    // The second address, for a building on a corner, is filled in only when a second street is
    // given.
    if (!street2.isEmpty()) {
        o.Address->StreetCode2 = int16_t(map.StreetCode(street2));
        o.Address->House2 = plat::toCp1251(number2);
    }
    return o;
}

TEST(QueriesAddress, TownStreetHouseAndCornerBuildings) {
    auto map = makeMap();
    add(*map, house(*map, QStringLiteral("Велмора"), QStringLiteral("Ленина"), QStringLiteral("12А"))); // 0
    add(*map, house(*map, QStringLiteral("Велмора"), QStringLiteral("Мира"), QStringLiteral("3"),
                    QStringLiteral("Ленина"), QStringLiteral("12а")));                                 // 1
    add(*map, house(*map, QStringLiteral("Озёрск"), QStringLiteral("Ленина"), QStringLiteral("12А"))); // 2
    add(*map, square(0, 0, 1, 1));                                                                     // 3
    add(*map, house(*map, QStringLiteral("Велмора"), QStringLiteral("Ленина"), QStringLiteral("12Б"))).Class =
        5;
    map->Objects()[1].Class = 5;
    // A house of no town (code -1) on a street that other towns have too.
    add(*map, house(*map, QString(), QStringLiteral("Ленина"), QStringLiteral("12А"))); // 5

    // An empty town means any town, and includes the house that has none; class -1 means any
    // class. Letter case and surrounding spaces do not count. The third case finds only 1: object
    // 0 has another class, 4 has another number, and 1 matches through its second address. A town
    // alone lists its houses, but a house number without a street finds nothing.
    struct Case {
        int cls;
        const char* town;
        const char* street;
        const char* house;
        std::vector<int32_t> found;
    } cases[] = {
        {-1, "", "ленина", "  12а ", {0, 1, 2, 5}},
        {-1, "велмора", " ЛЕНИНА", "12а", {0, 1}},
        {5, "Велмора", "Ленина", "12А", {1}},
        {-1, "Велмора", "", "", {0, 1, 4}},
        {5, "Велмора", "", "", {1, 4}},
        {-1, "Озёрск", "Мира", "3", {}},
        {-1, "Нигде", "Ленина", "12А", {}},
        {-1, "Нигде", "", "", {}},
        {-1, "", "Садовая", "1", {}},
        {-1, "", "", "12А", {}},
    };
    for (const Case& c : cases) {
        const int r = map->FindByAddress(c.cls, QString::fromUtf8(c.town), QString::fromUtf8(c.street),
                                         QString::fromUtf8(c.house));
        EXPECT_EQ(map->FoundList, c.found) << c.town << "/" << c.street << "/" << c.house;
        // The return value is the first index found, unlike a selection by point, which takes the
        // last.
        EXPECT_EQ(r, c.found.empty() ? -1 : c.found.front());
    }
}

TEST(QueriesId, BothDirectionsAndMissingIds) {
    auto map = makeMap();
    // 77 is used twice, at indices 1 and 4, so the direction of the search shows in the result.
    for (int id : {10, 77, 11, 12, 77})
        add(*map, square(0, 0, 1, 1)).ID = id;
    std::vector<bool> found;
    map->OnAfterFind = [&](QObject*, bool v) { found.push_back(v); };
    // The flag reverses the order in which FoundList is filled, and the last entry is returned:
    // going up gives {1, 4} and 4, going down gives {4, 1} and 1.
    EXPECT_EQ(map->LocateById(77, false), 4);
    EXPECT_EQ(map->FoundList, (std::vector<int32_t>{1, 4}));
    EXPECT_EQ(map->LocateById(77, true), 1);
    EXPECT_EQ(map->FoundList, (std::vector<int32_t>{4, 1}));
    EXPECT_EQ(map->LocateById(999, true), -1);
    EXPECT_TRUE(map->FoundList.empty());
    EXPECT_EQ(found, (std::vector<bool>{true, true, false}));
}

// ---- Region selection -------------------------------------------------------------------

TEST(QueriesRegion, BoxesWhollyInsideAndSelectionOperations) {
    auto map = makeMap();
    add(*map, square(10, 10, 20, 20));
    add(*map, square(90, 10, 120, 20));
    add(*map, square(40, 40, 50, 50));
    // The second square spans x 90 to 120 and crosses the region's right side at 100. Being partly
    // inside is not enough, so only 0 and 2 are reported.
    map->RegionPoints = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    std::vector<int32_t> seen;
    map->OnRegion = [&](QObject*, const std::vector<int32_t>& s) { seen = s; };
    map->DoRegion();
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 2}));
    map->SetUseIndex(true);
    map->DoRegion();
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 2}));
    map->DoAfterRegion(); // nothing without OnAfterRegion
    // Starts from the {0, 2} that DoRegion left. Toggling 0 removes it, toggling 1 appends it, and
    // adding 2 again changes nothing, which leaves {2, 1}.
    map->ToggleSelection(0);
    map->ToggleSelection(1);
    map->AddToSelection(2);
    EXPECT_EQ(map->RegionSelection, (std::vector<int32_t>{2, 1}));
}

// ---- Blink ------------------------------------------------------------------------------

TEST(QueriesBlink, SetDoesNotRedrawTicksToggleAndEmptyMapsDrop) {
    auto map = makeMap();
    map->show();
    add(*map, square(0, 0, 10, 10));
    add(*map, square(20, 0, 30, 10));
    map->SetTimerInterval(20);

    // An empty set: ticks change nothing.
    QTest::qWait(70);
    EXPECT_FALSE(map->BlinkPhase);

    // Redraw leaves the map not Dirty, so the flag would show it if setting the blink objects
    // asked for a new drawing.
    map->Redraw();
    ASSERT_FALSE(map->Dirty);
    map->SetBlinkObjects({1});
    EXPECT_FALSE(map->Dirty);
    EXPECT_TRUE(map->IsBlinking(1));
    EXPECT_FALSE(map->IsBlinking(0));
    // Three changes in a row show that the ticks toggle the phase both ways, and they end with it
    // true, which the checks below rely on. Each wait returns as soon as its condition holds; the
    // guard is only the upper limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return map->BlinkPhase; }, testsupport::kHangGuardMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !map->BlinkPhase; }, testsupport::kHangGuardMs));
    EXPECT_TRUE(QTest::qWaitFor([&] { return map->BlinkPhase; }, testsupport::kHangGuardMs));

    map->ClearBlinkObjects();
    EXPECT_TRUE(map->BlinkSet.empty());
    EXPECT_FALSE(map->IsBlinking(1));
    QTest::qWait(70);
    EXPECT_TRUE(map->BlinkPhase); // clearing keeps the phase

    // Without objects the first tick drops the set.
    map->SetBlinkObjects({0, 1});
    // The list is emptied directly, and it is the next tick that notices and drops the set. That
    // tick does not toggle the phase, so it is still true at the end.
    map->Objects().clear();
    EXPECT_TRUE(QTest::qWaitFor([&] { return map->BlinkSet.empty(); }, testsupport::kHangGuardMs));
    EXPECT_TRUE(map->BlinkPhase);
}

TEST(QueriesBlink, LargeSetsAndSetsEmptiedByClearMap) {
    auto map = makeMap();
    std::vector<int32_t> many;
    // 334 indices in descending order, from 999 down to 0, so IsBlinking has to work for a set
    // that was not handed over in ascending order.
    for (int i = 999; i >= 0; i -= 3)
        many.push_back(i);
    map->SetBlinkObjects(many);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(map->IsBlinking(i), (999 - i) % 3 == 0) << i;
    // A new set replaces the old one instead of adding to it, so an empty one ends the blinking.
    map->SetBlinkObjects({});
    EXPECT_FALSE(map->IsBlinking(999));
    map->SetBlinkObjects({5, 6});
    map->ClearMap();
    EXPECT_FALSE(map->IsBlinking(5));
}

} // namespace
