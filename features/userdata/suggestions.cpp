/*
 * Matches text typed in the search edits against a town's streets and a street's houses, and turns
 * the matches into the lines a list shows. The filters fold only the names, so Text must already
 * have gone through LowerCaseCp1251. CollectStreetHouses loads a street's Houses from the town
 * map, and FilterHouses then narrows that list without changing it.
 */
#include "features/userdata/suggestions.h"

#include "features/userdata/user_data.h"
#include "map/cartorix.h"
#include "map/street_index.h"
#include "platform/rtl.h"
#include "towndata/street_houses.h"

#include <algorithm>

void FilterStreets(TBase& Base, const QString& Text) {
    if (Text.isEmpty()) return;
    Base.FilteredStreets.clear();
    for (const auto& s : Base.Streets)
        if (s && LowerCaseCp1251(s->Name).contains(Text)) Base.FilteredStreets.push_back(s);
}

void FilterHouses(TStreet& Street, const QString& Text) {
    if (Text.isEmpty()) {
        Street.FilteredHouses = Street.Houses;
        return;
    }
    Street.FilteredHouses.clear();
    for (const auto& h : Street.Houses)
        if (h && LowerCaseCp1251(h->Number).contains(Text)) Street.FilteredHouses.push_back(h);
}

int SuggestionLimit(const QString& Setting) {
    int32_t n = 200;
    if (plat::TryStrToInt(Setting, n)) return n;
    return 200;
}

QStringList SuggestionEntries(int Kind, const QStringList& Names, const QString& EditText, int Limit) {
    if (Kind != 3 && Names.isEmpty())
        return EditText.isEmpty() ? QStringList{} : QStringList{NotFoundEntry(EditText)};
    // The limit itself still fits: with 200, a list of 200 names is shown and 201 names of kind 2
    // give the single line "Результатов больше 200..". Without typed text too many names give no
    // lines. Kind 3 passes both checks and returns Names whole.
    if (Kind != 3 && Names.size() > Limit) {
        if (EditText.isEmpty()) return {};
        return {(Kind == 1 ? QStringLiteral("Результатов поиска больше ") : QStringLiteral("Результатов больше ")) +
                QString::number(Limit) + QStringLiteral("..")};
    }
    return Names;
}

bool CollectStreetHouses(TTown& Town, TStreet& Street) {
    TCartorix* map = Town.Map;
    if (map == nullptr) return false;
    // The map's own street index, built once and again after the objects changed; the
    // town's street names and the map's may differ in letter case.
    QStringList keys, numbers;
    std::vector<int32_t> objects;
    map->StreetIndex().HousesOf(map->FindStreetCode(Street.Name), keys, objects, &numbers);
    FillStreetHouses(Street, numbers);
    Street.FilteredHouses = Street.Houses;
    return true;
}
