/*
 * Hands out the set window interface, or a do-nothing default.
 */
#include "towndata/town_ui.h"

namespace {

TownUi* current = nullptr;

} // namespace

TownUi& townUi() {
    static TownUi none;
    return current != nullptr ? *current : none;
}

void SetTownUi(TownUi* ui) {
    current = ui;
}
