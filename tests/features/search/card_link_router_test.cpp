/*
 * Checks how a CardLinkRouter hands card links to the handlers registered for their text style.
 * CardLinkRecorder objects register themselves for a list of styles on construction and store what
 * reaches them, so a test routes a link and then compares handlerOf(), the result of route() and
 * the recorded links. The router refers to handlers it does not own, so the second test destroys
 * one and checks that no style still leads to it.
 */
#include "features/cards/card_link_router.h"
#include "features/cards/rv_styles.h"
#include "tests/support/card_link_recorder.h"
#include "towndata/model.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace rvs;

namespace {

// Only the town, style, tag and text matter to these tests; the two null pointers and the 3 just
// fill the remaining fields.
CardLink linkOf(TTown& town, int style, int32_t tag, const QString& text) {
    return CardLink{town, nullptr, nullptr, 3, style, tag, text};
}

} // namespace

// A registered style reaches its handler once, with the clicked item's tag and
// text; any other style reaches nobody.
TEST(CardLinkRouter, EachStyleReachesOnlyItsHandler) {
    TTown town(1, QStringLiteral("Город"), QString(), 2026, 12);
    CardLinkRouter router;
    testsupport::CardLinkRecorder rubrics(router, {sTopics, sUserTopics});
    testsupport::CardLinkRecorder coupon(router, {sDiscont});
    const struct {
        int style;
        testsupport::CardLinkRecorder* handler; // nullptr: nobody registered it
    } cases[] = {
        {sTopics, &rubrics}, {sUserTopics, &rubrics}, {sDiscont, &coupon},
        {sUrl, nullptr},     {sAgentShow, nullptr},   {kTextStyleCount + 4, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        // The recorders keep their links from one case to the next, so each case compares the
        // growth of both lists, not their length.
        const size_t before[] = {rubrics.links.size(), coupon.links.size()};
        EXPECT_EQ(router.handlerOf(c.style), c.handler);
        // The tag depends on the style, so a link left over from an earlier case could not pass
        // for this one.
        EXPECT_EQ(router.route(linkOf(town, c.style, 40 + c.style, QStringLiteral("текст"))), c.handler != nullptr);
        const size_t after[] = {rubrics.links.size(), coupon.links.size()};
        EXPECT_EQ(after[0] - before[0], c.handler == &rubrics ? 1u : 0u);
        EXPECT_EQ(after[1] - before[1], c.handler == &coupon ? 1u : 0u);
        if (c.handler == nullptr) continue;
        const testsupport::CardLinkRecorder::Link& got = c.handler->links.back();
        EXPECT_EQ(got.town, &town);
        EXPECT_EQ(got.style, c.style);
        EXPECT_EQ(got.tag, 40 + c.style);
        EXPECT_EQ(got.text, QStringLiteral("текст"));
    }
}

// A second handler of a style takes it over; a handler that goes gives up only
// its own styles, and its links then do nothing.
TEST(CardLinkRouter, HandlersThatGoLeaveNothingBehind) {
    TTown town(1, QStringLiteral("Город"), QString(), 2026, 12);
    CardLinkRouter router;
    testsupport::CardLinkRecorder stays(router, {sTopics, sDiscont});
    std::optional<testsupport::CardLinkRecorder> goes;
    goes.emplace(router, std::initializer_list<int>{sDiscont, sAllAgents});
    // The later registration wins: sDiscont now leads to the second recorder, while the first
    // keeps sTopics.
    EXPECT_EQ(router.handlerOf(sDiscont), &*goes);
    EXPECT_TRUE(router.route(linkOf(town, sDiscont, 7, QString())));
    EXPECT_TRUE(stays.links.empty());
    ASSERT_EQ(goes->links.size(), 1u);

    // Destroying the recorder must take its styles out of the router. sDiscont does not fall back
    // to the recorder that held it before; it has no handler from here on.
    goes.reset();
    for (int style : {sDiscont, sAllAgents}) {
        EXPECT_EQ(router.handlerOf(style), nullptr) << style;
        EXPECT_FALSE(router.route(linkOf(town, style, 7, QString()))) << style;
    }
    EXPECT_EQ(router.handlerOf(sTopics), &stays);
    EXPECT_TRUE(router.route(linkOf(town, sTopics, 1, QStringLiteral("Хлеб"))));
    ASSERT_EQ(stays.links.size(), 1u);
    EXPECT_EQ(stays.links[0].text, QStringLiteral("Хлеб"));
    // Unregistering twice, or a handler that never registered, changes nothing.
    testsupport::CardLinkRecorder never(router, {});
    router.unregister(never);
    router.unregister(stays);
    router.unregister(stays);
    EXPECT_EQ(router.handlerOf(sTopics), nullptr);
}
