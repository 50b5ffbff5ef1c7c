/*
 * Checks the starting values of the model types, the shared ownership of cards, and which names
 * count as regions.
 */
#include "towndata/model.h"

#include <gtest/gtest.h>

TEST(Model, InitialValues) {
    TBase base;
    EXPECT_EQ(base.TransportMode, -1);
    EXPECT_EQ(base.NedvMode, -1);
    EXPECT_EQ(base.CardMode, -1);
    THistory history;
    EXPECT_EQ(history.Top, -1);
    EXPECT_EQ(history.Position, -1);
    TTown town(3, "Alpha", "/p/alpha", 2009, 7);
    EXPECT_EQ(town.Id, 3);
    ASSERT_NE(town.Options, nullptr);
    EXPECT_EQ(town.Options->BalloonColor, 15915452);
    EXPECT_FALSE(town.Loaded || town.Opened || town.Ready || town.RegionSearch);
    TDiscont discount;
    EXPECT_EQ(discount.Id, -1);
}

TEST(Model, CardOutlivesTheWorkingSetWhileASnapshotHoldsIt) {
    TBase base;
    auto card = std::make_shared<TMain>();
    card->Id = 7;
    card->Addresses.push_back(std::make_shared<TAdr>());
    base.Mains.push_back(card);
    std::weak_ptr<TMain> watch = card;
    card.reset();

    auto snapshot = std::make_shared<TBase>();
    snapshot->Mains = base.Mains;
    // The snapshot copied the pointers, not the cards, so clearing the working list leaves the
    // card alive and a change through one holder shows in the other.
    base.Mains.clear();
    ASSERT_FALSE(watch.expired());
    watch.lock()->Expanded = true;
    EXPECT_TRUE(snapshot->Mains[0]->Expanded);
    snapshot.reset();
    EXPECT_TRUE(watch.expired());
}

TEST(Model, RegionNames) {
    for (const char* n : {"Новгородская область", "ОБЛАСТЬ", "Республика Карелия", "Россия", "вся россия"})
        EXPECT_TRUE(IsRegionName(QString::fromUtf8(n))) << n;
    // "Новгород" is a prefix of the accepted "Новгородская область"; the town's name alone must
    // not match.
    for (const char* n : {"Новгород", "Alpha", ""}) EXPECT_FALSE(IsRegionName(QString::fromUtf8(n))) << n;
}
