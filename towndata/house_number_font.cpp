/*
 * Derives the map's house-number font size from scale and divisor, keeping the old size when none
 * results.
 */
#include "towndata/house_number_font.h"

#include "map/cartorix.h"
#include "platform/rtl.h"
#include "towndata/globals.h"
#include "towndata/model.h"

#include <cmath>

void UpdateHouseNumberFont(TCartorix* Map, double Scale, const TOptions& Options) {
    if (Map == nullptr) return;
    // A zero divisor becomes NAN, which the check below rejects.
    const double size = Options.Font == 0 ? NAN : Scale / Options.Font;
    if (!std::isfinite(size) || std::fabs(size) > 1.0e9) {
        ShowErrorMessage(19);
        return;
    }
    // Truncated, so 100 / 8 = 12.5 gives 12.
    Map->Options().mpNumberDomSizeFont = int32_t(plat::Trunc(size));
}
