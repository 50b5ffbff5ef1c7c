// The printed documents of the directory and the map: the header line, the
// body (the map picture and the expanded cards) and the layout rules behind
// them, kept free of windows so they can be checked alone.
#pragma once

#include "platform/richview_document.h"
#include "platform/richview_style.h"
#include "towndata/model.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <functional>

// Street text that prints alone, without a house number. Empty: every address
// prints as street and number.
inline QString PrintTownLabel;

// What a print request puts on paper. The preview's check boxes are set from it
// and give it back (PrintKindOf).
enum class PrintKind : uint8_t { Directory = 0, MapFragment = 1, MapAndDirectory = 2, Nothing = 4 };

constexpr bool printsMap(PrintKind kind) {
    return kind == PrintKind::MapFragment || kind == PrintKind::MapAndDirectory;
}
constexpr bool printsDirectory(PrintKind kind) {
    return kind == PrintKind::Directory || kind == PrintKind::MapAndDirectory;
}

// The kind of the preview's two boxes, "map" and "directory".
PrintKind PrintKindOf(bool map, bool directory);

// The map's print zoom in percent for a view that wide in world units; at least 1.
int PrintMapZoom(double viewWidth);
// The bottom of the printed map area: the view's, or a portrait sheet (1.41 x the width).
double PrintMapBottom(double yWind, double viewWidth, double viewHeight, bool wholeSheet);

// How a card's site and e-mail share their one-row table.
struct TSiteMailLayout {
    bool Merged = true;     // one cell, the texts one under the other
    bool SiteWider = false; // with two cells: which one gets BestPercent
    int BestPercent = 0;
};
TSiteMailLayout SiteMailLayout(const QString& site, const QString& mail);

// The header's title line.
QString PrintTitle(const QString& edition, const TOptions& options);

// The header sheet of the print window: six Arial text styles, "Paragraph
// Style" and "Centered".
void InitPrintHeaderStyle(plat::RVStyle& sheet);
void BuildPrintHeader(plat::RVData& header, const QString& title);

int CountExpanded(const RefArray<TMain>& mains);

// Appends the map picture (when not null) and, for the directory kinds, the
// table of expanded cards to body, in the shared card sheet (the markup
// renderers add derived styles to it). cardFrame: the body tables get a border.
// progress, when given, hears how many of the expanded cards are done now and
// then; false from it stops the body there and gives false.
bool BuildPrintBody(plat::RVData& body, plat::RVStyle& sheet, const RefArray<TMain>& mains, PrintKind kind,
                    const QImage& map, bool cardFrame,
                    const std::function<bool(int done, int total)>& progress = {});
