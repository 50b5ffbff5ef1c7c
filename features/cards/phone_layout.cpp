/*
 * Measures the longest number and comment over all phones, then keeps the merged layout or picks a
 * width for column 2.
 */
#include "features/cards/phone_layout.h"

#include <algorithm>

TPhoneLayout PhoneLayout(const std::vector<TPhone>& phones, int addressLength, int mergeAbove, int longPercent) {
    TPhoneLayout layout;
    if (phones.empty()) return layout;
    qsizetype n = 0, c = 0;
    for (const TPhone& phone : phones) {
        n = std::max(n, phone.Number.size());
        c = std::max(c, phone.Comment.size());
    }
    // A single comment is enough to merge. At the default limit a 10 character number fits beside
    // a 30 character address line, but not beside 31.
    if (c > 0 || n + addressLength > mergeAbove) return layout;
    layout.Merged = false;
    if (n >= 1 && n <= 8)
        layout.Column2Percent = 27;
    else if (n >= 9)
        layout.Column2Percent = longPercent; // also for numbers longer than the table foresaw
    return layout;
}
