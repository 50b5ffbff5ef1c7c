// The project's own pictures for the icon libraries: crisp pixel pictograms on
// an aqua (transparent) ground, drawn without antialiasing so that each one has
// only a handful of colours and fits an 8-bit palette exactly.
#pragma once

#include <QImage>
#include <QStringList>

namespace townbuilder {

constexpr int kBuiltInIconCount = 62;

// Built-in icon i (0..61): 32 x 32 pictograms of what a town map shows
// (shops, cafés, pharmacies, banks, schools, stops, ...).
QImage drawBuiltInIcon(int index);

// The result-marker and transport pictures of the town library, in library order.
QStringList townMarkerNames();
QImage drawTownMarker(const QString& name);

// A 48 x 32 organisation logo carrying its number.
QImage drawLogo(int number);
// A card's logo in the directory list: a low, wide banner of the same size for every card.
QImage drawCardBanner(int number);

} // namespace townbuilder
