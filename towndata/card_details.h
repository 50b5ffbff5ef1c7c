// The details of one card (rubrics, site, e-mail, discount, user comment,
// addresses with their phones and work times), fetched from the town's directory
// when the card is opened, the town's weekly schedules they refer to, and the two
// card queries of the map (a result marker's cards, one card by id).
#pragma once

#include "towndata/data_module.h"
#include "towndata/model.h"

// Does nothing when the card's rubrics are loaded already; a card without rubric
// rows is queried again at every opening.
void LoadCardDetails(TTown& Town, TMain& Card);

// Fills TBase.WorkTimes from the table worktime in row order. Silent: a missing
// table or column ends the loading with the records read completely.
void LoadWorkTimes(TTown& Town);

// The stored form of a phone number of the directory: the trimmed text, regrouped
// by its length for the voice, fax, mobile and "i" kinds and then followed by
// two blanks; any other kind stays as trimmed. Positions count characters.
QString FormatPhoneNumber(const QString& Kind, const QString& Phone);

// The ids of a marker text, each ended by ";": the pieces that read as integers;
// text after the last ";" is no id.
std::vector<int32_t> MarkerCardIds(const QString& Ids);
// The cards of a marker text in the directory query QMain by title, as Town's
// result with the header "Выборка по карте (n)"; the caller shows them.
TCardRows QueryCardsByIds(TTown& Town, const QString& Ids);
// Opens QMain on the card with that id as Town's result; the caller shows it.
TCardRows QueryCardById(TTown& Town, int32_t Id);
