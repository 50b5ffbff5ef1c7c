// The details of one card (rubrics, site, e-mail, discount, addresses with their
// phones), fetched from the town's directory when the card is opened.
#pragma once

#include "towndata/model.h"

// Does nothing when the card's rubrics are loaded already; a card without rubric
// rows is queried again at every opening.
void LoadCardDetails(TTown& Town, TMain& Card);
