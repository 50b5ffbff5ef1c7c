// How a card's phones sit beside its address in the printed and coupon cards.
#pragma once

#include "towndata/model.h"

#include <vector>

// Where an address's phones go: under the address (merged, column 1 at 98 %),
// or in column 2 at Column2Percent (0: no width).
struct TPhoneLayout {
    bool Merged = true;
    int Column2Percent = 0;
};
// mergeAbove: the merge when the longest number and the address line together
// are longer; longPercent: column 2 for numbers of 9 characters or more.
TPhoneLayout PhoneLayout(const std::vector<TPhone>& phones, int addressLength, int mergeAbove = 40,
                         int longPercent = 42);
