// Directory texts for the search: a card made of its searched texts in one call,
// and words planted in a generated directory so that a search finds a known
// number of cards at any size.
#pragma once

#include "townbuilder/town_db.h"

namespace townbuilder {

// A card with one rubric and one address (one phone when phone is not empty).
// The texts are UTF-8.
Card directoryCard(int id, const char* title, const char* rubric, const char* street, const char* number,
                   const char* phone, const char* memo = "");

} // namespace townbuilder
