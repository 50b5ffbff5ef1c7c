#include "map_test_util.h"

#include "map/street_index.h"
#include "townbuilder/street_search_map.h"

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
    twice.Address = std::make_shared<TAddressBlock>(*twice.Address);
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

} // namespace
