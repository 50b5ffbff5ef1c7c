#include "map_test_util.h"

#include "townbuilder/map_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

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

// The first pass after a load meets the notes of the map just read, also after a
// map of as many objects with its notes elsewhere: a note beyond the window, in the
// ring of cells around it, is drawn; a line there is not.
TEST(ModelReload, FirstPassMeetsTheNotesJustRead) {
    auto plan = [](std::vector<int32_t> notes) {
        MapStreamPlan plan;
        for (int i = 0; i < 8; ++i) {
            MapObjectSpec o;
            o.ID = i + 1;
            o.LocalCentre = {380, 50};
            if (std::find(notes.begin(), notes.end(), i) != notes.end()) {
                o.Kind = cZametka;
                o.Note = {380, 50, QStringLiteral("DEFAULT"), QStringLiteral("1"), 0, QStringLiteral("note")};
            } else {
                o.Kind = cLine;
                o.Points = {{380, 50}, {381, 50}};
            }
            plan.Objects.push_back(o);
        }
        return std::pair(mapStreamBytes(plan), notes);
    };
    auto map = makeMap(400, 300);
    map->SetUseIndex(true);
    map->SetIndexSize(100);
    const auto first = plan({1, 4}), second = plan({2, 6});
    for (const auto* load : {&first, &second, &first}) {
        map->LoadMapStream(load->first);
        ASSERT_EQ(map->ObjectCount(), 8);
        TCartorix::TLayerLists layers, extruded;
        map->QueryVisibleObjects(layers, extruded, true, 0, 0, 200, 100, true);
        std::vector<int32_t> found;
        for (const auto& l : layers) found.insert(found.end(), l.begin(), l.end());
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, load->second);
    }
}

} // namespace
