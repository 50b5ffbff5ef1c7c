// The decisions of a click on the town map: whether a release is a click, the
// building query, and the texts of the balloon and of the region map's question.
#pragma once

#include "map/object_model.h"
#include "platform/db.h"
#include "towndata/model.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// A release acts as a click only with the drag tool, with a cursor outside the
// edge-scroll ones (1000..1007), and when the window moved along neither axis.
bool IsMapClick(int Tool, int Cursor, float StartXWind, float StartYWind, float XWind, float YWind);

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
