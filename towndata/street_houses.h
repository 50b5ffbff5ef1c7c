// The houses of a street as the town map holds them: the house keys and the
// street's house list, for the map's clicks and the search edits alike.
#pragma once

#include "towndata/model.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class TCartorix;

// The shared house key (NormalizeHouseNumber): plain string order is numeric
// order by the leading number, then by the suffix.
void HouseSortKey(const QString& Number, QString& Key);
QString HouseSortKey(const QString& Number);

// The houses of a street (upper-case) in one pass: the keys (HouseSortKey) of the
// objects with that street and a house or, failing that, that second street and
// a second house, sorted, each once; and those objects in list order.
struct TStreetHouses {
    QStringList Keys;
    QStringList Numbers; // the keys trimmed
    std::vector<int32_t> Objects;
};
TStreetHouses StreetHouses(const TCartorix& Map, const QString& StreetUpper);
// The street's house list from such numbers (blank ones left out); false when it has none.
bool FillStreetHouses(TStreet& Street, const QStringList& Numbers);
