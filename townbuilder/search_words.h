// Directory texts for the search: a card made of its searched texts in one call,
// and a generated directory in which three planted words find a known number of
// cards at any size.
#pragma once

#include "townbuilder/town_db.h"

#include <cstdint>

namespace townbuilder {

// A card with one rubric and one address (one phone when phone is not empty).
// The texts are UTF-8.
Card directoryCard(int id, const char* title, const char* rubric, const char* street, const char* number,
                   const char* phone, const char* memo = "");

// Words no other text of searchDirectory holds, each in the memo of a known set of cards.
inline constexpr const char* kFiftyCardsWord = "Гобелен"; // 50 cards at every size
inline constexpr const char* kOnePercentWord = "Ярмарка"; // one card in a hundred
inline constexpr const char* kTenPercentWord = "Выпечка"; // one card in ten

// A directory of cards organisations in rubrics, on streets in proportion to its
// size, with titles, memos, phones, sites and e-mails in the demo town's manner
// and the three words above planted; cards >= 50. Deterministic from seed.
InfoDb searchDirectory(int cards, uint32_t seed = 1);

} // namespace townbuilder
