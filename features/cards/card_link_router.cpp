/*
 * Maps a link's text style to the one handler that acts on it. Handlers are kept as plain pointers
 * and not owned, so each must be unregistered before it is destroyed.
 */
#include "features/cards/card_link_router.h"

#include <iterator>

void CardLinkRouter::registerStyle(int style, CardLinkHandler& handler) {
    handlers_[style] = &handler;
}

void CardLinkRouter::unregister(CardLinkHandler& handler) {
    // erase returns the next valid iterator, which lets the loop remove several styles of one
    // handler.
    for (auto it = handlers_.begin(); it != handlers_.end();)
        it = it->second == &handler ? handlers_.erase(it) : std::next(it);
}

CardLinkHandler* CardLinkRouter::handlerOf(int style) const {
    const auto it = handlers_.find(style);
    return it != handlers_.end() ? it->second : nullptr;
}

bool CardLinkRouter::route(const CardLink& link) const {
    CardLinkHandler* handler = handlerOf(link.Style);
    if (handler == nullptr) return false;
    handler->cardLink(link);
    return true;
}
