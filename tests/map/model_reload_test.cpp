#include "map_test_util.h"

#include "townbuilder/map_stream.h"

#include <gtest/gtest.h>

#include <random>

using namespace townbuilder;

namespace {

MapStreamPlan scatteredLines(int count, unsigned seed) {
    MapStreamPlan plan = allKindsMap(14);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> at(-70000, 70000);
    for (int i = 0; i < count; ++i) {
        MapObjectSpec o;
        o.ID = 100 + i;
        o.Kind = cLine;
        const float x = at(rng), y = at(rng);
        o.Points = {{x, y}, {x + 1800, y + float(i % 5) * 300}};
        plan.Objects.push_back(o);
    }
    return plan;
}

// The index of a reloaded map (cells reusing the last load's storage) and the
// extents taken while reading match what a fresh computation gives, for a larger
// map followed by a smaller one and for a stream cut off inside an object.
TEST(ModelReload, IndexAndExtentsMatchAFreshComputation) {
    auto map = makeMap();
    map->SetUseIndex(true);
    const QByteArray large = mapStreamBytes(scatteredLines(400, 3));
    const QByteArray small = mapStreamBytes(scatteredLines(60, 4));
    const QByteArray cut = large.left(large.size() - 20);
    for (const QByteArray* stream : {&large, &small, &large, &cut}) {
        map->LoadMapStream(*stream);
        ASSERT_GT(map->ObjectCount(), 0);
        const TMapExtents read = map->MapExtents;
        map->CalcMapExtents();
        EXPECT_EQ(read.MinX, map->MapExtents.MinX);
        EXPECT_EQ(read.MinY, map->MapExtents.MinY);
        EXPECT_EQ(read.MaxX, map->MapExtents.MaxX);
        EXPECT_EQ(read.MaxY, map->MapExtents.MaxY);

        const TZevMapIndex& built = map->Index();
        TZevMapIndex added(nullptr);
        added.SetEnabled(true);
        added.SetList(&map->Objects());
        for (int i = 0; i < map->ObjectCount(); ++i) added.AddToIndex(i);
        for (int c = 0; c < built.Columns(); ++c)
            for (int r = 0; r < built.Rows(); ++r) ASSERT_EQ(built.Cell(c, r), added.Cell(c, r)) << c << "," << r;
    }
    EXPECT_LT(map->ObjectCount(), int(scatteredLines(400, 3).Objects.size()));

    // An empty stream leaves empty extents and cells.
    map->LoadMapStream(QByteArray());
    EXPECT_EQ(map->MapExtents.MinX, 0);
    EXPECT_EQ(map->MapExtents.MaxY, 0);
    for (int c = 0; c < map->Index().Columns(); ++c)
        for (int r = 0; r < map->Index().Rows(); ++r) ASSERT_TRUE(map->Index().Cell(c, r).empty());
}

} // namespace
