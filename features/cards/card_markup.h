// The two markups of card texts: tags (<b>, <i>, <u> and their closing forms,
// in either case) and backslash escapes (\b, \i, \u toggles, \cRRGGBB text
// colour, \kRRGGBB background, \\ a backslash). Both append the text to a
// container in styles derived from the sheet, adding the styles they lack; a
// line break (CR LF) starts a new paragraph in style 2. Derived styles are
// never links, whatever their look.
#pragma once

#include "platform/color.h"
#include "platform/richview_document.h"
#include "platform/richview_style.h"

#include <QChar>
#include <QString>

void RenderHtmlMarkup(const QString& Text, plat::RVData& Target, plat::RVStyle& Sheet);
void RenderEscapeMarkup(const QString& Text, plat::RVData& Target, plat::RVStyle& Sheet);

// A copy of style BaseStyle changed by the tag ("<b>" adds bold, "</b>" removes
// it, likewise i and u), found in the sheet or added to it.
int TagStyleNo(plat::RVStyle& Sheet, const QString& Tag, int BaseStyle);
// A copy of BaseStyle: "b", "i", "u" toggle, "c" sets the text colour and "k"
// the background to Value; found or added.
int EscapeStyleNo(plat::RVStyle& Sheet, QChar Letter, plat::TColor Value, int BaseStyle);
// "RRGGBB" as a colour value (red in the low byte).
plat::TColor HexToColor(const QString& Hex);
// The tag markup is chosen when the text holds "<b>", "<i>" or "<u>" as written.
bool UsesTagMarkup(const QString& memo);

// A card title as the views show it: laying out a title of hundreds of
// thousands of characters takes Qt seconds, so a longer one is cut after
// kShownTitleLength characters and ends in "…".
inline constexpr int kShownTitleLength = 1000;
QString ShownTitle(const QString& title);
