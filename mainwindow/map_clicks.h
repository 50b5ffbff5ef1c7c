// The decisions of a click on the town map: whether a release is a click, the
// house keys of a street, the building query, and the texts of the balloon and
// of the region map's question.
#pragma once

#include "map/object_model.h"
#include "platform/db.h"
#include "towndata/model.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class TCartorix;

// A release acts as a click only with the drag tool, with a cursor outside the
// edge-scroll ones (1000..1007), and when the window moved along neither axis.
bool IsMapClick(int Tool, int Cursor, float StartXWind, float StartYWind, float XWind, float YWind);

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

// Selects every card with an address at the building (street and house, or also
// the second pair), each once, by title; Valid is false without a street and house.
struct TBuildingQuery {
    bool Valid = false;
    QString Sql;
    plat::db::Params Params;
    QString Header;
};
TBuildingQuery BuildingQuery(const TAdres& Adres);

// The balloon of a map object: its title (empty for none) and lines; no lines
// when the street is empty.
struct TMapBalloonText {
    QString Title;
    QStringList Lines;
};
bool IsStopAddress(const TAdres& Adres);
TMapBalloonText MapBalloonText(const TAdres& Adres, int32_t Class);

// The question of a click on another town's label of a region map.
QString RegionTownQuestion(const QString& Name);
// Hides the map balloon of the town's working set, when shown.
void HideMapBalloon(TTown& town);
