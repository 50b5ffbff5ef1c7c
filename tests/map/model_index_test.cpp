/*
 * Checks two ways of finding map objects by rectangle, then the map's street, town and class lists
 * and its extents. The cell index files an object's number in the cells its bounds cover and may
 * report it several times. The hit index works from a reach, usually the bounds grown by height or
 * line width, and has to answer exactly as a look at each object does. Expected answers come from
 * slower plain arithmetic written here, so those helpers spell out the rules. Both indexes hold
 * positions in the object list, so an edit has to keep order: out of the index, out of the list,
 * then renumber. Random values use fixed seeds, so a failure repeats.
 */
#include "map_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace {

// Bounds are written straight from the arguments, without CalcObjectBounds and without sorting.
// Tests can therefore hand in points, reversed corners, infinities or not-a-numbers and know
// exactly which corners the index sees.
TZEVMapObjectMem boxObject(float x0, float y0, float x1, float y1) {
    TZEVMapObjectMem o = pointObject(cPolygon, {{x0, y0}, {x1, y1}});
    o.Bounds = {TMapPoint{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    return o;
}

// Sizes are cut down to a whole hundred, so 1250 and 1299 both become 1200. The expected grid fits
// 128000 divided by the size and cut to a whole number: 128 columns at 1000, 106 at 1200, 1 at
// 128000. The offset is half of that, 53 of 106.
TEST(ModelIndex, CellSizeFromIndexSize) {
    auto map = makeMap();
    EXPECT_EQ(map->IndexSize(), 1000);
    EXPECT_EQ(map->Index().Columns(), 128);
    map->SetIndexSize(1250);
    EXPECT_EQ(map->IndexSize(), 1200);
    EXPECT_EQ(map->Index().CellWidth(), 1200);
    EXPECT_EQ(map->Index().Columns(), 106);
    EXPECT_EQ(map->Index().Rows(), 106);
    EXPECT_EQ(map->Index().ColumnOffset(), 53);
    EXPECT_EQ(map->Index().RowOffset(), 53);
    map->SetIndexSize(1299);
    EXPECT_EQ(map->Index().CellWidth(), 1200);
    // A refused size leaves both the setting and the built grid as they were. 99 has no whole
    // hundred in it, and 128100 is one step above the largest size accepted below.
    for (int bad : {99, 0, -500, 128100, 2000000000}) {
        map->SetIndexSize(bad);
        EXPECT_EQ(map->IndexSize(), 1200) << bad;
        EXPECT_EQ(map->Index().CellWidth(), 1200) << bad;
    }
    map->SetIndexSize(128000);
    EXPECT_EQ(map->Index().Columns(), 1);
}

// While the index is off, adding and querying do nothing, so an object added then is not
// remembered by the index.
TEST(ModelIndex, DisabledIndexTouchesNothing) {
    TZevMapList list{boxObject(0, 0, 10, 10)};
    TZevMapIndex index(&list);
    index.AddToIndex(0);
    index.QueryIndexRect(-100, -100, 100, 100);
    EXPECT_TRUE(index.QueryResult.empty());
    // Enabling files the whole list, which is why object 0 turns up although AddToIndex had no
    // effect before.
    index.SetEnabled(true);
    index.QueryIndexRect(-100, -100, 100, 100);
    EXPECT_EQ(index.QueryResult, (std::vector<int32_t>{0}));
    // Switching off also empties the cells. Cell (64, 64) is the centre of the 128 by 128 grid,
    // where coordinate 0 falls and where object 0 was filed.
    index.SetEnabled(false);
    EXPECT_TRUE(index.Cell(64, 64).empty());
}

TEST(ModelIndex, BorderCellsAndQueries) {
    // With cells of 1000 and an offset of 64, 70000 gives column 70 + 64 = 134, clamped to 127,
    // and -70000 gives row -6, clamped to 0. Object 1 runs from 1.9, rounded to 2, up to 4.1,
    // rounded to 4, hence columns 66 to 68.
    TZevMapList list{boxObject(70000, -70000, 70001, -69999), boxObject(1900, 0, 4100, 0),
                     boxObject(0, 0, 0, 0)};
    TZevMapIndex index(&list);
    index.SetEnabled(true);
    EXPECT_EQ(index.Cell(127, 0), (std::vector<int32_t>{0}));
    // Columns 66..68 hold object 1.
    for (int c = 66; c <= 68; ++c)
        EXPECT_EQ(index.Cell(c, 64), (std::vector<int32_t>{1})) << c;

    index.QueryIndexRect(1000, 0, 5000, 0); // columns 64..70, rows 63..65
    // Object 1 comes once for each of its three cells, so callers have to expect repeats. Object 2
    // sits in column 64 and is found only because the columns 65 to 69 of the corners are widened
    // by one on each side.
    EXPECT_EQ(index.QueryResult, (std::vector<int32_t>{1, 1, 1, 2}));
    // Corners are widened before they are put in order: reversed ones cover less.
    index.QueryIndexRect(5000, 0, 1000, 0);
    // Here 5000 gives column 69 less one and 1000 gives 65 plus one, so after ordering only 66 to
    // 68 are read and object 2 in column 64 is missed.
    EXPECT_EQ(index.QueryResult, (std::vector<int32_t>{1, 1, 1}));

    // Removal works from a cell rectangle and a number, not from the object. The rectangle has to
    // be taken while the bounds are still those the object was filed with, or entries stay behind
    // in the old cells.
    TCellRect rect;
    ASSERT_TRUE(index.ObjectCells(1, rect));
    EXPECT_EQ(rect.C0, 66);
    EXPECT_EQ(rect.C1, 68);
    index.RemoveFromIndex(rect, 1);
    index.QueryIndexRect(1000, 0, 5000, 0);
    EXPECT_EQ(index.QueryResult, (std::vector<int32_t>{2}));

    index.AddToCell(64, 64, 2); // already there
    EXPECT_EQ(index.Cell(64, 64), (std::vector<int32_t>{2}));
    // No object has the number 9: AddToCell files what it is given without looking at the list.
    // Column 500 becomes 127 and row -3 becomes 0, the cell that already holds object 0.
    index.AddToCell(500, -3, 9); // clamped into the grid
    EXPECT_EQ(index.Cell(127, 0), (std::vector<int32_t>{0, 9}));
}

// A coordinate's cell is the quotient by the cell size rounded to nearest, ties to
// even, from the grid's centre, clamped to the grid: at and next to every half cell,
// for cell sizes whose inverse is not exact, and at values far out or not numbers.
TEST(ModelIndex, CellOfACoordinateRoundsTheQuotientToNearestEven) {
    TZevMapList list;
    TZevMapIndex index(&list);
    // Both directions get the same cell size, so the grid is square and one expected() can serve
    // for columns and rows alike.
    for (const int size : {1000, 1200, 700, 300, 100}) {
        SCOPED_TRACE(size);
        index.SetCellSize(size, size);
        // Worked out in double by a true division. At size 1000, 500 gives 0.5, which rounds to 0
        // and column 64, while 1500 gives 1.5, which rounds to 2 and column 66. A not-a-number
        // counts as 0 and lands in the centre cell.
        const auto expected = [&](float v) {
            const double q = double(v) / size;
            const double r = std::isnan(q) ? 0 : std::nearbyint(std::clamp(q, -1e12, 1e12));
            // The clamp comes before the conversion to int, since converting a double that int
            // cannot hold is undefined. At size 1000, 80000 gives 80 + 64 = 144 and ends in column
            // 127.
            return int(std::clamp<double>(r + index.ColumnOffset(), 0, index.Columns() - 1));
        };
        std::vector<float> values = {0.0f,
                                     -0.0f,
                                     1e30f,
                                     -1e30f,
                                     std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(),
                                     std::numeric_limits<float>::quiet_NaN()};
        // At size 1000 the half cells from -69500 to 70500 run past both edges of the grid, so
        // rounding and clamping are tried together there.
        for (int k = -70; k <= 70; ++k) {
            float v = float((k + 0.5) * size);
            values.push_back(v);
            // The four steps cover the floats from one below the half cell to four above it. A
            // product with a rounded inverse could fall on the wrong side of the tie at just these
            // values.
            for (int step = 0; step < 4; ++step) {
                values.push_back(std::nextafter(v, 1e9f));
                values.push_back(std::nextafter(v, -1e9f));
                v = std::nextafter(v, 1e9f);
            }
        }
        std::mt19937 rng(size);
        // The range goes beyond the 64000 or so that the grid reaches from its centre, so some of
        // the random values are clamped.
        std::uniform_real_distribution<float> at(-80000, 80000);
        for (int i = 0; i < 20000; ++i)
            values.push_back(at(rng));
        for (const float v : values) {
            // All four coordinates are the same value, so the first column and the first row must
            // agree with expected() for it, not-a-numbers included.
            const TCellRect rect = index.CellRectAlways(boxObject(v, v, v, v));
            ASSERT_EQ(rect.C0, expected(v)) << v;
            ASSERT_EQ(rect.R0, expected(v)) << v;
        }
        // The four coordinates of a box each on its own: one next to a half or far out
        // beside others that are not.
        const size_t n = values.size();
        for (size_t i = 0; i < n; ++i) {
            // The different strides pair each value with three from elsewhere in the list, so
            // ordinary coordinates stand beside ties and far ones in a single box.
            const std::array<float, 4> v{values[i], values[(i * 7 + 1) % n], values[(i * 13 + 2) % n],
                                         values[(i * 17 + 3) % n]};
            // std::min and std::max give an answer that depends on argument order when one side is
            // not a number, so there would be no clear expectation. Such corners have a test of
            // their own below.
            if (std::any_of(v.begin(), v.end(), [](float f) { return std::isnan(f); })) continue;
            // The corners are sorted first because C0 and R0 are expected from the smaller
            // coordinate and C1 and R1 from the larger one.
            const float x0 = std::min(v[0], v[2]), x1 = std::max(v[0], v[2]);
            const float y0 = std::min(v[1], v[3]), y1 = std::max(v[1], v[3]);
            const TCellRect rect = index.CellRectAlways(boxObject(x0, y0, x1, y1));
            ASSERT_EQ(rect.C0, expected(x0)) << x0;
            ASSERT_EQ(rect.R0, expected(y0)) << y0;
            ASSERT_EQ(rect.C1, expected(x1)) << x1;
            ASSERT_EQ(rect.R1, expected(y1)) << y1;
        }
    }
}

// An object's cells are those of its Bounds' box as QuadExtents finds it, for quads
// of any shape: turned (texts), inside out (a negative width), a corner far out or
// not a number (the first corner's stays, a later one is passed over).
TEST(ModelIndex, CellsOfAQuadAreThoseOfItsBox) {
    TZevMapList list;
    TZevMapIndex index(&list);
    index.SetCellSize(700, 700);
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> at(-90000, 90000);
    // The first quad is turned and has the box -5 to 3000 by -40 to 2000. The second runs
    // backwards from its first corner. The other three put values that are not finite in the first
    // corner or in later ones.
    std::vector<std::array<TMapPoint, 4>> quads = {
        {TMapPoint{10, 10}, {-5, 2000}, {3000, -40}, {8, 9}},
        {TMapPoint{500, 500}, {400, 500}, {400, 400}, {500, 400}},
        {TMapPoint{nan, 5}, {1000, 1000}, {-1000, -1000}, {0, 0}},
        {TMapPoint{5, 5}, {nan, nan}, {2000, -2000}, {-inf, 3}},
        {TMapPoint{0, 0}, {0, 0}, {inf, 0}, {0, nan}},
    };
    for (int i = 0; i < 2000; ++i) {
        std::array<TMapPoint, 4> q;
        for (TMapPoint& p : q)
            p = {at(rng), at(rng)};
        // The quotient modulo 4 moves the bad value on through the corners: i = 7 spoils corner 1
        // and i = 14 corner 2. Where i divides by 77, both kinds of bad value are in one quad.
        if (i % 7 == 0) q[size_t(i / 7 % 4)].Y = nan;
        if (i % 11 == 0) q[size_t(i / 11 % 4)].X = -inf;
        quads.push_back(q);
    }
    for (const auto& q : quads) {
        TZEVMapObjectMem o = boxObject(0, 0, 0, 0);
        o.Bounds = q;
        const TMapExtents box = QuadExtents(q);
        // The wanted cells come from the same method, fed with a straight box made of the extents.
        // This test is therefore only about getting from four corners to a box; the rounding is
        // settled by the test before it.
        const TCellRect want = index.CellRectAlways(boxObject(box.MinX, box.MinY, box.MaxX, box.MaxY));
        const TCellRect got = index.CellRectAlways(o);
        ASSERT_EQ(got.C0, want.C0) << q[0].X << " " << q[1].X << " " << q[2].X << " " << q[3].X;
        ASSERT_EQ(got.R0, want.R0) << q[0].Y << " " << q[1].Y << " " << q[2].Y << " " << q[3].Y;
        ASSERT_EQ(got.C1, want.C1) << q[0].X << " " << q[1].X << " " << q[2].X << " " << q[3].X;
        ASSERT_EQ(got.R1, want.R1) << q[0].Y << " " << q[1].Y << " " << q[2].Y << " " << q[3].Y;
    }
}

TEST(ModelIndex, RenumberingAfterDeleteAndInsert) {
    TZevMapList list{boxObject(0, 0, 1, 1), boxObject(0, 0, 1, 1), boxObject(0, 0, 1, 1)};
    TZevMapIndex index(&list);
    index.SetEnabled(true);
    // The number has to leave its cell before the renumbering. With 1 still among {0, 1, 2},
    // moving the later numbers down would leave two equal entries; taken out first, {0, 2} becomes
    // {0, 1}.
    index.RemoveFromCell(64, 64, 1);
    index.DecrementFrom(1);
    EXPECT_EQ(index.Cell(64, 64), (std::vector<int32_t>{0, 1}));
    // Counting up from 0 includes 0 itself, which frees that number for an object inserted at the
    // front.
    index.IncrementFrom(0);
    EXPECT_EQ(index.Cell(64, 64), (std::vector<int32_t>{1, 2}));
}

TEST(ModelIndex, UseIndexEnablesAndRebuilds) {
    auto map = makeMap();
    // The object goes straight into the list while the index is off, so only a rebuild inside
    // SetUseIndex can make it known to the index.
    map->Objects().push_back(boxObject(0, 0, 1, 1));
    EXPECT_FALSE(map->UseIndex());
    map->SetUseIndex(true);
    map->Index().QueryIndexRect(0, 0, 0, 0);
    EXPECT_EQ(map->Index().QueryResult, (std::vector<int32_t>{0}));
}

// What the hit index must answer: every object whose reach meets the rectangle, by a
// look at each object.
std::vector<int32_t> scanReach(const TZevMapList& list, double x0, double y0, double x1, double y1) {
    std::vector<int32_t> out;
    // A rectangle with a bound that is not a number answers with every object.
    const bool all = std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1);
    // Corners given the other way round mean the same area here, unlike in the cell index, where
    // reversed corners cover less.
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    for (size_t i = 0; i < list.size(); ++i) {
        TReachGrid::Entry e;
        // An object without a usable reach cannot be ruled out by position, so it belongs to every
        // answer. The loop gives ascending numbers, each once, and Query is compared with this
        // list as it stands.
        if (all || !TReachGrid::ReachOf(list[i], e) || TReachGrid::Meets(e, x0, y0, x1, y1))
            out.push_back(int32_t(i));
    }
    return out;
}

// Rectangles on, at the edges of and beside every object, some random ones, and the
// odd ones: given the other way round, over everything, none at all.
void expectScanAnswers(const TReachGrid& grid, const TZevMapList& list, const char* when) {
    SCOPED_TRACE(when);
    ASSERT_TRUE(grid.Built());
    // The count includes objects that have no reach, so they must be kept by the grid too and not
    // dropped when it is built or edited.
    EXPECT_EQ(grid.Count(), list.size());
    std::vector<std::array<double, 4>> rects;
    for (const TZEVMapObjectMem& o : list) {
        TReachGrid::Entry e;
        if (!TReachGrid::ReachOf(o, e)) continue;
        // The sum is taken in double so that two large floats neither overflow nor lose the
        // middle.
        const double cx = (double(e.X0) + e.X1) / 2, cy = (double(e.Y0) + e.Y1) / 2;
        rects.push_back({cx - 1, cy - 1, cx + 1, cy + 1});
        // This rectangle starts exactly at the far corner of the reach and shares one point with
        // it. The next one ends a single double step before the near side, so together they pin
        // down where touching stops.
        rects.push_back({e.X1, e.Y1, e.X1 + 0.5, e.Y1 + 0.5});
        rects.push_back({e.X0 - 2, e.Y0 - 2, std::nextafter(double(e.X0), -1e9), e.Y0});
    }
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> coord(-70000, 70000), size(0, 3000);
    for (int k = 0; k < 200; ++k) {
        const double x = coord(rng), y = coord(rng);
        rects.push_back({x, y, x + size(rng), y + size(rng)});
    }
    const double nan = std::nan("");
    rects.push_back({40, 40, -40, -40});
    rects.push_back({-1e9, -1e9, 1e9, 1e9});
    rects.push_back({nan, 0, 10, 10});
    std::vector<int32_t> found;
    for (const auto& [x0, y0, x1, y1] : rects) {
        // The same vector is handed to each query, so Query has to replace what the last one left
        // in it.
        grid.Query(list, x0, y0, x1, y1, found);
        ASSERT_EQ(found, scanReach(list, x0, y0, x1, y1))
            << "in " << x0 << "," << y0 << " " << x1 << "," << y1;
    }
}

// The hit index against a look at each object, for layouts at its edges and for
// every kind of edit after it was built: an object added into an empty cell and into
// a full one, beyond the map, larger than the map, removed from where it was built and
// from where it was added, moved, changed before it was removed, and everything
// renumbered by a deletion and an insertion at the front.
TEST(HitIndex, AnswersAsALookAtEachObjectForEveryLayoutAndAfterEdits) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    // Height is the simplest way to make a small object reach far, since it is added on every side
    // of the bounds.
    auto tall = [](TZEVMapObjectMem o, float h) {
        o.Height = h;
        return o;
    };
    struct Case {
        const char* name;
        std::function<TZevMapList()> make;
    };
    const Case cases[] = {
        {"no objects", [] { return TZevMapList(); }},
        {"one object", [] { return TZevMapList{boxObject(5, 5, 9, 8)}; }},
        {"every object at one point",
         [] {
             TZevMapList l;
             for (int k = 0; k < 40; ++k)
                 l.push_back(boxObject(7, 7, 7, 7));
             return l;
         }},
        {"two clusters with empty cells between",
         [] {
             TZevMapList l;
             // Even numbers go to the cluster near 50000 and odd ones to that near -50000, so
             // neighbours in the list lie far apart and each cluster's answer has gaps in its
             // numbers.
             for (int k = 0; k < 300; ++k) {
                 const float x = float(k % 20) * 30, y = float(k / 20) * 30;
                 l.push_back(k % 2 ? boxObject(x - 50000, y - 50000, x - 49990, y - 49990)
                                   : boxObject(x + 50000, y + 50000, x + 50012, y + 50008));
             }
             return l;
         }},
        {"objects across many cells",
         [&] {
             TZevMapList l;
             for (int k = 0; k < 400; ++k) {
                 const float x = float(k % 20) * 100, y = float(k / 20) * 100;
                 l.push_back(boxObject(x, y, x + 20, y + 20));
             }
             // The line spans the whole block of small boxes. Its bounds are flat, so it is
             // reached first by widening that side and then by adding 20, half its width of 40,
             // all round.
             TZEVMapObjectMem line = pointObject(cLine, {{-10, 950}, {2010, 950}}, 40);
             line.Bounds = {TMapPoint{-10, 950}, {2010, 950}, {2010, 950}, {-10, 950}};
             // The large objects go in among the small ones rather than at the end, so an answer
             // that joins large and small finds has to be brought into ascending order. The box
             // with height 900 reaches from 90 to 1910.
             l.insert(l.begin() + 100, line);
             l.insert(l.begin() + 7, tall(boxObject(990, 990, 1010, 1010), 900));
             l.push_back(boxObject(-5, -5, 2100, 2100));
             return l;
         }},
        {"coordinates that are not finite",
         [&] {
             TZevMapList l;
             for (int k = 0; k < 100; ++k)
                 l.push_back(boxObject(float(k) * 10, 0, float(k) * 10 + 5, 5));
             // Neither this box nor the all not-a-number one has a finite reach, so both are in
             // every answer. The last object differs: an infinite height adds nothing, and its
             // ordinary bounds still count.
             l.insert(l.begin() + 3, boxObject(inf, 0, 5, 5));
             l.insert(l.begin() + 50, boxObject(nan, nan, nan, nan));
             l.push_back(tall(boxObject(0, 0, 1, 1), inf));
             return l;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TZevMapList list = c.make();
        TReachGrid grid;
        grid.Build(list);
        expectScanAnswers(grid, list, "as built");

        auto append = [&](TZEVMapObjectMem o) {
            list.push_back(std::move(o));
            // The last argument is false only here, where the number is new and the highest in the
            // list. The other calls of Add in this test pass true.
            grid.Add(list.back(), int32_t(list.size()) - 1, false);
        };
        auto remove = [&](size_t i) {
            // Remove gets the record and its number while both still belong together. Only then is
            // the list closed up and each later number lowered by one: after removing 2 of five
            // objects, 3 and 4 become 2 and 3.
            EXPECT_TRUE(grid.Remove(list[i], int32_t(i)));
            list.erase(list.begin() + std::ptrdiff_t(i));
            grid.Renumber(int32_t(i), -1);
        };
        append(boxObject(-30000, 30000, -29990, 30010)); // a cell that was empty
        append(boxObject(3, 3, 12, 12));
        append(boxObject(9e5f, 9e5f, 9e5f + 4, 9e5f + 4)); // beyond the built map
        append(boxObject(-4e5f, -4e5f, 4e5f, 4e5f));       // larger than its largest cells
        // This one has no reach and stays last in the list until the end of the test. For the
        // layout without objects the five additions are all there is, enough to keep the positions
        // picked below valid.
        append(boxObject(nan, 1, 2, 3));
        expectScanAnswers(grid, list, "added");

        grid.Add(list[list.size() / 2], int32_t(list.size() / 2), true); // filed already
        // Adding twice must not file twice: the count check in expectScanAnswers would see one too
        // many. The last object covers the case without a reach.
        grid.Add(list.back(), int32_t(list.size()) - 1, true);
        expectScanAnswers(grid, list, "added again");

        remove(list.size() / 2); // a built one in the middle
        remove(list.size() - 4); // an added one
        expectScanAnswers(grid, list, "removed");

        // Moved as the editor moves: removed as it was, added as it is.
        const size_t moved = list.size() / 3;
        EXPECT_TRUE(grid.Remove(list[moved], int32_t(moved)));
        // The new place is written only after the removal, so that Remove still sees the bounds
        // the object was filed with.
        list[moved] = boxObject(-20000, -100, -19000, 50);
        grid.Add(list[moved], int32_t(moved), true);
        // Changed before its removal: found all the same.
        const size_t changed = list.size() / 4;
        list[changed] = tall(boxObject(60000, 1, 60002, 3), 5);
        // The record no longer tells where it was filed, and Remove must still find the number and
        // return true.
        remove(changed);
        expectScanAnswers(grid, list, "moved and changed");

        // Inserted at the front: everything moves up.
        grid.Renumber(0, 1);
        list.insert(list.begin(), boxObject(100, -300, 140, -290));
        // Number 0 is free by now because the others were moved up first. Adding before that would
        // give two objects the same number.
        grid.Add(list.front(), 0, true);
        // The last object is the one added with a not-a-number corner, so this also removes an
        // entry that has no reach.
        remove(list.size() - 1);
        expectScanAnswers(grid, list, "inserted at the front");

        grid.Clear();
        EXPECT_FALSE(grid.Built());
        // The vector starts with an entry to show that a query on a cleared grid empties it
        // instead of leaving it alone.
        std::vector<int32_t> found{1};
        grid.Query(list, -1e9, -1e9, 1e9, 1e9, found);
        EXPECT_TRUE(found.empty());
    }
}

// The float next to v's on the side away from v's, the plain way.
float floatPast(double v, bool down) {
    // The conversion goes to the nearest float, which may lie on either side of v. For 0.1 the
    // float is slightly larger, so rounding down steps back once to about 0.09999999 and rounding
    // up keeps it.
    const float f = float(v);
    const float inf = std::numeric_limits<float>::infinity();
    if (down) return double(f) > v ? std::nextafter(f, -inf) : f;
    return double(f) < v ? std::nextafter(f, inf) : f;
}

// The reach as a hit test sees the object, rounded outwards the plain way.
bool plainReach(const TZEVMapObjectMem& o, TReachGrid::Entry& e) {
    double x0, y0, x1, y1;
    // A note is hit at its anchor, so its reach is a single point without growth. If the anchor
    // cannot be read, there is no reach.
    if (o.Kind == cZametka) {
        TMapPoint a;
        if (!PayloadAnchor(o, a)) return false;
        x0 = x1 = a.X;
        y0 = y1 = a.Y;
    } else {
        const TMapExtents b = QuadExtents(o.Bounds);
        x0 = b.MinX, y0 = b.MinY, x1 = b.MaxX, y1 = b.MaxY;
        // A side without length is widened by 1 each way before the growth is added, so a point at
        // 4 covers 3 to 5 even with no height.
        if (x0 == x1) x0 -= 1, x1 += 1;
        if (y0 == y1) y0 -= 1, y1 += 1;
        double grow = 0;
        // Texts do not grow. For the other kinds only a finite positive height counts, and lines
        // and curves add half their width: height 7.25 and width 12 give 13.25. The comparison
        // also drops negative and not-a-number widths.
        if (o.Kind != cText) {
            if (std::isfinite(o.Height) && o.Height > 0) grow = o.Height;
            if ((o.Kind == cLine || o.Kind == cBezier) && o.Width > 0) grow += double(o.Width) / 2;
        }
        x0 -= grow, y0 -= grow, x1 += grow, y1 += grow;
    }
    // An infinite width is not filtered above, so it makes the reach infinite and is turned away
    // here. The check is on the doubles: a value beyond the float range still passes and may round
    // to infinity.
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return false;
    e = {floatPast(x0, true), floatPast(y0, true), floatPast(x1, false), floatPast(y1, false), 0};
    return true;
}

// Comparing bits tells -0.0 from 0.0, which compare equal as floats, and lets equal not-a-numbers
// match.
uint32_t bitsOf(float f) {
    return std::bit_cast<uint32_t>(f);
}

// Rounding outwards by bit steps lands on the float std::nextafter finds, bit for bit:
// at zero of either sign, among subnormals, at the ends of the float range (where it
// rounds to infinity and back), next to floats and at random doubles of every size.
TEST(HitIndex, ReachRoundsOutwardsToTheNextFloat) {
    const double fmax = std::numeric_limits<float>::max(), tiny = std::numeric_limits<float>::denorm_min();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> values{0.0,  -0.0, 1e-300, -1e-300, 1.0,    -1.0, 0.1,
                               -0.1, 1e30, -1e30,  1e300,   -1e300, inf,  -inf};
    // A third of the smallest subnormal converts to 0, yet rounding up must give the subnormal.
    // fmax * (1 + 1e-9) converts to fmax but must go up to infinity, and fmax * 1.1 converts to
    // infinity but must come down to fmax.
    for (double v : {tiny, tiny / 3, tiny * 1.5, fmax, fmax * (1 + 1e-9), fmax * 1.1}) {
        values.push_back(v);
        values.push_back(-v);
    }
    std::mt19937_64 rng(59);
    for (int k = 0; k < 200000; ++k) {
        // Random bits rather than random numbers spread the doubles over all exponents, including
        // those far outside the float range.
        const double v = std::bit_cast<double>(rng());
        if (std::isnan(v)) continue;
        values.push_back(v);
        // A double next to a float, either side, where the rounding decides.
        const float f = float(v);
        if (std::isfinite(f)) {
            values.push_back(std::nextafter(double(f), 1e300));
            values.push_back(std::nextafter(double(f), -1e300));
        }
    }
    for (double v : values) {
        ASSERT_EQ(bitsOf(gridreach::FloatDown(v)), bitsOf(floatPast(v, true))) << v;
        ASSERT_EQ(bitsOf(gridreach::FloatUp(v)), bitsOf(floatPast(v, false))) << v;
    }

    // The reach of each kind the way a hit test sees it: grown by height and line width,
    // flat sides widened, corners of a quad, near the float range's end, not finite.
    const float finf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    TZevMapList objects;
    auto add = [&](uint8_t kind, TObjectBounds::TQuad quad, float height, float width) {
        TZEVMapObjectMem o = pointObject(kind, {quad[0], quad[2]}, width);
        // The quad replaces the bounds whole, so shapes that the two payload points could not give
        // are possible.
        o.Bounds = quad;
        o.Height = height;
        objects.push_back(std::move(o));
    };
    for (uint8_t kind : {cPolygon, cLine, cBezier, cText, cPixel, cEllipse})
        for (float height : {0.0f, 7.25f, -3.0f, finf, nan})
            for (float width : {0.0f, 0.3f, 12.0f, -1.0f, nan, finf}) {
                // Six kinds, five heights and six widths with seven quads each make 1260 objects,
                // so each growth rule meets each shape.
                add(kind, {TMapPoint{1.1f, -0.0f}, {5.3f, -0.0f}, {5.3f, 9.7f}, {1.1f, 9.7f}}, height, width);
                add(kind, {TMapPoint{-0.0f, 4}, {-0.0f, 4}, {-0.0f, 4}, {-0.0f, 4}}, height, width);
                add(kind,
                    {TMapPoint{3e38f, -3e38f}, {3.4e38f, -3e38f}, {3.4e38f, -3.4e38f}, {3e38f, -3.4e38f}},
                    height, width);
                add(kind, {TMapPoint{10, 0}, {20, 10}, {10, 20}, {0, 10.5f}}, height, width);
                // A not-a-number in the first corner stays in the extents and leaves no reach. In
                // the next quad it is in a later corner, is passed over, and the box is 1 to 2 by
                // 1 to 3.
                add(kind, {TMapPoint{nan, 1}, {2, 1}, {2, 3}, {nan, 3}}, height, width);
                add(kind, {TMapPoint{1, 1}, {nan, 1}, {2, 3}, {1, 3}}, height, width);
                add(kind, {TMapPoint{-finf, 1}, {2, 1}, {2, 3}, {-finf, 3}}, height, width);
            }
    TZEVMapObjectMem note;
    note.Kind = cZametka;
    note.Payload = MakeShared<TPayload>();
    // The anchor is a negative zero and a subnormal, two values that a detour through arithmetic
    // could change without any ordinary comparison noticing.
    const std::vector<uint8_t> bytes =
        EncodeZametka({-0.0f, 1e-40f, QStringLiteral("L"), QStringLiteral("P"), QStringLiteral("T")});
    note.Payload->Bytes.assign(bytes.begin(), bytes.end());
    note.Count = int32_t(bytes.size());
    objects.push_back(note);
    objects.emplace_back().Kind = cZametka; // no payload: hit anywhere
    for (size_t i = 0; i < objects.size(); ++i) {
        TReachGrid::Entry got{}, want{};
        const bool has = TReachGrid::ReachOf(objects[i], got);
        ASSERT_EQ(has, plainReach(objects[i], want)) << i;
        // Without a reach the entry's contents mean nothing, so only the return values are
        // compared.
        if (!has) continue;
        EXPECT_EQ(bitsOf(got.X0), bitsOf(want.X0)) << i;
        EXPECT_EQ(bitsOf(got.Y0), bitsOf(want.Y0)) << i;
        EXPECT_EQ(bitsOf(got.X1), bitsOf(want.X1)) << i;
        EXPECT_EQ(bitsOf(got.Y1), bitsOf(want.Y1)) << i;
    }
}

TEST(ModelDictionaries, StreetCodes) {
    auto map = makeMap();
    // The header holds the next code to give out. The first new name gets 5 and moves it to 6;
    // finding a known name again leaves it alone.
    map->Header().NextStreetCode = 5;
    EXPECT_EQ(map->StreetCode(QStringLiteral(" Ленина ")), 5);
    EXPECT_EQ(map->StreetCode(QStringLiteral("ЛЕНИНА")), 5);
    EXPECT_EQ(map->StreetCode(QStringLiteral("ленина")), 5);
    EXPECT_EQ(map->Header().NextStreetCode, 6);
    EXPECT_EQ(map->StreetCode(QStringLiteral("ёлочная")), 6);
    EXPECT_EQ(map->FindStreetCode(QStringLiteral("Ёлочная ")), 6);
    // A name of blanks is empty after trimming and uses up no code. FindStreetCode does not add
    // names either, so the counter is still 7 afterwards.
    EXPECT_EQ(map->StreetCode(QStringLiteral("   ")), -1);
    EXPECT_EQ(map->FindStreetCode(QStringLiteral("Мира")), -1);
    EXPECT_EQ(map->Header().NextStreetCode, 7);
    EXPECT_EQ(map->StreetNameOf(5), QStringLiteral("ЛЕНИНА"));
    EXPECT_EQ(map->StreetNameOf(-1), QString());
    EXPECT_EQ(map->StreetNameOf(1234), QString());
    EXPECT_EQ(map->Header().StreetCount, 0);

    TNamedCodes streets;
    map->GetStreets(streets);
    ASSERT_EQ(streets.size(), 2u);
    EXPECT_EQ(streets[0], (std::pair<QString, int>{QStringLiteral("ЁЛОЧНАЯ"), 6}));
    EXPECT_EQ(streets[1].first, QStringLiteral("ЛЕНИНА"));
    map->StreetCode(QStringLiteral("Ежовая"));
    map->StreetCode(QStringLiteral("Жукова"));
    map->GetStreets(streets);
    ASSERT_EQ(streets.size(), 4u);
    // The order is that of the alphabet, Е, Ё, Ж. By plain character values Ё would come before Е,
    // which the first two names alone could not show.
    EXPECT_EQ(streets[0].first, QStringLiteral("ЕЖОВАЯ"));
    EXPECT_EQ(streets[1].first, QStringLiteral("ЁЛОЧНАЯ"));
    EXPECT_EQ(streets[2].first, QStringLiteral("ЖУКОВА"));

    // Towns count apart from streets: the first town gets 0 although street codes have already
    // moved on.
    EXPECT_EQ(map->TownCode(QStringLiteral("Посёлок")), 0);
    EXPECT_EQ(map->TownNameOf(0), QStringLiteral("ПОСЁЛОК"));
    EXPECT_EQ(map->FindTownCode(QStringLiteral("посёлок")), 0);
}

TEST(ModelDictionaries, CodesDoNotWrapPast32767) {
    auto map = makeMap();
    map->Header().NextStreetCode = 32767;
    // 32767 is the last code given out. The counter then stands at 32768, and the next name is
    // refused with -1 and not stored, so it cannot be found later.
    EXPECT_EQ(map->StreetCode(QStringLiteral("Last")), 32767);
    EXPECT_EQ(map->StreetCode(QStringLiteral("Overflow")), -1);
    EXPECT_EQ(map->FindStreetCode(QStringLiteral("Overflow")), -1);
    EXPECT_EQ(map->Header().NextStreetCode, 32768);
    map->Header().NextTownCode = -3;
    EXPECT_EQ(map->TownCode(QStringLiteral("X")), -1);
}

TEST(ModelDictionaries, AddressStrings) {
    auto map = makeMap();
    // The order of these calls fixes the codes the address block below refers to: Мира 0, Ленина
    // 1, and 0 for the town.
    map->StreetCode(QStringLiteral("Мира"));
    map->StreetCode(QStringLiteral("Ленина"));
    map->TownCode(QStringLiteral("Город"));
    TZEVMapObjectMem o;
    o.HasAddress = 1;
    o.Address = MakeShared<TAddressBlock>(TAddressBlock{0, 1, "12а", 0, "3"});
    // House numbers are held one byte a character. The UTF-8 literal above would give two bytes
    // for the Cyrillic letter, so it is replaced by 0xE0, which is that letter in Windows-1251.
    o.Address->House = QByteArray("12\xE0");
    TAdres a;
    map->AddressStringsOf(o, a);
    EXPECT_EQ(a.Town, QStringLiteral("ГОРОД"));
    EXPECT_EQ(a.Street, QStringLiteral("ЛЕНИНА"));
    EXPECT_EQ(a.House, QStringLiteral("12а"));
    EXPECT_EQ(a.Street1, QStringLiteral("МИРА"));
    EXPECT_EQ(a.House1, QStringLiteral("3"));
    // The block itself stays attached. The flag alone decides, and strings left from the previous
    // call have to be cleared.
    o.HasAddress = 0;
    map->AddressStringsOf(o, a);
    EXPECT_TRUE(a.Town.isEmpty() && a.Street.isEmpty() && a.House.isEmpty());
}

TEST(ModelDictionaries, ClassCatalogue) {
    // The entry put in beforehand must be gone afterwards: filling replaces the list and does not
    // add to it.
    TObjectClassList list{{QStringLiteral("x"), 1}};
    FillObjectClasses(list);
    ASSERT_EQ(list.size(), 39u);
    EXPECT_EQ(list[0], (std::pair<QString, int>{QStringLiteral("Не определен"), 0}));
    EXPECT_EQ(list[21].second, 21);
    // The codes jump from 21 to 100 here, so from this position on a class's place in the list is
    // not its code.
    EXPECT_EQ(list[22], (std::pair<QString, int>{QStringLiteral("ТВ, видео, аудио"), 100}));
    EXPECT_EQ(list[28].first, QStringLiteral("Продукты"));
    // Two entries carry the same name, so a class cannot be looked up by name alone.
    EXPECT_EQ(list[30].first, QStringLiteral("Продукты"));
    EXPECT_EQ(list.back(), (std::pair<QString, int>{QStringLiteral("Культура и спорт"), 116}));
}

TEST(ModelExtents, FromCornersZeroAndTwo) {
    auto map = makeMap();
    map->CalcMapExtents();
    EXPECT_EQ(map->MapExtents.MinX, 0);
    EXPECT_EQ(map->MapExtents.MaxY, 0);
    TZEVMapObjectMem text;
    text.Kind = cText;
    // The angle is in tenths of a degree. A text turned by 45 degrees rises on the screen, which
    // puts corner 2 above corner 0 and so tells extents taken from two corners apart from a box
    // round all four.
    map->SetTextOf(text, {10, 10, 450, 0, 20, QStringLiteral("abc")});
    map->CalcObjectBounds(text);
    map->Objects().push_back(text);
    map->CalcMapExtents();
    // Minima come from corner 0 and maxima from corner 2 (or corner 0 when larger).
    ASSERT_LT(text.Bounds[2].Y, text.Bounds[0].Y);
    EXPECT_EQ(map->MapExtents.MinX, text.Bounds[0].X);
    EXPECT_EQ(map->MapExtents.MinY, text.Bounds[0].Y);
    EXPECT_EQ(map->MapExtents.MaxX, std::max(text.Bounds[0].X, text.Bounds[2].X));
    EXPECT_EQ(map->MapExtents.MaxY, text.Bounds[0].Y);
}

} // namespace
