/*
 * Looks styles up by their index in the sheet and appends new ones at the end, so numbers handed
 * out earlier stay valid, while a reference to a style may dangle once an append makes the vector
 * grow.
 */
#include "platform/richview_style.h"

namespace plat {

bool RVTextStyle::IsEqual(const RVTextStyle& o) const {
    // Sizes compare as stored, so Size 0 and an explicit size equal to DefaultSize count as
    // different.
    return FontName.compare(o.FontName, Qt::CaseInsensitive) == 0 && Size == o.Size && Bold == o.Bold &&
           Italic == o.Italic && Underline == o.Underline && DottedUnderline == o.DottedUnderline &&
           StrikeOut == o.StrikeOut && HoverUnderline == o.HoverUnderline && Color == o.Color &&
           BackColor == o.BackColor && VAlign == o.VAlign && VShift == o.VShift && Jump == o.Jump;
}

const RVTextStyle& RVStyle::TextStyle(int no) const {
    static const RVTextStyle fallback;
    if (TextStyles.empty()) return fallback;
    if (no < 0 || no >= TextStyleCount()) no = 0;
    return TextStyles[static_cast<size_t>(no)];
}

const RVParaStyle& RVStyle::ParaStyle(int no) const {
    static const RVParaStyle fallback;
    if (ParaStyles.empty()) return fallback;
    if (no < 0 || no >= ParaStyleCount()) no = 0;
    return ParaStyles[static_cast<size_t>(no)];
}

int RVStyle::FindTextStyle(const RVTextStyle& style) const {
    for (int i = 0; i < TextStyleCount(); ++i)
        if (TextStyles[static_cast<size_t>(i)].IsEqual(style)) return i;
    return -1;
}

int RVStyle::AddTextStyle(const RVTextStyle& style) {
    TextStyles.push_back(style);
    return TextStyleCount() - 1;
}

// A match is returned as it stands: a request that differs only in hover colours gets the number
// of the existing style, with that style's hover colours.
int RVStyle::FindOrAddTextStyle(const RVTextStyle& style) {
    const int found = FindTextStyle(style);
    if (found >= 0) return found;
    RVTextStyle added = style;
    added.Standard = false;
    return AddTextStyle(added);
}

int RVStyle::AddParaStyle(const RVParaStyle& style) {
    ParaStyles.push_back(style);
    return ParaStyleCount() - 1;
}

} // namespace plat
