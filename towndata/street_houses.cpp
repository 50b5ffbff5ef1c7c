#include "towndata/street_houses.h"

#include "map/cartorix.h"
#include "map/street_index.h"

#include <algorithm>
#include <memory>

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
    const auto count =
        size_t(std::count_if(Numbers.begin(), Numbers.end(), [](const QString& n) { return !n.isEmpty(); }));
    if (count == 0) return false;
    // A street click fills hundreds of houses: they share one block, each pointer
    // keeping it alive, instead of two allocations per house.
    const auto block = std::make_shared<THouse[]>(count);
    Street.Houses.reserve(count);
    size_t at = 0;
    for (const QString& number : Numbers) {
        if (number.isEmpty()) continue;
        block[at].Number = number;
        Street.Houses.emplace_back(block, &block[at]);
        ++at;
    }
    return true;
}
