/*
 * Feeds damaged, truncated and out-of-range map streams to LoadMapStream and checks the state the
 * map is left in. A load may end normally or throw TMapStreamError; either way the objects already
 * read stay in the map and must agree with their own counts. Maps are reused from one load to the
 * next, so leftovers of a failed load would show up in the following checks.
 */
#include "map_test_util.h"

#include "townbuilder/map_stream.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace townbuilder;

namespace {

// Recurses through group members, with name identifying the stream in failure messages. A failed
// ASSERT returns from the current call alone, which is enough to end the descent at depth 100.
void checkConsistent(const TZEVMapObjectMem& o, const QString& name, int depth = 0) {
    ASSERT_LT(depth, 100) << name.toStdString();
    if (IsPointKind(o.Kind) && o.Payload) {
        // A point takes 8 bytes, so a Count of 3 needs a payload of 24. The 64-bit product cannot
        // overflow, whatever Count the stream supplied.
        EXPECT_EQ(int64_t(o.Payload->Bytes.size()), int64_t(o.Count) * 8) << name.toStdString();
    }
    if (o.Kind == cGroup && o.Payload) {
        for (const TZEVMapObjectMem& m : o.Payload->Members())
            checkConsistent(m, name, depth + 1);
    }
    // Both decoders run on objects of any kind and their results are ignored: they just have to
    // cope with payloads that are not theirs.
    TZEVMapText text;
    DecodeText(o, text);
    TZEVMapZametka note;
    DecodeZametka(o, note);
    EXPECT_GE(LayerListIndex(o.Layer), 0);
    EXPECT_LT(LayerListIndex(o.Layer), kLayerListCount);
}

TEST(StreamHostile, EveryVariantLoadsWithoutAFault) {
    auto map = makeMap();
    map->SetUseIndex(true);
    const std::vector<NamedStream> streams = hostileMapStreams();
    ASSERT_GT(streams.size(), 100u);
    for (const NamedStream& s : streams) {
        SCOPED_TRACE(s.Name.toStdString());
        // Set again for each stream, so the check after the load shows whether this load, even one
        // that threw, kept the option.
        map->Options().mpLocked = true;
        try {
            map->LoadMapStream(s.Bytes);
        } catch (const TMapStreamError&) {
        }
        EXPECT_EQ(map->ObjectCount(), int(map->Objects().size()));
        EXPECT_TRUE(std::isfinite(map->Scale()) && map->Scale() > 0);
        EXPECT_TRUE(map->Index().Enabled());
        EXPECT_TRUE(map->Options().mpLocked);
        for (const TZEVMapObjectMem& o : map->Objects()) checkConsistent(o, s.Name);
    }
}

TEST(StreamHostile, TruncatedStreamsHoldOnlyCompleteObjects) {
    for (int version : {3, 7, 12, 14}) {
        const QByteArray good = mapStreamBytes(allKindsMap(version));
        auto full = makeMap();
        full->LoadMapStream(good);
        auto map = makeMap();
        // The cut starts at 0, the empty stream, and stays below the full size, so each stream
        // lacks at least one byte.
        for (qsizetype cut = 0; cut < good.size(); cut += 7) {
            try {
                map->LoadMapStream(good.left(cut));
            } catch (const TMapStreamError&) {
            }
            const TZevMapList& got = map->Objects();
            // Also guards the indexing of the full map below.
            ASSERT_LE(got.size(), full->Objects().size());
            for (size_t i = 0; i < got.size(); ++i) {
                const TZEVMapObjectMem& a = got[i];
                const TZEVMapObjectMem& b = full->Objects()[i];
                EXPECT_EQ(a.ID, b.ID) << version << " cut " << cut;
                EXPECT_EQ(a.Count, b.Count) << version << " cut " << cut;
                EXPECT_EQ(a.Bounds, b.Bounds) << version << " cut " << cut;
            }
        }
    }
}

TEST(StreamHostile, OutOfRangeValuesAreSane) {
    auto map = makeMap();
    MapStreamPlan plan = allKindsMap(14);
    plan.Scale = std::nan("");
    map->LoadMapStream(mapStreamBytes(plan));
    EXPECT_EQ(map->Scale(), 100.0);
    plan.Scale = 0;
    map->LoadMapStream(mapStreamBytes(plan));
    EXPECT_EQ(map->Scale(), 100.0);

    plan = allKindsMap(14);
    plan.Objects[0].Layer = 200;
    map->LoadMapStream(mapStreamBytes(plan));
    EXPECT_EQ(map->Objects()[0].Layer, 200); // kept as stored
    EXPECT_EQ(LayerListIndex(map->Objects()[0].Layer), 128);

    plan = allKindsMap(14);
    MapObjectSpec empty;
    empty.Kind = cGroup;
    // With no members to take bounds from, the group's bounds fall on its local centre.
    empty.LocalCentre = {7, 8};
    plan.Objects.push_back(empty);
    map->LoadMapStream(mapStreamBytes(plan));
    ASSERT_EQ(map->ObjectCount(), 12);
    EXPECT_EQ(map->Objects().back().Bounds[2], (TMapPoint{7, 8}));

    plan = allKindsMap(14);
    plan.Objects.push_back(nestedGroup(10000));
    map->LoadMapStream(mapStreamBytes(plan));
    EXPECT_EQ(map->ObjectCount(), 11); // the chain is refused, the objects before it stay

    plan = allKindsMap(14);
    // The second object's count is beyond its data, so loading stops there without an exception
    // and keeps the first.
    plan.Objects[1].Count = 100000;
    map->LoadMapStream(mapStreamBytes(plan));
    EXPECT_EQ(map->ObjectCount(), 1);
}

TEST(StreamHostile, OldBitmapsAndGroups) {
    for (int version : {1, 4, 11}) {
        MapStreamPlan plan = allKindsMap(version);
        MapObjectSpec bmp;
        bmp.ID = 50;
        bmp.Kind = cBitmap;
        bmp.Bitmap.Corners = {MapPointSpec{0, 0}, {4, 0}, {4, 4}, {0, 4}};
        plan.Objects.push_back(bmp);
        // The line after the bitmap shows that the reader consumed exactly the bitmap's bytes;
        // otherwise ID 51 would not come out.
        MapObjectSpec line;
        line.ID = 51;
        line.Kind = cLine;
        line.Points = {{0, 0}, {1, 1}};
        plan.Objects.push_back(line);
        auto map = makeMap();
        map->LoadMapStream(mapStreamBytes(plan));
        const TZevMapList& objects = map->Objects();
        ASSERT_EQ(objects.size(), plan.Objects.size()) << version;
        TBitmapBlock block;
        map->GetBitmapBlockOf(objects[objects.size() - 2], block);
        EXPECT_TRUE(block.Image.isEmpty());
        EXPECT_EQ(block.Corners[2], (TMapPoint{4, 4}));
        EXPECT_EQ(objects.back().ID, 51);
    }
    // A group in a version 4 stream throws, unlike the over-deep chain above, yet the 8 objects
    // read before it remain.
    MapStreamPlan v4 = allKindsMap(4);
    MapObjectSpec group;
    group.Kind = cGroup;
    group.Members.resize(1);
    v4.Objects.push_back(group);
    auto map = makeMap();
    EXPECT_THROW(map->LoadMapStream(mapStreamBytes(v4)), TMapStreamError);
    EXPECT_EQ(map->ObjectCount(), 8);
}

} // namespace
