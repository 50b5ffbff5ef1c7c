// The style sheet of the rich-text views: text styles and paragraph styles that
// document items refer to by number. One sheet may serve several views.
// Sizes are in points, indents and spacings in pixels of a 96 dpi screen,
// colours are TColor values (clNone: none / transparent).
#pragma once

#include "platform/color.h"

#include <QString>

#include <vector>

namespace plat {

enum class RVAlignment { Left, Right, Center, Justify };
enum class RVVAlign { Normal, Superscript, Subscript };

struct RVTextStyle {
    QString StyleName;
    QString FontName = QStringLiteral("Arial");
    int Size = 0; // points; 0: the sheet's DefaultSize
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool DottedUnderline = false; // with Underline: drawn dotted
    bool StrikeOut = false;
    bool HoverUnderline = false; // underlined only while the mouse is over a link of this style
    TColor Color = clBlack;
    TColor BackColor = clNone;
    TColor HoverColor = clNone;     // link text while hovered; clNone: unchanged
    TColor HoverBackColor = clNone; // link background while hovered; clNone: unchanged
    RVVAlign VAlign = RVVAlign::Normal;
    int VShift = 0;       // pixels the text is raised above the baseline (negative: lowered)
    bool Jump = false;    // a hypertext style: its items are links
    bool Standard = true; // false for styles added at run time

    // Equal look and the same link flag; names, hover colours and Standard do not count.
    bool IsEqual(const RVTextStyle& other) const;
};

struct RVParaStyle {
    QString StyleName;
    RVAlignment Alignment = RVAlignment::Left;
    int LeftIndent = 0;
    int RightIndent = 0;
    int FirstIndent = 0;
    int SpaceBefore = 0;
    int SpaceAfter = 0;
    TColor Background = clNone;
};

class RVStyle {
public:
    std::vector<RVTextStyle> TextStyles;
    std::vector<RVParaStyle> ParaStyles;
    int DefaultSize = 10; // points

    int TextStyleCount() const { return static_cast<int>(TextStyles.size()); }
    int ParaStyleCount() const { return static_cast<int>(ParaStyles.size()); }
    // Out-of-range numbers give style 0 (or a default style on an empty sheet).
    const RVTextStyle& TextStyle(int no) const;
    const RVParaStyle& ParaStyle(int no) const;
    int EffectiveSize(const RVTextStyle& style) const { return style.Size > 0 ? style.Size : DefaultSize; }

    // The first style IsEqual to the given one, or -1.
    int FindTextStyle(const RVTextStyle& style) const;
    int AddTextStyle(const RVTextStyle& style);
    // FindTextStyle, else AddTextStyle with Standard false.
    int FindOrAddTextStyle(const RVTextStyle& style);
    int AddParaStyle(const RVParaStyle& style);
};

} // namespace plat
