// A card-link handler for tests: it takes the styles it is given on a router,
// records every link handed to it, and gives the styles up when it goes.
#pragma once

#include "features/cards/card_link_router.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

namespace testsupport {

class CardLinkRecorder : public CardLinkHandler {
public:
    struct Link {
        const TTown* town;
        int style;
        int32_t tag;
        QString text;
    };

    CardLinkRecorder(CardLinkRouter& router, std::initializer_list<int> styles) : router_(router) {
        for (int style : styles) router_.registerStyle(style, *this);
    }
    ~CardLinkRecorder() override { router_.unregister(*this); }
    CardLinkRecorder(const CardLinkRecorder&) = delete;
    CardLinkRecorder& operator=(const CardLinkRecorder&) = delete;

    void cardLink(const CardLink& link) override {
        links.push_back({&link.Town, link.Style, link.Tag, link.Text});
        if (OnLink) OnLink(link);
    }

    std::vector<Link> links;
    std::function<void(const CardLink&)> OnLink; // what else a test does with each link

private:
    CardLinkRouter& router_;
};

} // namespace testsupport
