/*
 * Leaves the town without a map; the tab sheet is ignored.
 */
#include "towndata/town_map.h"

#include "towndata/model.h"

void CreateTownMap(TTown& town, QWidget* tabSheet) {
    (void)tabSheet;
    town.Map = nullptr;
}
