/*
 * Builds a fixed plan of nine equal squares in a row. house() turns a column number, codes and
 * house numbers into one square, and streetSearchPlan() lists the squares beside the name tables.
 * The codes passed to house() are those of the Streets and Towns entries, so a change to those
 * tables has to be followed in the calls.
 */
#include "townbuilder/street_search_map.h"

#include "platform/cp1251.h"

namespace townbuilder {

namespace {

// A 40 x 40 square at column I of a row along the X axis.
MapObjectSpec house(int i, int16_t town, int16_t street, const QString& number, int16_t street2 = -1,
                    const QString& number2 = {}) {
    MapObjectSpec o;
    o.ID = 100 + i;
    o.Kind = 0;
    o.Class = 13;
    // Columns start 200 apart and a square is 40 wide, leaving 160 between neighbours: i = 2 spans
    // x 400 to 440, centred on 420.
    const float x = 200.0f * float(i);
    o.Points = {{x, 0}, {x + 40, 0}, {x + 40, 40}, {x, 40}};
    o.LocalCentre = {x + 20, 20};
    o.BrushColor = 0xC0C0C0;
    o.Address = MapAddressSpec{.Town = town,
                               .Street = street,
                               .House = plat::toCp1251(number),
                               .Street2 = street2,
                               .House2 = plat::toCp1251(number2)};
    return o;
}

} // namespace

MapStreamPlan streetSearchPlan() {
    MapStreamPlan p;
    p.Mashtab = 1000;
    p.Scale = 100;
    // Codes: 0 ЛЕСНАЯ, 1 ОСТ. ЦЕНТР, 2 САДОВАЯ, 3 ПОЛЕВАЯ.
    p.Streets = {{QStringLiteral("ЛЕСНАЯ"), 0},
                 {QStringLiteral("ОСТ. ЦЕНТР"), 1},
                 {QStringLiteral("САДОВАЯ"), 2},
                 {QStringLiteral("ПОЛЕВАЯ"), 3}};
    // ПУСТОШЬ is named by no object.
    p.Towns = {
        {QStringLiteral("ДЕМОГРАД"), 0}, {QStringLiteral("ОЗЕРКИ"), 1}, {QStringLiteral("ПУСТОШЬ"), 2}};
    // One past the highest code in each table: 3 for streets, 2 for towns.
    p.NextStreetCode = 4;
    p.NextTownCode = 3;
    p.Objects = {
        house(0, 0, 0, QStringLiteral("2")),
        house(1, 0, 0, QStringLiteral("10")),
        house(2, 0, 2, QStringLiteral("5"), 0, QStringLiteral("10а")), // a corner house
        house(3, 0, 0, QString()),                                     // the street's line
        house(4, 0, 0, QStringLiteral("1")),
        house(5, 0, 0, QStringLiteral("10")),
        house(6, 0, 1, QString()),
        house(7, 1, 2, QStringLiteral("7")),
        house(8, 1, 3, QStringLiteral("3")),
    };
    // Clear of the object ids, which run from 100 to 108.
    p.NextId = 200;
    return p;
}

} // namespace townbuilder
