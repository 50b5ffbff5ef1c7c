// The suggestion lists under the rubric, street and house edits of the search
// page: matching, the entries a list shows and the houses of a street.
#pragma once

#include "towndata/model.h"

#include <QString>
#include <QStringList>

// TBase.FilteredStreets := the streets whose folded name contains Text (folded);
// an empty text leaves the list as it is.
void FilterStreets(TBase& Base, const QString& Text);
// The street's FilteredHouses: all for an empty text, else those containing Text.
void FilterHouses(TStreet& Street, const QString& Text);
// The suggestion limit from the settings window's hidden "200" as typed there;
// 200 when it is no number.
int SuggestionLimit(const QString& Setting);
// The entries of a list of kind 1 (rubrics) or 2 (streets) for the matching names
// and the edit's text: the names, the not-found line or the limit line.
QStringList SuggestionEntries(int Kind, const QStringList& Names, const QString& EditText, int Limit);

// Fills Street.Houses with the house numbers the town map gives the street;
// false when that failed.
bool CollectStreetHouses(TTown& Town, TStreet& Street);
