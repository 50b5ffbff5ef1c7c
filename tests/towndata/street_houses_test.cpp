/*
 * Covers the sort key made from a house number, the filling of a TStreet with houses, and the
 * collecting of a street's houses from map objects. StreetHouses returns Keys, with each house
 * once and in order, and Objects, the indexes of the map objects they came from, so the two can
 * differ in length.
 */
#include "map/cartorix.h"
#include "towndata/model.h"
#include "towndata/street_houses.h"

#include <gtest/gtest.h>

namespace {

TEST(StreetHouses, HouseSortKeyOrdersNumerically) {
    // The number is set right in five places and the rest, in capitals, is padded to five, so 7
    // sorts before 12 as plain text. Longer parts are not cut, as "123456" shows.
    EXPECT_EQ(HouseSortKey(QStringLiteral("12а")), QStringLiteral("   12А    "));
    EXPECT_EQ(HouseSortKey(QStringLiteral("7 корп 2 ")), QStringLiteral("    7 КОРП 2"));
    EXPECT_EQ(HouseSortKey(QStringLiteral("123456")), QStringLiteral("123456     "));
    EXPECT_EQ(HouseSortKey(QString()), QStringLiteral("          "));
}

TEST(StreetHouses, FillKeepsOrderLeavesBlanksOutAndHousesOutliveTheStreet) {
    auto street = std::make_unique<TStreet>();
    EXPECT_TRUE(FillStreetHouses(*street, {"1", "", "2", "10А", ""}));
    QStringList numbers;
    for (const auto& h : street->Houses)
        numbers << h->Number;
    EXPECT_EQ(numbers, (QStringList{"1", "2", "10А"}));

    // Houses held elsewhere (the filtered list, a suggestion) stay valid when the
    // street is filled again, emptied, or gone.
    const RefArray<THouse> kept = street->Houses;
    EXPECT_TRUE(FillStreetHouses(*street, {"7"}));
    ASSERT_EQ(street->Houses.size(), 1u);
    EXPECT_EQ(street->Houses.front()->Number, QStringLiteral("7"));
    // With nothing but blanks the result is false, yet the houses from the previous filling are
    // still removed.
    EXPECT_FALSE(FillStreetHouses(*street, {"", ""}));
    EXPECT_TRUE(street->Houses.empty());
    street.reset();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[1]->Number, QStringLiteral("2"));
    EXPECT_EQ(kept[2]->Number, QStringLiteral("10А"));
}

// A map of addressed squares; the street's houses are found on either address.
struct StreetMap : ::testing::Test {
    TCartorix map;
    void post(float x, const QString& street, const QString& house, const QString& street1 = {},
              const QString& house1 = {}) {
        // NewObject opens the object, the nodes and address are set on it, and PostObject adds it.
        // Indexes follow the order of posting, from 0.
        map.NewObject();
        map.CurrentObject.Kind = cPolygon;
        map.SetNode(0, x, 0);
        map.SetNode(1, x + 10, 0);
        map.SetNode(2, x + 10, 10);
        map.CurrentAdres = TAdres{QString(), street, house, street1, house1};
        map.PostObject();
    }
};

TEST_F(StreetMap, HousesOfAStreetSortedOnce) {
    const QString lesnaya = QStringLiteral("Лесная");
    post(0, lesnaya, QStringLiteral("2"));
    post(20, lesnaya, QStringLiteral("10"));
    post(40, lesnaya, QStringLiteral("10а"));
    post(60, QStringLiteral("Мира"), QStringLiteral("5"), lesnaya, QStringLiteral("1"));
    post(80, lesnaya, QStringLiteral("2")); // a second object of house 2
    post(100, lesnaya, QString());          // the street itself
    post(120, QStringLiteral("Мира"), QStringLiteral("7"));
    // The name is passed in capitals and still finds the addresses posted as "Лесная".
    TStreetHouses h = StreetHouses(map, lesnaya.toUpper());
    QStringList numbers;
    for (const QString& k : h.Keys) numbers << k.trimmed();
    EXPECT_EQ(numbers, (QStringList{"1", "2", "10", "10А"}));
    // Object 3 counts through its second address and 4 as another object of house 2. Object 5 has
    // no house and 6 is on another street.
    EXPECT_EQ(h.Objects, (std::vector<int32_t>{0, 1, 2, 3, 4}));

    // A house posted later is found at once.
    post(140, lesnaya, QStringLiteral("3"));
    h = StreetHouses(map, lesnaya.toUpper());
    EXPECT_EQ(h.Keys.size(), 5);
    EXPECT_EQ(h.Objects.back(), 7);
}

} // namespace
