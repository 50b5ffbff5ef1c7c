// A version 14 load read on several threads builds the map one reader builds: the
// same records, payloads, dictionaries, extents, grid cells, notes and progress, and
// it ends where one reader ends, for broken, cut and hostile streams alike.
#include "map_test_util.h"

#include "townbuilder/map_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

using namespace townbuilder;

namespace {

struct Loaded {
    std::unique_ptr<TCartorix> map = makeMap();
    std::vector<int> progress;
    bool threw = false;
};

void load(Loaded& l, bool split, const QByteArray& stream, int maxObjects, bool givenUp) {
    l.map->SetUseIndex(true);
    l.map->SplitLoadFrom = split ? 2 : std::numeric_limits<int32_t>::max();
    l.progress.clear();
    l.map->OnProgress = [&l](QObject*, int percent) { l.progress.push_back(percent); };
    l.threw = false;
    try {
        if (givenUp)
            l.map->LoadMapStream(QByteArray(stream.constData(), stream.size()), false, maxObjects);
        else
            l.map->LoadMapStream(stream, false, maxObjects);
    } catch (const TMapStreamError&) {
        l.threw = true;
    }
}

void expectSameMaps(Loaded& one, Loaded& split) {
    TCartorix &a = *one.map, &b = *split.map;
    EXPECT_EQ(one.threw, split.threw);
    EXPECT_EQ(a.ObjectCount(), b.ObjectCount());
    expectSameObjects(a.Objects(), b.Objects());
    EXPECT_EQ(0, std::memcmp(&a.MapExtents, &b.MapExtents, sizeof a.MapExtents));
    TNamedCodes sa, sb, ta, tb;
    a.GetStreets(sa);
    b.GetStreets(sb);
    a.GetTowns(ta);
    b.GetTowns(tb);
    EXPECT_EQ(sa, sb);
    EXPECT_EQ(ta, tb);
    EXPECT_EQ(one.progress, split.progress);
    ASSERT_EQ(a.Index().Enabled(), b.Index().Enabled());
    // The cells filed from what the readers counted are those a build from the objects files.
    TZevMapIndex built(&b.Objects());
    built.SetCellSize(b.Index().CellWidth(), b.Index().CellHeight());
    built.SetEnabled(b.Index().Enabled());
    for (int c = 0; c < a.Index().Columns(); ++c)
        for (int r = 0; r < a.Index().Rows(); ++r) {
            ASSERT_EQ(a.Index().Cell(c, r), b.Index().Cell(c, r)) << c << "," << r;
            ASSERT_EQ(built.Cell(c, r), b.Index().Cell(c, r)) << c << "," << r;
        }
    // The first pass meets the same notes: windows just beside notes, which only the
    // list of notes read brings in.
    int windows = 0;
    for (const TZEVMapObjectMem& o : a.Objects()) {
        if (o.Kind != cZametka || ++windows > 40) continue;
        const float x = o.Bounds[0].X + 600, y = o.Bounds[0].Y + 600;
        TCartorix::TLayerLists la, lb, ea, eb;
        a.QueryVisibleObjects(la, ea, true, x, y, x + 100, y + 100, true);
        b.QueryVisibleObjects(lb, eb, true, x, y, x + 100, y + 100, true);
        EXPECT_EQ(la, lb);
    }
}

// count objects: lines, addressed polygons, texts, notes, groups (nested ones among
// them) and bitmaps, so that a part may begin next to any of them.
MapStreamPlan mixedPlan(int count, unsigned seed) {
    MapStreamPlan plan = allKindsMap(14);
    plan.Objects.clear();
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> at(-60000, 60000);
    for (int i = 0; i < count; ++i) {
        MapObjectSpec o;
        o.ID = i + 1;
        const float x = at(rng), y = at(rng);
        o.LocalCentre = {x, y};
        switch (rng() % 7) {
        case 0:
            o.Kind = cLine;
            o.Width = 2;
            o.Points = {{x, y}, {x + 400, y + float(i % 9)}};
            break;
        case 1:
            o.Kind = cPolygon;
            o.Points = {{x, y}, {x + 30, y}, {x + 30, y + 20}};
            o.Address = MapAddressSpec{1, int16_t(i % 3), "12", -1, {}};
            o.Extra = QByteArray(51, char(i));
            break;
        case 2:
            o.Kind = cText;
            o.Text = {x, y, int32_t(rng() % 3600), uint8_t(i % 2), 12,
                      QStringLiteral("ул. Мира %1").arg(i)};
            break;
        case 3:
            o.Kind = cZametka;
            o.Note = {x, y, QStringLiteral("DEFAULT"), QStringLiteral("1"), 0, QStringLiteral("note")};
            break;
        case 4:
            o = nestedGroup(1 + int(rng() % 3));
            o.ID = i + 1;
            break;
        case 5:
            o.Kind = cGroup;
            for (int m = 0; m < 3; ++m) {
                MapObjectSpec member;
                member.Kind = m == 1 ? cText : cLine;
                member.Points = {{x, y}, {x + 10, y + float(m)}};
                member.Text = {x, y, 0, 0, 20, QStringLiteral("дом")};
                o.Members.push_back(member);
            }
            break;
        default:
            o.Kind = cBitmap;
            o.Bitmap.Corners = {MapPointSpec{x, y}, {x + 8, y}, {x + 8, y + 8}, {x, y + 8}};
            o.Bitmap.Image = QByteArray("BM") + QByteArray(int(i % 5), 'p');
            break;
        }
        plan.Objects.push_back(o);
    }
    return plan;
}

struct Case {
    const char* name;
    QByteArray stream;
    int maxObjects = 0;
};

std::vector<Case> cases() {
    std::vector<Case> out;
    const MapStreamPlan plan = mixedPlan(3000, 5);
    const QByteArray good = mapStreamBytes(plan);
    out.push_back({"good", good});
    out.push_back({"two objects", mapStreamBytes(mixedPlan(2, 6))});
    for (const int at : {2, 1200, 1600, 2300, 2999}) {
        MapStreamPlan broken = plan;
        broken.Objects[size_t(at)].Kind = cLine;
        broken.Objects[size_t(at)].Count = 1 << 28; // more points than the stream holds
        out.push_back({"broken object", mapStreamBytes(broken)});
    }
    MapStreamPlan deep = plan;
    deep.Objects[2000] = nestedGroup(100);
    out.push_back({"groups nested too deep late", mapStreamBytes(deep)});
    out.push_back({"cut inside", good.left(good.size() * 2 / 3)});
    out.push_back({"cut near the end", good.left(good.size() - 9)});
    out.push_back({"fewer objects asked for", good, 1700});
    out.push_back({"more objects asked for than held", good, 2999});
    MapStreamPlan more = plan;
    more.ObjectCount = 3001;
    out.push_back({"count above the objects", mapStreamBytes(more)});
    // Characters no text had before: read where measured.
    MapStreamPlan rare = plan;
    for (const size_t at : {size_t(1500), size_t(2500)}) {
        rare.Objects[at].Kind = cText;
        rare.Objects[at].Text = {0, 0, 0, 0, 14, QString::fromUtf8("§†‰\x01") + QString::number(at)};
    }
    out.push_back({"unmeasured characters", mapStreamBytes(rare)});
    return out;
}

TEST(StreamSplit, LoadsTheMapOneReaderLoads) {
    Loaded one, split;
    // Texts measured once: a load before any is read on one thread.
    load(one, false, mapStreamBytes(allKindsMap(14)), 0, false);
    for (const Case& c : cases()) {
        for (const bool givenUp : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (givenUp ? " given up" : ""));
            // The split load first, so that it meets the characters no text had before.
            load(split, true, c.stream, c.maxObjects, givenUp);
            load(one, false, c.stream, c.maxObjects, givenUp);
            ASSERT_NO_FATAL_FAILURE(expectSameMaps(one, split));
            if (!one.progress.empty()) {
                EXPECT_EQ(one.progress.back(), 100);
            }
        }
    }
}

// A part that reads nothing (the object at its first slot is broken, or holds
// characters no text had before) adds nothing to the extents, of a map far from the
// origin either. Each slot in turn holds that object, so that one of them is a part's
// first whatever slots this machine's parts begin at.
TEST(StreamSplit, APartThatReadsNothingLeavesTheExtentsAlone) {
    constexpr int kCount = 40;
    MapStreamPlan plan = allKindsMap(14);
    plan.Objects.clear();
    for (int i = 0; i < kCount; ++i) {
        MapObjectSpec o;
        o.ID = i + 1;
        o.Kind = cLine;
        o.Width = 1;
        const float x = 20000 + float(i) * 100, y = 40000 + float(i % 7) * 50;
        o.LocalCentre = {x, y};
        o.Points = {{x, y}, {x + 30, y + 20}};
        plan.Objects.push_back(o);
    }
    Loaded one, split;
    load(one, false, mapStreamBytes(allKindsMap(14)), 0, false);
    for (int at = 1; at < kCount; ++at) {
        for (const bool broken : {true, false}) {
            SCOPED_TRACE(testing::Message() << (broken ? "broken" : "unmeasured") << " object at " << at);
            MapStreamPlan p = plan;
            MapObjectSpec& o = p.Objects[size_t(at)];
            if (broken) {
                o.Count = 1 << 28; // more points than the stream holds
            } else {
                o.Kind = cText;
                o.Text = {o.LocalCentre.X, o.LocalCentre.Y, 0, 0, 14, QString(QChar(0x4E00 + at))};
            }
            const QByteArray stream = mapStreamBytes(p);
            load(split, true, stream, 0, false);
            load(one, false, stream, 0, false);
            ASSERT_NO_FATAL_FAILURE(expectSameMaps(one, split));
            EXPECT_GE(split.map->MapExtents.MinX, 10000);
            EXPECT_GE(split.map->MapExtents.MinY, 30000);
        }
    }
}

// A reload reads over the last map's records: after a larger map, a smaller one, an
// empty one and a broken one, each map is the one a fresh reader builds.
TEST(StreamSplit, ReloadsOverTheLastMap) {
    const QByteArray large = mapStreamBytes(mixedPlan(2500, 7));
    const QByteArray small = mapStreamBytes(mixedPlan(700, 8));
    const QByteArray broken = large.left(large.size() / 2);
    Loaded split;
    for (const QByteArray* stream : {&large, &small, &large, &broken, &small, &large}) {
        Loaded fresh;
        load(fresh, false, *stream, 0, false);
        load(split, true, *stream, 0, false);
        ASSERT_NO_FATAL_FAILURE(expectSameMaps(fresh, split));
    }
    split.map->ClearMap();
    load(split, true, large, 0, true);
    Loaded fresh;
    load(fresh, false, large, 0, true);
    expectSameMaps(fresh, split);
}

// Records copied out of a map read on several threads keep what they hold through
// reloads over it and after it is gone: a reload takes a group's payload for the
// group it reads only where nothing else holds it, and gives up the references of the
// records it reads over in runs.
TEST(StreamSplit, CopiesOutOfTheMapOutliveReloadsOverIt) {
    const QByteArray first = mapStreamBytes(mixedPlan(2500, 7));
    const QByteArray other = mapStreamBytes(mixedPlan(2500, 9));
    Loaded split;
    load(split, true, first, 0, false);
    TZevMapList held, want;
    for (size_t i = 0; i < split.map->Objects().size(); i += 3) {
        held.push_back(split.map->Objects()[i]); // shares what the map's record holds
        CopyObject(split.map->Objects()[i], want.emplace_back());
    }
    for (const QByteArray* stream : {&other, &first, &other})
        load(split, true, *stream, 0, false);
    ASSERT_NO_FATAL_FAILURE(expectSameObjects(held, want));
    Loaded fresh;
    load(fresh, false, other, 0, false);
    ASSERT_NO_FATAL_FAILURE(expectSameMaps(fresh, split));
    split.map->ClearMap();
    split.map.reset();
    expectSameObjects(held, want);
}

// A progress handler that throws ends the reading at the object it was called for,
// on several threads as on one.
TEST(StreamSplit, AProgressHandlerThatThrowsEndsTheReadingAsOnOneThread) {
    const QByteArray stream = mapStreamBytes(mixedPlan(2500, 7));
    for (const int throwAt : {1, 7, 25}) {
        SCOPED_TRACE(throwAt);
        Loaded one, split;
        load(split, true, stream, 0, false); // its texts measured: the next load is split
        for (Loaded* l : {&one, &split}) {
            l->progress.clear();
            int calls = 0;
            l->map->OnProgress = [&](QObject*, int percent) {
                l->progress.push_back(percent);
                if (++calls == throwAt) throw std::runtime_error("stop");
            };
            l->map->SetUseIndex(true);
            l->map->SplitLoadFrom = l == &split ? 2 : std::numeric_limits<int32_t>::max();
            l->map->LoadMapStream(stream);
        }
        EXPECT_EQ(one.map->ObjectCount(), throwAt * 100);
        EXPECT_EQ(one.progress, split.progress);
        expectSameObjects(one.map->Objects(), split.map->Objects());
    }
}

// Every hostile stream ends the same on several threads as on one.
TEST(StreamSplit, HostileStreamsEndAsOnOneThread) {
    Loaded one, split;
    for (const NamedStream& s : hostileMapStreams()) {
        SCOPED_TRACE(s.Name.toStdString());
        for (const int maxObjects : {0, 3}) {
            load(one, false, s.Bytes, maxObjects, false);
            load(split, true, s.Bytes, maxObjects, false);
            ASSERT_NO_FATAL_FAILURE(expectSameMaps(one, split));
        }
    }
}

} // namespace
