// The links of the card views that features act on: a feature registers the
// text styles it handles, and the view hands each clicked link of those styles
// to it. A style nobody registered does nothing.
#pragma once

#include <QString>

#include <cstdint>
#include <map>

class TTown;

namespace plat {
class RichView;
class RVData;
} // namespace plat

// A clicked link: the town it belongs to, the view and the item clicked.
struct CardLink {
    TTown& Town;
    plat::RichView* View = nullptr;
    plat::RVData* Data = nullptr;
    int ItemNo = -1;
    int Style = -1;
    int32_t Tag = 0;
    QString Text;
};

class CardLinkHandler {
public:
    virtual ~CardLinkHandler() = default;
    virtual void cardLink(const CardLink& link) = 0;
};

class CardLinkRouter {
public:
    // Links of style go to handler from now on, in place of whoever had them.
    void registerStyle(int style, CardLinkHandler& handler);
    // Handler gets no more links; the styles others registered stay theirs.
    void unregister(CardLinkHandler& handler);
    // The handler of style, nullptr when none.
    CardLinkHandler* handlerOf(int style) const;
    // Hands the link to the handler of its style; false when there is none.
    bool route(const CardLink& link) const;

private:
    std::map<int, CardLinkHandler*> handlers_;
};
