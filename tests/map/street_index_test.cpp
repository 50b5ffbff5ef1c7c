#include "map_test_util.h"

#include "map/street_index.h"
#include "townbuilder/street_search_map.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

std::vector<int32_t> vec(std::span<const int32_t> s) {
    return {s.begin(), s.end()};
}

TEST(HouseKey, DigitsAndSuffixPaddedAndUpperCased) {
    const QString b = QStringLiteral(" ");
    struct Case {
        QString house, key;
    } cases[] = {
        {QStringLiteral("12а"), b.repeated(3) + "12" + QStringLiteral("А") + b.repeated(4)},
        {QStringLiteral("  7"), b.repeated(4) + "7" + b.repeated(5)}, // leading blanks go first
        {QStringLiteral("5 корп 2  "), b.repeated(4) + "5" + QStringLiteral(" КОРП 2")},
        {QStringLiteral("123456"), "123456" + b.repeated(5)}, // long numbers are kept
        {QStringLiteral("б"), b.repeated(5) + QStringLiteral("Б") + b.repeated(4)},
        {QString(), b.repeated(10)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormalizeHouseNumber(c.house), c.key) << c.house.toStdString();

    // Keys order houses by their number, then by the suffix.
    QStringList houses{"10а", "2", "10", "1", "ё", "10Б"};
    std::sort(houses.begin(), houses.end(), [](const QString& a, const QString& b) {
        return NormalizeHouseNumber(a) < NormalizeHouseNumber(b);
    });
    EXPECT_EQ(houses, (QStringList{"ё", "1", "2", "10", "10а", "10Б"}));
}

TEST(HouseKey, LongTextsAreCut) {
    // The house text is cut to 100 before its number is split off.
    const QString house = "7" + QString(149, QLatin1Char('x'));
    EXPECT_EQ(NormalizeHouseNumber(house), "    7" + QString(99, QLatin1Char('X')));
    // Leading blanks count towards the 100.
    EXPECT_EQ(NormalizeHouseNumber(QString(98, QLatin1Char(' ')) + "1234"), "   12     ");
    // The 100 cut comes before the 255 cut of the rest.
    EXPECT_EQ(NormalizeHouseNumber(QString(300, QLatin1Char('y'))).size(), 105);
}

TEST(StreetIndex, ObjectsOfAStreetInMapOrderThroughEitherStreet) {
    auto map = makeMap();
    map->LoadMapStream(townbuilder::mapStreamBytes(townbuilder::streetSearchPlan()));
    ASSERT_EQ(map->ObjectCount(), 9);
    TStreetIndex index;
    EXPECT_TRUE(index.Refresh(*map));
    EXPECT_FALSE(index.Refresh(*map)); // once per load
    EXPECT_EQ(vec(index.ObjectsOf(*map, QStringLiteral("ЛЕСНАЯ"))), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(vec(index.ObjectsOf(*map, QStringLiteral("САДОВАЯ"))), (std::vector<int32_t>{2, 7}));
    EXPECT_EQ(vec(index.ObjectsOf(2)), (std::vector<int32_t>{2, 7}));
    for (const QString& none : {QString(), QStringLiteral("лесная"), QStringLiteral("НЕТ ТАКОЙ")})
        EXPECT_TRUE(index.ObjectsOf(*map, none).empty()) << none.toStdString();
    for (int code : {-1, 4, 32767, 32768, 70000})
        EXPECT_TRUE(index.ObjectsOf(code).empty()) << code;

    // An object carrying one street twice is listed once.
    TZEVMapObjectMem twice = map->Objects()[0];
    twice.Address = MakeShared<TAddressBlock>(*twice.Address);
    twice.Address->StreetCode2 = twice.Address->StreetCode;
    map->Objects().push_back(twice);
    map->Header().ObjectCount = 10;
    EXPECT_TRUE(index.Refresh(*map)); // the count changed
    EXPECT_EQ(vec(index.ObjectsOf(0)), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 9}));

    // Another load of the same count builds again.
    map->LoadMapStream(townbuilder::mapStreamBytes(townbuilder::streetSearchPlan()));
    map->Objects().push_back(twice);
    map->Header().ObjectCount = 10;
    EXPECT_TRUE(index.Refresh(*map));
    map->ClearMap();
    EXPECT_TRUE(index.Refresh(*map));
    EXPECT_TRUE(index.ObjectsOf(0).empty());
}

// The houses and objects of every street, as a fresh index gives them.
std::vector<std::pair<QStringList, std::vector<int32_t>>> everyStreet(const TStreetIndex& index) {
    std::vector<std::pair<QStringList, std::vector<int32_t>>> out(6);
    for (int code = 0; code < 6; ++code) index.HousesOf(code, out[size_t(code)].first, out[size_t(code)].second);
    return out;
}

TEST(StreetIndex, HousesOfAStreetKeyedOnceThroughEitherStreet) {
    auto map = makeMap();
    map->LoadMapStream(townbuilder::mapStreamBytes(townbuilder::streetSearchPlan()));
    QStringList keys, numbers;
    std::vector<int32_t> objects;
    map->StreetIndex().HousesOf(0, keys, objects, &numbers);
    EXPECT_EQ(numbers, (QStringList{"1", "2", "10", QStringLiteral("10А")}));
    for (QString& k : keys) k = k.trimmed();
    // The corner house counts with its second street; the street's own line has no house.
    EXPECT_EQ(keys, (QStringList{"1", "2", "10", QStringLiteral("10А")}));
    EXPECT_EQ(objects, (std::vector<int32_t>{0, 1, 2, 4, 5}));
    map->StreetIndex().HousesOf(1, keys, objects);
    EXPECT_TRUE(keys.isEmpty() && objects.empty());
    map->StreetIndex().HousesOf(-1, keys, objects);
    EXPECT_TRUE(keys.isEmpty() && objects.empty());
}

// The map's own index answers after every kind of edit as one built afresh, with the
// grid index on and off; markers added and taken at the end keep it.
TEST(StreetIndex, TheMapsIndexFollowsEveryEdit) {
    for (bool grid : {false, true}) {
        SCOPED_TRACE(grid ? "grid index on" : "grid index off");
        auto map = makeMap();
        map->SetUseIndex(grid);
        map->LoadMapStream(townbuilder::mapStreamBytes(townbuilder::streetSearchPlan()));
        auto check = [&](const char* step) {
            TStreetIndex fresh;
            fresh.Build(*map);
            EXPECT_EQ(everyStreet(map->StreetIndex()), everyStreet(fresh)) << step;
        };
        check("loaded");
        const TStreetIndex* kept = &map->StreetIndex();
        TStreetIndex watcher;
        watcher.Refresh(*map);

        map->NewObject(); // a marker: no address, at the end
        map->CurrentObject.Kind = cZametka;
        map->SetZametka({10, 10, QStringLiteral("tar-vin"), QStringLiteral("F-1"), QStringLiteral("1;")});
        map->PostObject();
        EXPECT_FALSE(watcher.Refresh(*map)) << "a marker keeps the index";
        map->DeleteObjectAt(map->ObjectCount() - 1, false);
        EXPECT_FALSE(watcher.Refresh(*map)) << "so does taking it away";
        check("marker");

        map->LoadObject(1); // Лесная 10 moves to Полевая 4: the count stays
        map->CurrentAdres.Street = QStringLiteral("Полевая");
        map->CurrentAdres.House = QStringLiteral("4");
        map->PostObject();
        check("address changed");
        map->LoadObject(0);
        map->BringToFront(0); // every index moves down by one
        check("brought to front");
        map->LoadObject(5);
        map->SendToBack(5);
        check("sent to back");
        map->DeleteObjectAt(3, false); // delete an addressed object and post another
        map->NewObject();
        map->CurrentObject.Kind = cPolygon;
        map->SetNode(0, 0, 0);
        map->SetNode(1, 9, 0);
        map->SetNode(2, 9, 9);
        map->CurrentAdres = TAdres{QString(), QStringLiteral("Лесная"), QStringLiteral("12"), {}, {}};
        map->PostObject();
        check("deleted and posted");
        map->DeleteObjectAt(map->ObjectCount() - 1, false); // the last, addressed
        check("last deleted");
        map->ClearMap();
        check("cleared");
        map->LoadMapStream(townbuilder::mapStreamBytes(townbuilder::streetSearchPlan()));
        check("loaded again");
        EXPECT_EQ(&map->StreetIndex(), kept) << "one index per map";
    }
}

} // namespace
