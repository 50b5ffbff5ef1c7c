/*
 * Builds map streams in memory from plans, loads them into a real map and checks the result for
 * versions 1 to 14 and for streams that are cut, padded or of an unknown version. The
 * parameterised test fixes which fields a version stores and which defaults stand in for the rest.
 * The edge tests check progress, dictionaries, the view, the object limit and what is left after a
 * failed load. Where the order of the load's callbacks matters, an event log attached before the
 * load records them as strings.
 */
#include "map_test_util.h"

#include "townbuilder/map_stream.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace townbuilder;

namespace {


// Keeps the load's callbacks in the order they came. The handlers hold a pointer to this log, so
// it must stay where it is for as long as the map may load, and must be attached before the load
// it is to record.
struct EventLog {
    QStringList events;
    void attach(TCartorix& map) {
        map.OnBeforeLoad = [this](QObject*) { events << "BeforeLoad"; };
        map.OnAfterLoad = [this](QObject*) { events << "AfterLoad"; };
        map.OnProgress = [this](QObject*, int p) { events << QStringLiteral("Progress %1").arg(p); };
    }
};

std::vector<TMapPoint> pts(const TZEVMapObjectMem& o) { return pointsOf(o); }

class VersionMatrix : public ::testing::TestWithParam<int> {};

TEST_P(VersionMatrix, EveryKindOfTheVersion) {
    const int v = GetParam();
    const MapStreamPlan plan = allKindsMap(v);
    auto map = makeMap();
    map->LoadMapStream(mapStreamBytes(plan));
    const TZevMapList& objects = map->Objects();
    // Newer versions add their kinds at the end, so indices 0 to 7 mean the same object in each
    // version. The group at index 8 comes with version 5, the two bitmaps at 9 and 10 with version
    // 12. The blocks below that use those indices need the same version checks, or they would read
    // past the list.
    const size_t expected = v >= 12 ? 11 : v >= 5 ? 9 : 8;
    ASSERT_EQ(objects.size(), expected);
    EXPECT_EQ(map->ObjectCount(), int(expected));

    // Header and view.
    EXPECT_EQ(map->Scale(), v >= 10 ? 250.0 : 100.0);
    EXPECT_NEAR(map->XWind(), -100, 1e-3);
    EXPECT_NEAR(map->YWind(), -50, 1e-3);
    EXPECT_EQ(map->GetNameMap(), QStringLiteral("Город"));
    EXPECT_EQ(map->GetCreatedBy(), QStringLiteral("townbuilder"));
    EXPECT_EQ(map->Mashtab(), 1000);
    EXPECT_EQ(map->PrinterSettings().CustomMashtab(), 1000);
    EXPECT_EQ(map->Header().NextId, plan.NextId);
    EXPECT_EQ(map->StreetDictionary().Count(), 2);
    EXPECT_EQ(map->TownDictionary().Count(), v >= 9 ? 1 : 0);
    EXPECT_EQ(map->StreetNameOf(1), QStringLiteral("Мира"));

    // The polygon: widths, defaults of missing fields, address form, extra block.
    const TZEVMapObjectMem& polygon = objects[0];
    EXPECT_EQ(polygon.ID, 1);
    // Up to version 3 the map is left with -1 here, not 0.
    EXPECT_EQ(polygon.AuxId, v <= 3 ? -1 : 0);
    EXPECT_EQ(polygon.Layer, 3);
    EXPECT_EQ(polygon.Class, 13);
    // Half of this width, 1, is what moves the first bounds corner from (0, 0) to (-1, -1) where
    // bounds are computed.
    EXPECT_EQ(polygon.Width, 2.0f);
    EXPECT_EQ(polygon.Height, v >= 11 ? 12.5f : 0.0f);
    // Before version 12 an object loads as fully opaque, 255.
    EXPECT_EQ(polygon.Alpha, v >= 12 ? 128 : 255);
    EXPECT_EQ(polygon.PenColor, 0x0000FF);
    EXPECT_EQ(polygon.BrushColor, 0x00FF00);
    ASSERT_EQ(polygon.HasAddress, 1);
    ASSERT_TRUE(polygon.Address);
    // Before version 9 there is no town dictionary to point into, so the code must be -1: 0 is the
    // code of a real town.
    EXPECT_EQ(polygon.Address->TownCode, v >= 9 ? 0 : -1);
    EXPECT_EQ(polygon.Address->StreetCode, 1);
    EXPECT_EQ(polygon.Address->House, QByteArray("12"));
    // Before version 7 an address has no second street or house. The code is then -1 and the house
    // empty, not left over or zero.
    EXPECT_EQ(polygon.Address->StreetCode2, v >= 7 ? 0 : -1);
    EXPECT_EQ(polygon.Address->House2, v >= 7 ? QByteArray("3a") : QByteArray());
    ASSERT_TRUE(polygon.Extra());
    EXPECT_EQ((*polygon.Extra())[0], 0x5A);
    EXPECT_EQ((*polygon.Extra())[50], 0x5A);
    // Computed (widened by half the width) from version 8 on, stored before.
    EXPECT_EQ(polygon.Bounds[0], v >= 8 ? (TMapPoint{-1, -1}) : (TMapPoint{0, 0}));
    EXPECT_EQ(polygon.LocalCentre, (TMapPoint{50, 25}));

    EXPECT_EQ(pts(objects[1]), (std::vector<TMapPoint>{{0, 0}, {10, 0}}));
    EXPECT_EQ(objects[2].Kind, cPixel);

    TZEVMapText text;
    map->GetTextOf(objects[3], text);
    EXPECT_EQ(text.Angle, 450);
    EXPECT_EQ(text.Font, 1);
    EXPECT_EQ(text.Size, 12.0f);
    // Up to version 7 the spaces around a text are dropped on loading; from 8 on they are kept.
    EXPECT_EQ(text.Text, v <= 7 ? QStringLiteral("Улица Ленина") : QStringLiteral("  Улица Ленина  "));
    // Count follows the text as loaded, in characters and not in UTF-8 bytes: 12 + 22 = 34 for the
    // trimmed text, 16 + 22 = 38 with its four spaces.
    EXPECT_EQ(objects[3].Count, int(text.Text.size()) + 22);
    if (v <= 3) {
        EXPECT_EQ(objects[3].LocalCentre, (TMapPoint{10, 20}));
    }
    if (v >= 8) {
        EXPECT_EQ(objects[3].Bounds[0], (TMapPoint{10, 20}));
    }

    EXPECT_EQ(pts(objects[5]), (std::vector<TMapPoint>{{0, 0}, {10, 0}, {10, 20}, {0, 20}}));
    EXPECT_EQ(objects[5].Count, 4);

    TZEVMapZametka note;
    map->GetZametkaOf(objects[6], note);
    // Up to version 4 a note ends up with the library DEFAULT and a number as its picture; later
    // versions give both by name.
    EXPECT_EQ(note.Library, v <= 4 ? QStringLiteral("DEFAULT") : QStringLiteral("tar-vin"));
    EXPECT_EQ(note.Picture, v <= 4 ? QStringLiteral("17") : QStringLiteral("pin"));
    EXPECT_EQ(note.Text, QStringLiteral("Аптека"));
    EXPECT_EQ(note.X, 30);
    EXPECT_EQ(objects[6].LocalCentre, (TMapPoint{30, 40}));
    EXPECT_EQ(objects[7].Kind, cBezierFill);

    if (v >= 5) {
        const TZEVMapObjectMem& group = objects[8];
        ASSERT_EQ(group.Kind, cGroup);
        ASSERT_TRUE(group.Payload);
        ASSERT_EQ(group.Payload->Members().size(), 2u);
        // The second member is itself a group, so this fails if nested members are flattened into
        // the outer group.
        ASSERT_EQ(group.Payload->Members()[1].Payload->Members().size(), 1u);
        if (v >= 8) {
            EXPECT_EQ(group.Bounds[2], (TMapPoint{32, 12}));
        }
    }
    if (v >= 12) {
        TBitmapBlock bmp, jpg;
        map->GetBitmapBlockOf(objects[9], bmp);
        map->GetBitmapBlockOf(objects[10], jpg);
        EXPECT_EQ(bmp.Format, 0);
        EXPECT_EQ(jpg.Format, 1);
        // Version 12 bitmaps load as not transparent, with white as the colour; from 13 on both
        // values come out as the plan sets them.
        EXPECT_EQ(bmp.Transparent, v == 12 ? 0 : 1);
        EXPECT_EQ(bmp.TransparentColor, v == 12 ? 0xFFFFFF : 0xFF00FF);
        EXPECT_EQ(bmp.Image, plan.Objects[9].Bitmap.Image);
        EXPECT_FALSE(QImage::fromData(jpg.Image, "JPEG").isNull());
        EXPECT_EQ(objects[9].Bounds[2], (TMapPoint{40, 30}));
    }
}

// The end of the range is excluded: versions 1 to 14 run.
INSTANTIATE_TEST_SUITE_P(Versions, VersionMatrix, ::testing::Range(1, 15));

TEST(StreamEdges, UnknownVersionsLeaveAnEmptyMap) {
    for (int version : {0, 15}) {
        auto map = makeMap();
        // A good map is loaded first, so that an empty result shows the old one was cleared and
        // not merely that nothing was added. 0 and 15 lie just outside the known versions.
        map->LoadMapStream(mapStreamBytes(allKindsMap(14)));
        ASSERT_FALSE(map->Objects().empty());
        MapStreamPlan plan = allKindsMap(14);
        plan.Version = version;
        EventLog log;
        log.attach(*map);
        map->LoadMapStream(mapStreamBytes(plan));
        EXPECT_TRUE(map->Objects().empty());
        EXPECT_EQ(map->ObjectCount(), 0);
        EXPECT_EQ(map->Scale(), 100.0);
        EXPECT_EQ(map->StreetDictionary().Count(), 0);
        // An unknown version does not throw: the load still reports 100 percent and finishes.
        EXPECT_EQ(log.events, (QStringList{"BeforeLoad", "Progress 100", "AfterLoad"})) << version;
    }
}

TEST(StreamEdges, ProgressCountsTopLevelObjects) {
    MapStreamPlan plan;
    for (int i = 0; i < 250; ++i) {
        MapObjectSpec o;
        o.ID = i;
        // Groups fall at 0, 50, 100, 150 and 200, five with 30 members each. Were those 150
        // members counted, the percentages below would come out differently.
        o.Kind = i % 50 == 0 ? cGroup : cLine;
        o.Points = {{float(i), 0}, {float(i), 1}};
        if (o.Kind == cGroup) {
            for (int m = 0; m < 30; ++m) {
                MapObjectSpec member;
                member.Kind = cPixel;
                member.Points = {{0, 0}};
                o.Members.push_back(member);
            }
        }
        plan.Objects.push_back(o);
    }
    auto map = makeMap();
    EventLog log;
    log.attach(*map);
    map->LoadMapStream(mapStreamBytes(plan));
    // Progress comes every 100 top-level objects and once at the end: 100 of 250 is 40, 200 of 250
    // is 80, then 100.
    EXPECT_EQ(log.events, (QStringList{"BeforeLoad", "Progress 40", "Progress 80", "Progress 100", "AfterLoad"}));
    EXPECT_EQ(map->ObjectCount(), 250);
}

TEST(StreamEdges, DictionariesAndVersionForms) {
    MapStreamPlan plan = allKindsMap(14);
    // The first two names differ in case alone and count as one street. The first keeps its place,
    // so the lookup gives 4 and not 9.
    plan.Streets = {{QStringLiteral("Мира"), 4}, {QStringLiteral("МИРА"), 9}, {QStringLiteral("Ленина"), 2}};
    auto map = makeMap();
    map->LoadMapStream(mapStreamBytes(plan));
    EXPECT_EQ(map->StreetDictionary().Count(), 2);
    EXPECT_EQ(map->FindStreetCode(QStringLiteral("мира")), 4);
    EXPECT_EQ(map->StreetNameOf(4), QStringLiteral("Мира")); // kept as stored

    // The plan still names its streets, but a map without objects ends with none, those of the
    // previous load included.
    plan.Objects.clear();
    plan.ObjectCount = 0;
    map->LoadMapStream(mapStreamBytes(plan));
    EXPECT_EQ(map->StreetDictionary().Count(), 0);

    MapStreamPlan v9 = allKindsMap(9);
    QByteArray bytes = mapStreamBytes(v9);
    // Four bytes are overwritten by four, so nothing behind them shifts and the town name must
    // still read correctly.
    bytes.replace(582, 4, QByteArray(4, '\xFF'));
    map->LoadMapStream(bytes);
    EXPECT_EQ(map->Scale(), 100.0);
    EXPECT_EQ(map->TownNameOf(0), QStringLiteral("Посёлок"));
}

TEST(StreamEdges, ViewAfterLoad) {
    auto map = makeMap(400, 300);
    MapStreamPlan plan = allKindsMap(14);
    map->LoadMapStream(mapStreamBytes(plan));
    EXPECT_EQ(map->Scale(), 250.0);
    map->Options().mpAllMapAfterLoad = true;
    map->LoadMapStream(mapStreamBytes(plan));
    const TMapExtents e = map->MapExtents;
    float cx = 0, cy = 0;
    map->ViewCentre(cx, cy);
    EXPECT_NEAR(cx, (e.MinX + e.MaxX) / 2, 1e-2);
    EXPECT_NEAR(cy, (e.MinY + e.MaxY) / 2, 1e-2);
    // The smaller ratio wins, so that the whole map fits the 400 by 300 window both ways. Extents
    // 800 wide and 300 high would give min(50, 100) = 50.
    EXPECT_NEAR(map->Scale(), std::min(100.0 / ((e.MaxX - e.MinX) / 400.0), 100.0 / ((e.MaxY - e.MinY) / 300.0)),
                1e-3);
}

TEST(StreamEdges, MaxObjectsOnlyForVersion14) {
    auto map = makeMap();
    map->LoadMapStream(mapStreamBytes(allKindsMap(14)), false, 3);
    EXPECT_EQ(map->ObjectCount(), 3);
    // The limit of 3 has no effect on version 9: all nine objects load.
    map->LoadMapStream(mapStreamBytes(allKindsMap(9)), false, 3);
    EXPECT_EQ(map->ObjectCount(), 9);
    // More than the stream holds: the complete objects only.
    map->LoadMapStream(mapStreamBytes(allKindsMap(14)), false, 50);
    EXPECT_EQ(map->ObjectCount(), 11);
}

// The index switch and the lock come through a load as they were set before it, while the
// selection is dropped.
TEST(StreamEdges, StateRestoredAfterLoad) {
    auto map = makeMap();
    map->SetUseIndex(true);
    map->Options().mpLocked = true;
    map->SelectedObject = true;
    map->LoadMapStream(mapStreamBytes(allKindsMap(14)));
    EXPECT_TRUE(map->Index().Enabled());
    EXPECT_TRUE(map->Options().mpLocked);
    EXPECT_FALSE(map->SelectedObject);
    // A query at the origin, where the polygon lies, shows that the index was filled again and not
    // just left switched on.
    map->Index().QueryIndexRect(0, 0, 0, 0);
    EXPECT_FALSE(map->Index().QueryResult.empty());
}

TEST(StreamEdges, BrokenOldStreamLeavesAConsistentMapAndThrows) {
    const QByteArray good = mapStreamBytes(allKindsMap(9));
    auto map = makeMap();
    EventLog log;
    log.attach(*map);
    map->SetUseIndex(true);
    map->Options().mpLocked = true;
    // Three bytes short cuts the ninth object, the group. The eight before it stay, the count
    // agrees with the list, and the index and lock are put back although the load throws.
    EXPECT_THROW(map->LoadMapStream(good.left(good.size() - 3)), TMapStreamError);
    EXPECT_EQ(map->ObjectCount(), int(map->Objects().size()));
    EXPECT_EQ(map->Objects().size(), 8u);
    EXPECT_TRUE(map->Index().Enabled());
    EXPECT_TRUE(map->Options().mpLocked);
    EXPECT_FALSE(log.events.contains("AfterLoad"));

    const QByteArray v14 = mapStreamBytes(allKindsMap(14));
    // The map that took the failed load is used again. Here the same cut is no error: ten of
    // eleven objects stay.
    EXPECT_NO_THROW(map->LoadMapStream(v14.left(v14.size() - 3)));
    EXPECT_EQ(map->Objects().size(), 10u);
    EXPECT_EQ(map->ObjectCount(), 10);
}

TEST(StreamEdges, CutStreamsThrowUpToVersion12AndKeepWhatWasReadFrom13) {
    // 12 and 13 are the neighbours between which the behaviour changes.
    const struct {
        int version;
        bool throws;
    } cases[] = {{9, true}, {11, true}, {12, true}, {13, false}, {14, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        const QByteArray good = mapStreamBytes(allKindsMap(c.version));
        auto full = makeMap();
        full->LoadMapStream(good);
        auto map = makeMap();
        EventLog log;
        log.attach(*map);
        if (c.throws)
            EXPECT_THROW(map->LoadMapStream(good.left(good.size() - 3)), TMapStreamError);
        else
            EXPECT_NO_THROW(map->LoadMapStream(good.left(good.size() - 3)));
        // Every object but the cut last one stays, either way.
        EXPECT_EQ(map->ObjectCount(), full->ObjectCount() - 1);
        // A load that throws must not announce that it finished.
        EXPECT_EQ(log.events.contains("AfterLoad"), !c.throws);
    }
}

TEST(StreamEdges, ZeroPaddingEndsAnOldStreamQuietly) {
    // Versions 1-3 read objects until the end; an object header there is 70 bytes.
    for (int version : {1, 2, 3}) {
        SCOPED_TRACE(version);
        const QByteArray good = mapStreamBytes(allKindsMap(version));
        auto full = makeMap();
        full->LoadMapStream(good);
        // Shorter than one object header, and longer (no objects of zeros either).
        for (int zeros : {1, 40, 69, 70, 200, 4095}) {
            auto map = makeMap();
            EventLog log;
            log.attach(*map);
            // Lengths of 69 and 70 sit on either side of one header, and 200 is two headers with
            // 60 bytes over. None of them may add an object or throw.
            EXPECT_NO_THROW(map->LoadMapStream(good + QByteArray(zeros, '\0'))) << zeros;
            EXPECT_EQ(map->ObjectCount(), full->ObjectCount()) << zeros;
            EXPECT_TRUE(log.events.contains("AfterLoad")) << zeros;
        }
        // A short tail that is not all zeros is a cut object.
        QByteArray tail(40, '\0');
        // One non-zero byte is enough to make the tail an error, yet the objects before it are
        // kept.
        tail[20] = 1;
        auto map = makeMap();
        EXPECT_THROW(map->LoadMapStream(good + tail), TMapStreamError);
        EXPECT_EQ(map->ObjectCount(), full->ObjectCount());
    }
}

TEST(StreamEdges, LoadReplacesEverything) {
    auto map = makeMap();
    map->LoadMapStream(mapStreamBytes(allKindsMap(14)));
    // The found list belongs to the caller, so it is the one thing here that a load leaves alone.
    // Streams of version 3 hold no towns, so a count of 0 shows the old dictionary was emptied.
    map->FoundList = {1, 2};
    map->LoadMapStream(mapStreamBytes(allKindsMap(3)));
    EXPECT_EQ(map->ObjectCount(), 8);
    EXPECT_EQ(map->TownDictionary().Count(), 0);
    EXPECT_EQ(map->FoundList, (std::vector<int32_t>{1, 2}));
}

} // namespace
