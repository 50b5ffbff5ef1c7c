#include "towndata/street_houses.h"

#include "map/cartorix.h"
#include "map/street_index.h"

void HouseSortKey(const QString& Number, QString& Key) {
    Key = NormalizeHouseNumber(Number);
}

QString HouseSortKey(const QString& Number) {
    QString key;
    HouseSortKey(Number, key);
    return key;
}

TStreetHouses StreetHouses(const TCartorix& Map, const QString& StreetUpper) {
    TStreetHouses out;
    // Dictionary names are stored once each: the street is one code.
    const int code = Map.FindStreetCode(StreetUpper);
    if (code < 0 || Map.StreetNameOf(int16_t(code)).toUpper() != StreetUpper) return out;
    Map.StreetIndex().HousesOf(code, out.Keys, out.Objects, &out.Numbers);
    return out;
}

bool FillStreetHouses(TStreet& Street, const QStringList& Numbers) {
    Street.Houses.clear();
    for (const QString& number : Numbers) {
        if (number.isEmpty()) continue;
        auto house = std::make_unique<THouse>();
        house->Number = number;
        Street.Houses.push_back(std::move(house));
    }
    return !Street.Houses.empty();
}
