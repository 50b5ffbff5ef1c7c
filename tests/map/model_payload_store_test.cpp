#include "map_test_util.h"

#include "platform/rtl.h"
#include "townbuilder/map_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>

#if defined(__SANITIZE_ADDRESS__)
#define STORE_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STORE_TEST_ASAN 1
#endif
#endif

using namespace townbuilder;

namespace {

MapObjectSpec lineSpec(int id, std::vector<MapPointSpec> points) {
    MapObjectSpec o;
    o.ID = id;
    o.Kind = cLine;
    o.Points = std::move(points);
    return o;
}

// Three lines side by side in the store, a building with an address and an extra
// block, and a group of two lines.
QByteArray storeStream() {
    MapStreamPlan plan;
    plan.Objects.push_back(lineSpec(1, {{0, 0}, {10, 0}}));
    plan.Objects.push_back(lineSpec(2, {{20, 0}, {30, 0}, {30, 5}}));
    plan.Objects.push_back(lineSpec(3, {{40, 0}, {50, 0}}));
    MapObjectSpec house = lineSpec(4, {{0, 0}, {5, 0}, {5, 5}});
    house.Kind = cPolygon;
    house.Address = MapAddressSpec{-1, 7, "12a", -1, {}};
    house.Extra = QByteArray(51, 'x');
    plan.Objects.push_back(house);
    MapObjectSpec group;
    group.ID = 5;
    group.Kind = cGroup;
    group.Members = {lineSpec(6, {{1, 1}, {2, 2}}), lineSpec(7, {{3, 3}, {4, 4}})};
    plan.Objects.push_back(group);
    return mapStreamBytes(plan);
}

TEST(PayloadStore, LoadedBytesBehaveLikeAVectorAndMoveOutWhenTheyGrow) {
    auto map = makeMap();
    map->LoadMapStream(storeStream());
    TZevMapList& objects = map->Objects();
    ASSERT_EQ(objects.size(), 5u);
    TZEVMapObjectMem& middle = objects[1];
    ASSERT_TRUE(middle.Payload->Bytes.InStore());
    EXPECT_EQ(middle.Payload->Bytes.size(), 24u);

    // A plain record copy shares the payload: growth through one is seen by the other.
    TZEVMapObjectMem buffer = middle;
    map->SetNodeOf(buffer, 3, 30, 9);
    EXPECT_FALSE(middle.Payload->Bytes.InStore());
    EXPECT_EQ(middle.Count, 3); // the record's own field stays as it was
    middle.Count = buffer.Count;
    EXPECT_EQ(pointsOf(middle), (std::vector<TMapPoint>{{20, 0}, {30, 0}, {30, 5}, {30, 9}}));
    // The neighbours in the store are untouched.
    EXPECT_EQ(pointsOf(objects[0]), (std::vector<TMapPoint>{{0, 0}, {10, 0}}));
    EXPECT_EQ(pointsOf(objects[2]), (std::vector<TMapPoint>{{40, 0}, {50, 0}}));

    // Writing in place keeps the bytes where they are.
    TZEVMapObjectMem& first = objects[0];
    map->SetNodeOf(first, 1, 11, 1);
    EXPECT_TRUE(first.Payload->Bytes.InStore());
    EXPECT_EQ(pointsOf(first), (std::vector<TMapPoint>{{0, 0}, {11, 1}}));

    // The vector-like operations on store-held bytes.
    TPayloadBytes& b = objects[2].Payload->Bytes;
    const std::vector<uint8_t> before = b.ToVector();
    TPayloadBytes copy = b;
    EXPECT_FALSE(copy.InStore());
    EXPECT_TRUE(copy == b);
    EXPECT_TRUE(b == before);
    b.insert(b.begin(), {1, 2});
    EXPECT_EQ(b.size(), before.size() + 2);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[2], before[0]);
    b.erase(b.begin(), b.begin() + 2);
    EXPECT_TRUE(b == before);
    b.assign(b.begin() + 8, b.end()); // from its own bytes
    EXPECT_EQ(b.ToVector(), std::vector<uint8_t>(before.begin() + 8, before.end()));
    b = EncodeBitmapBlock({});
    EXPECT_EQ(b.size(), size_t(kBitmapBlockSize));
    EXPECT_THROW(static_cast<void>(b.at(kBitmapBlockSize)), std::out_of_range);
}

TEST(PayloadStore, CopiesOwnTheirBytesAndBlocks) {
    auto map = makeMap();
    map->LoadMapStream(storeStream());
    const TZEVMapObjectMem& house = map->Objects()[3];
    TZEVMapObjectMem copy;
    CopyObject(house, copy);
    EXPECT_NE(copy.Payload.get(), house.Payload.get());
    EXPECT_FALSE(copy.Payload->Bytes.InStore());
    EXPECT_TRUE(copy.Payload->Bytes == house.Payload->Bytes);
    EXPECT_NE(copy.Address.get(), house.Address.get());
    EXPECT_EQ(copy.Address->House, QByteArray("12a"));
    EXPECT_EQ(*copy.Extra(), *house.Extra());
    // Moving out of store-held bytes copies them: the moved-to vector may outlive the store.
    TPayloadBytes moved(std::move(house.Payload->Bytes));
    EXPECT_FALSE(moved.InStore());
    EXPECT_TRUE(moved == copy.Payload->Bytes);
}

TEST(PayloadStore, ObjectsOutliveTheirMapsContents) {
    auto map = makeMap();
    const QByteArray stream = storeStream();
    map->LoadMapStream(stream);
    const TZEVMapObjectMem held = map->Objects()[1]; // a handler's copy
    const TZEVMapObjectMem house = map->Objects()[3];

    // A reload reuses the store's parts that nothing holds any more, never these.
    map->LoadMapStream(stream);
    map->LoadMapStream(mapStreamBytes(allKindsMap(14)));
    EXPECT_EQ(pointsOf(held), (std::vector<TMapPoint>{{20, 0}, {30, 0}, {30, 5}}));
    EXPECT_EQ(house.Address->StreetCode, 7);
    EXPECT_EQ(house.Extra()->at(50), 'x');

    map->ClearMap();
    map.reset();
    EXPECT_EQ(pointsOf(held), (std::vector<TMapPoint>{{20, 0}, {30, 0}, {30, 5}}));
    EXPECT_EQ(house.Address->House, QByteArray("12a"));
}

// A part that comes back keeps its payloads for the next load to take again: what one
// held in its last use (own bytes after growing, an image, members) must not show.
TEST(PayloadStore, PayloadsTakenAgainHoldNothingOfTheirLastUse) {
    auto map = makeMap();
    const QByteArray stream = storeStream();
    const QByteArray larger = mapStreamBytes(allKindsMap(14));
    auto fresh = makeMap();
    for (const QByteArray& next : {stream, larger, stream}) {
        map->LoadMapStream(stream);
        TZevMapList& objects = map->Objects();
        ASSERT_EQ(objects.size(), 5u);
        {
            TZEVMapObjectMem buffer = objects[1];
            map->SetNodeOf(buffer, 3, 30, 9); // grows: the bytes move out of the store
        }
        ASSERT_FALSE(objects[1].Payload->Bytes.InStore());
        objects[0].Payload->SetImage(QByteArray("not a picture"));
        // A member of its own, referring to no part (one that did would hold its part).
        TZEVMapObjectMem member;
        member.Payload = MakeShared<TPayload>();
        objects[2].Payload->EditMembers().push_back(member);

        map->LoadMapStream(next);
        fresh->LoadMapStream(next);
        ASSERT_EQ(map->Objects().size(), fresh->Objects().size());
        for (size_t i = 0; i < fresh->Objects().size(); ++i) {
            const TZEVMapObjectMem& got = map->Objects()[i];
            const TZEVMapObjectMem& want = fresh->Objects()[i];
            SCOPED_TRACE(i);
            ASSERT_EQ(bool(got.Payload), bool(want.Payload));
            if (!want.Payload) continue;
            EXPECT_EQ(got.Payload->Bytes, want.Payload->Bytes);
            EXPECT_EQ(got.Payload->Image(), want.Payload->Image());
            EXPECT_EQ(got.Payload->Members().size(), want.Payload->Members().size());
        }
    }
}

TEST(PayloadStore, StoragePartsGoWithTheirObjects) {
    TPayloadStore store;
    const TExtraBlock extra{7};
    const uint8_t bytes[16] = {1, 2, 3};
    TZEVMapObjectMem line, house;
    line.Payload = store.NewPayload(bytes, sizeof bytes);
    house.Payload = store.NewPayload();
    store.NewAddress(house.Address);
    house.SetExtra(extra); // held beside the store: it refers to no part
    store.Finish();
    EXPECT_EQ(store.PartsHeld(), 1u);
    // Each kind of reference holds the part alone, copied or moved.
    TZEVMapObjectMem address;
    address.Address = house.Address;
    TSharedRef<TPayload> moved = std::move(house.Payload);
    EXPECT_FALSE(house.Payload);
    EXPECT_EQ(house.Extra(), nullptr);
    line = TZEVMapObjectMem();
    house = TZEVMapObjectMem();
    EXPECT_EQ(store.PartsHeld(), 1u);
    EXPECT_EQ((*moved->Extra())[0], 7);
    address = TZEVMapObjectMem();
    EXPECT_EQ(store.PartsHeld(), 1u);
    moved.reset();
    EXPECT_EQ(store.PartsHeld(), 0u);
}

TEST(SharedRef, OwnReferentsAreCountedAndFreedWithTheirLastReference) {
    struct Counted {
        int* alive;
        explicit Counted(int* a) : alive(a) { ++*alive; }
        ~Counted() { --*alive; }
    };
    int alive = 0;
    {
        TSharedRef<Counted> a = MakeShared<Counted>(&alive);
        EXPECT_TRUE(a.IsOwn());
        TSharedRef<Counted> b = a;
        EXPECT_EQ(a, b);
        a.reset();
        EXPECT_FALSE(a);
        EXPECT_EQ(alive, 1);
        a = b;
        a = a; // self-assignment keeps it
        b = nullptr;
        EXPECT_EQ(alive, 1);
        TSharedRef<Counted> c = std::move(a);
        EXPECT_FALSE(a);
        EXPECT_EQ(alive, 1);
    }
    EXPECT_EQ(alive, 0);
}

// A group assigned the reference its own member holds: the member goes with the old
// payload, the reference it held must not.
TEST(SharedRef, AReferenceTakenFromInsideItsOldReferentStays) {
    TZEVMapObjectMem group;
    group.Kind = cGroup;
    group.Payload = MakeShared<TPayload>();
    TZEVMapObjectMem member;
    member.Payload = MakeShared<TPayload>();
    member.Payload->Bytes = {1, 2, 3, 4, 5, 6, 7, 8};
    group.Payload->EditMembers().push_back(member);
    member = TZEVMapObjectMem();
    group.Payload = group.Payload->Members()[0].Payload;
    EXPECT_EQ(group.Payload->Bytes, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

// For payloads copied into the store's chunks and for those left in a stream given up.
TEST(PayloadStore, ReadsPastAPayloadFault) {
    for (const bool givenUp : {false, true}) {
        SCOPED_TRACE(givenUp);
        auto map = makeMap();
        const QByteArray stream = storeStream();
        if (givenUp)
            map->LoadMapStream(QByteArray(stream.constData(), stream.size()));
        else
            map->LoadMapStream(stream);
        for (const size_t i : {size_t(0), size_t(3)}) {
            const TPayloadBytes& b = map->Objects()[i].Payload->Bytes;
            ASSERT_TRUE(b.InStore());
#ifndef NDEBUG
            EXPECT_DEATH(static_cast<void>(b[b.size()]), "out of range");
#endif
#ifdef STORE_TEST_ASAN
            // The byte after a payload belongs to no payload, as past a heap block.
            EXPECT_DEATH(static_cast<void>(*static_cast<const volatile uint8_t*>(b.data() + b.size())), "");
#endif
        }
    }
}

// A stream given up to the map leaves the payloads in it: the objects read are those
// of a stream the map copies from, for every version and for a stream cut short.
TEST(PayloadStore, GivenUpStreamLoadsTheSameObjects) {
    auto copied = makeMap();
    auto given = makeMap();
    for (int version = 1; version <= 14; ++version) {
        SCOPED_TRACE(version);
        const QByteArray stream = mapStreamBytes(allKindsMap(version));
        for (const qsizetype cut : {qsizetype(0), qsizetype(7)}) {
            const QByteArray bytes = stream.left(stream.size() - cut);
            bool copyThrew = false, givenThrew = false;
            try {
                copied->LoadMapStream(bytes);
            } catch (const TMapStreamError&) {
                copyThrew = true;
            }
            try {
                given->LoadMapStream(QByteArray(bytes.constData(), bytes.size()));
            } catch (const TMapStreamError&) {
                givenThrew = true;
            }
            EXPECT_EQ(copyThrew, givenThrew);
            expectSameObjects(copied->Objects(), given->Objects());
        }
    }
}

// The payloads of a stream given up stay valid for as long as any object holds them;
// bytes the caller still shares are never written, and an edit in place of one object
// leaves the others as they were.
TEST(PayloadStore, GivenUpStreamLivesWithItsObjectsAndSharedBytesStayTheCallers) {
    auto map = makeMap();
    map->LoadMapStream(storeStream());
    const TZEVMapObjectMem held = map->Objects()[1];
    const TZEVMapObjectMem member = map->Objects()[4].Payload->Members()[0];
    ASSERT_TRUE(held.Payload->Bytes.InStore());
    map->LoadMapStream(mapStreamBytes(allKindsMap(14)));
    map->ClearMap();
    map.reset();
    EXPECT_EQ(pointsOf(held), (std::vector<TMapPoint>{{20, 0}, {30, 0}, {30, 5}}));
    EXPECT_EQ(pointsOf(member), (std::vector<TMapPoint>{{1, 1}, {2, 2}}));

    map = makeMap();
    const QByteArray mine = storeStream();
    QByteArray shared = mine;
    map->LoadMapStream(std::move(shared));
    TZEVMapObjectMem& first = map->Objects()[0];
    map->SetNodeOf(first, 1, 11, 1);
    EXPECT_TRUE(first.Payload->Bytes.InStore());
    EXPECT_EQ(mine, storeStream());

    map->LoadMapStream(storeStream());
    map->SetNodeOf(map->Objects()[0], 1, 11, 1);
    EXPECT_EQ(pointsOf(map->Objects()[0]), (std::vector<TMapPoint>{{0, 0}, {11, 1}}));
    EXPECT_EQ(pointsOf(map->Objects()[1]), (std::vector<TMapPoint>{{20, 0}, {30, 0}, {30, 5}}));
    EXPECT_EQ(pointsOf(map->Objects()[4].Payload->Members()[0]), (std::vector<TMapPoint>{{1, 1}, {2, 2}}));
}

// The index rounds world coordinates to cells to nearest with ties to even.
TEST(ModelIndex, CellsRoundLikeTheEngine) {
    TZevMapList list;
    std::vector<float> xs = {0,     499,   500,   501,    1500,  2500,   -500,    -1500,    -2500,
                             63499, 63500, 64500, -64500, 1e30f, -1e30f, 0.4999f, 123456.5f};
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> any(-70000, 70000);
    for (int i = 0; i < 200; ++i)
        xs.push_back(any(rng));
    for (float x : xs) {
        TZEVMapObjectMem o;
        o.Bounds.Fill({x, -x});
        list.push_back(o);
    }
    TZEVMapObjectMem odd;
    odd.Bounds.Fill({std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()});
    list.push_back(odd);

    TZevMapIndex index(&list);
    index.SetEnabled(true);
    auto expected = [](float v) {
        if (std::isnan(v)) return 64;
        if (std::fabs(v) > 1e9f) return v > 0 ? 127 : 0;
        return int(std::clamp<int64_t>(plat::Round(double(v) / 1000) + 64, 0, 127));
    };
    for (size_t i = 0; i < list.size(); ++i) {
        TCellRect rect;
        ASSERT_TRUE(index.ObjectCells(int(i), rect));
        const TMapPoint p = list[i].Bounds[0];
        EXPECT_EQ(rect.C0, expected(p.X)) << p.X;
        EXPECT_EQ(rect.C1, expected(p.X)) << p.X;
        EXPECT_EQ(rect.R0, expected(p.Y)) << p.Y;
        const auto& cell = index.Cell(rect.C0, rect.R0);
        EXPECT_NE(std::find(cell.begin(), cell.end(), int32_t(i)), cell.end()) << p.X;
    }
}

// Building the whole index at once gives the cells that adding one object after
// another gives.
TEST(ModelIndex, RebuildMatchesAddingOneByOne) {
    auto map = makeMap();
    map->SetUseIndex(true);
    MapStreamPlan plan = allKindsMap(14);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> at(-66000, 66000);
    for (int i = 0; i < 300; ++i) {
        const float x = at(rng), y = at(rng);
        plan.Objects.push_back(lineSpec(100 + i, {{x, y}, {x + 2500, y + float(i % 7) * 400}}));
    }
    map->LoadMapStream(mapStreamBytes(plan));
    const TZevMapIndex& built = map->Index();

    TZevMapIndex added(nullptr);
    added.SetEnabled(true);
    added.SetList(&map->Objects());
    added.ClearIndex();
    for (int i = 0; i < map->ObjectCount(); ++i)
        added.AddToIndex(i);
    for (int c = 0; c < built.Columns(); ++c)
        for (int r = 0; r < built.Rows(); ++r)
            ASSERT_EQ(built.Cell(c, r), added.Cell(c, r)) << c << "," << r;
}

} // namespace

// A payload is held in the store up to TPayloadBytes::kMaxInStore bytes and on its own
// past that; its object may have an address and an extra block or not. Each layout,
// read from a stream the map takes and from one it copies, keeps its blocks when the
// editor gives the object an address or takes it away, and in copies that outlive the map.
TEST(PayloadStore, EachLayoutKeepsItsBlocksThroughEditsAndOutlivesItsMap) {
    struct Case {
        int points;
        bool address;
        bool extra;
    };
    constexpr int kMostInStore = int(TPayloadBytes::kMaxInStore / 8);
    const Case cases[] = {
        {1, false, false},
        {2, true, false},
        {2, false, true},
        {3, true, true},
        {kMostInStore, true, false},
        {kMostInStore + 1, false, true},
        {kMostInStore + 1, true, true},
        {9000, false, false},
    };
    for (const Case& c : cases) {
        for (const bool adopted : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.points << " points, address " << c.address << ", extra "
                                            << c.extra << (adopted ? ", stream taken" : ", stream copied"));
            std::vector<MapPointSpec> shape;
            std::vector<TMapPoint> points;
            for (int i = 0; i < c.points; ++i) {
                shape.push_back({float(i), float(i % 7)});
                points.push_back({float(i), float(i % 7)});
            }
            MapStreamPlan plan;
            MapObjectSpec line = lineSpec(1, shape);
            if (c.address) line.Address = MapAddressSpec{-1, 7, "12a", 3, "4"};
            if (c.extra) line.Extra = QByteArray(51, 'e');
            plan.Objects.push_back(line);
            plan.Objects.push_back(lineSpec(2, {{0, 0}, {1, 1}}));
            const QByteArray stream = mapStreamBytes(plan);
            auto map = makeMap();
            if (adopted)
                map->LoadMapStream(QByteArray(stream.constData(), stream.size()));
            else
                map->LoadMapStream(QByteArrayView(stream));
            ASSERT_EQ(map->ObjectCount(), 2);

            const TZEVMapObjectMem& read = map->Objects()[0];
            EXPECT_EQ(read.Payload->Bytes.InStore(), size_t(c.points) * 8 <= TPayloadBytes::kMaxInStore);
            EXPECT_EQ(read.Payload->Bytes.size(), size_t(c.points) * 8);
            EXPECT_EQ(pointsOf(read), points);
            ASSERT_EQ(read.Address != nullptr, c.address);
            if (c.address) {
                EXPECT_EQ(read.Address->House2, QByteArray("4"));
            }
            ASSERT_EQ(read.Extra() != nullptr, c.extra);
            if (c.extra) {
                EXPECT_EQ(read.Extra()->at(50), 'e');
            }
            const TZEVMapObjectMem held = read; // a handler's copy
            TZEVMapObjectMem deep;
            CopyObject(read, deep);

            map->LoadObject(0);
            map->CurrentAdres =
                c.address
                    ? TAdres{}
                    : TAdres{QStringLiteral("Город"), QStringLiteral("Мира"), QStringLiteral("5"), {}, {}};
            map->PostObject();
            const TZEVMapObjectMem& edited = map->Objects()[0];
            EXPECT_EQ(edited.HasAddress, c.address ? 0 : 1);
            ASSERT_EQ(edited.Address != nullptr, !c.address);
            if (!c.address) {
                EXPECT_EQ(edited.Address->House, QByteArray("5"));
            }
            EXPECT_EQ(edited.Extra() != nullptr, c.extra) << "the extra block stays with the payload";
            EXPECT_EQ(pointsOf(edited), points);
            EXPECT_EQ(pointsOf(map->Objects()[1]), (std::vector<TMapPoint>{{0, 0}, {1, 1}}));

            map->ClearMap();
            map.reset();
            const TZEVMapObjectMem* const copies[] = {&held, &deep};
            for (const TZEVMapObjectMem* copy : copies) {
                EXPECT_EQ(pointsOf(*copy), points);
                ASSERT_EQ(copy->Address != nullptr, c.address);
                if (c.address) {
                    EXPECT_EQ(copy->Address->House, QByteArray("12a"));
                }
                ASSERT_EQ(copy->Extra() != nullptr, c.extra);
                if (c.extra) {
                    EXPECT_EQ(copy->Extra()->at(0), 'e');
                }
            }
            EXPECT_FALSE(deep.Payload->Bytes.InStore());
            if (c.extra) {
                EXPECT_NE(deep.Extra(), held.Extra()) << "a deep copy has an extra block of its own";
            }
        }
    }
}

// A stream taken by the map keeps only its payloads: they are moved together, in
// stretches of the stream, each to the front of its own. Read on one thread and on
// several, every case loads what a copied stream loads, its payloads packed (a red
// zone apart under AddressSanitizer) but where a stretch begins, and records copied
// out of the map keep their bytes through reloads over it and after it is gone.
TEST(PayloadStore, ATakenStreamKeepsItsPayloadsPackedThroughReloads) {
    constexpr int kMostInStore = int(TPayloadBytes::kMaxInStore / 8);
#ifdef STORE_TEST_ASAN
    constexpr size_t kGap = 16;
#else
    constexpr size_t kGap = 0;
#endif
    const auto lines = [](std::initializer_list<int> pointCounts, int repeat, bool addressed) {
        MapStreamPlan plan = allKindsMap(14);
        plan.Objects.clear();
        int id = 0;
        for (int r = 0; r < repeat; ++r)
            for (const int n : pointCounts) {
                std::vector<MapPointSpec> shape;
                for (int i = 0; i < n; ++i)
                    shape.push_back({float(id * 10 + i), float((id + i) % 5)});
                MapObjectSpec o = lineSpec(++id, shape);
                if (addressed) o.Address = MapAddressSpec{1, int16_t(id % 9), "7", -1, {}};
                plan.Objects.push_back(o);
            }
        return mapStreamBytes(plan);
    };
    // More addressed objects than a store part has room for: the payloads span parts.
    const QByteArray acrossParts = lines({2, 3, 1, 6}, 2600, true);
    const struct {
        const char* name;
        QByteArray stream;
    } cases[] = {
        {"no objects", lines({}, 0, false)},
        {"one object", lines({2}, 1, false)},
        {"around the in-store limit", lines({1, kMostInStore, 2, kMostInStore + 1, 3, kMostInStore - 1}, 3, false)},
        {"across parts", acrossParts},
        {"cut half way", acrossParts.left(acrossParts.size() / 2)},
    };
    const QByteArray other = lines({4, 2}, 900, true);
    for (const auto& c : cases) {
        for (const bool split : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (split ? ", several threads" : ", one thread"));
            auto copied = makeMap();
            auto taken = makeMap();
            taken->LoadMapStream(mapStreamBytes(allKindsMap(14))); // texts measured: a split load may split
            taken->SplitLoadFrom = split ? 2 : std::numeric_limits<int32_t>::max();
            bool copyThrew = false, takenThrew = false;
            try {
                copied->LoadMapStream(QByteArrayView(c.stream));
            } catch (const TMapStreamError&) {
                copyThrew = true;
            }
            try {
                taken->LoadMapStream(QByteArray(c.stream.constData(), c.stream.size()));
            } catch (const TMapStreamError&) {
                takenThrew = true;
            }
            EXPECT_EQ(copyThrew, takenThrew);
            ASSERT_NO_FATAL_FAILURE(expectSameObjects(copied->Objects(), taken->Objects()));

            int breaks = 0;
            const TPayloadBytes* last = nullptr;
            for (const TZEVMapObjectMem& o : taken->Objects()) {
                const TPayloadBytes& b = o.Payload->Bytes;
                EXPECT_EQ(b.InStore(), b.size() <= TPayloadBytes::kMaxInStore);
                if (!b.InStore()) continue;
                if (last != nullptr) {
                    const uint8_t* const end = last->data() + last->size();
                    breaks += b.data() < end || b.data() > end + kGap;
                }
                last = &b;
            }
            EXPECT_LE(breaks, 3) << "payloads of a stretch lie side by side";

            TZevMapList held, want;
            for (size_t i = 0; i < taken->Objects().size(); i += 7) {
                held.push_back(taken->Objects()[i]); // shares what the map's record holds
                CopyObject(taken->Objects()[i], want.emplace_back());
            }
            for (const QByteArray* next : {&other, &c.stream}) {
                try {
                    taken->LoadMapStream(QByteArray(next->constData(), next->size()));
                } catch (const TMapStreamError&) {
                }
            }
            ASSERT_NO_FATAL_FAILURE(expectSameObjects(copied->Objects(), taken->Objects()));
            ASSERT_NO_FATAL_FAILURE(expectSameObjects(held, want));
            taken->ClearMap();
            taken.reset();
            expectSameObjects(held, want);
        }
    }
}
