// The demo town: a fictional Russian town generated from a seed, with every
// file a town folder holds (info.dat, info.db with the settings row and the
// map, transp.db, ndv.db, afisha.db, pict.lib). The same seed, sizes and date
// give byte-identical files. user.db is left for the program to create.
#pragma once

#include "townbuilder/info_dat.h"
#include "townbuilder/map_stream.h"
#include "townbuilder/pict_lib.h"
#include "townbuilder/town_db.h"

#include <QDate>
#include <QString>

#include <cstdint>

namespace townbuilder {

struct DemoTownOptions {
    uint32_t Seed = 1;
    int Objects = 30000; // top-level map objects, at least kDemoMinObjects
    int Cards = 3000;    // organisation cards, at least kDemoMinCards
    // The data month and the first day of the events; the directory's dates
    // follow from it.
    QDate Today = QDate(2026, 12, 1);
    QString FolderName = QStringLiteral("demograd");
};

inline constexpr int kDemoMinObjects = 3000;
inline constexpr int kDemoMinCards = 200;

// The whole town in memory, before it is written.
struct DemoTown {
    InfoDat Dat;
    MapStreamPlan Map;
    InfoDb Info; // Info.Town.File holds the scrambled map field
    TranspDb Transp;
    NdvDb Ndv;
    AfishaDb Afisha;
    PictLib Icons;
};

DemoTown BuildDemoTown(const DemoTownOptions& options);

// Writes the town into programFolder/<FolderName> (made or replaced file by
// file) and returns that folder. Throws std::runtime_error on a write failure.
QString WriteDemoTown(const QString& programFolder, const DemoTownOptions& options = {});

// The program folder's picture afisha/124.jpg: the tiled paper under the events
// window's event and venue pages. Throws std::runtime_error on a write failure.
void WriteEventsBackground(const QString& programFolder);

} // namespace townbuilder
