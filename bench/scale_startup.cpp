// Start-up and map memory of the scale towns, each run in a fresh process of its
// own as a user's start is: from the application object to the first painted
// frame of the town window, against the floor bench_startup sets (the
// application and a bare window of the same size, the map field read and
// decoded, the start view drawn straight through one QPainter, the autoload
// rubric's query stepped with bare sqlite3 calls); and the resident memory the
// town's map takes per object, loaded alone into a new map.
#include "bench/scale_towns.h"
#include "bench/startup_floor.h"

#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

using namespace bench;

// A start-up of the town of factor args[0], copied first into a program folder of its own.
int startupChild(const QStringList& args) {
    const int factor = args.value(0).toInt();
    QTemporaryDir dir;
    const QString program = dir.filePath("program");
    scale::copyTown(factor, program);
    const double application = scale::applicationSeconds();
    const double bare = bareWindowSeconds();
    setFolders(program, dir.filePath("data"));
    const double first = startupSeconds();
    const auto [startView, mapBlob, autoloadQuery, cards] = floorParts();
    const int objects = World->currentTown()->Map->ObjectCount();
    ShutDown();
    const double floor = application + bare + mapBlob + startView + autoloadQuery;
    std::printf("%.6f %.6f %.6f %.6f %.6f %.6f %.6f %d\n", application + first, floor, application + bare,
                mapBlob, startView, autoloadQuery, first, objects);
    return 0;
}

// The resident memory per object of the town's map, loaded alone: its stream handed
// over as the program hands it, or with args[1] "copied" a copy of it.
int memoryChild(const QStringList& args) {
    const int factor = args.value(0).toInt();
    plat::db::Connection c;
    c.Open(QDir(scale::townDir(factor)).filePath("info.db"), plat::db::OpenMode::ReadOnly);
    sqlite3_stmt* st = c.prepare(QStringLiteral("SELECT file FROM Town"), {});
    QByteArray field;
    if (sqlite3_step(st) == SQLITE_ROW)
        field = QByteArray(static_cast<const char*>(sqlite3_column_blob(st, 0)), sqlite3_column_bytes(st, 0));
    sqlite3_finalize(st);
    int objects = 0;
    const MapStreamGiven given =
        args.value(1) == QLatin1String("copied") ? MapStreamGiven::Copied : MapStreamGiven::HandedOver;
    const double perObject = mapBytesPerObject(field, objects, given);
    std::printf("%.1f %d %lld\n", perObject, objects, static_cast<long long>(DecodeMapField(field).size()));
    return 0;
}

VELMORA_SCALE_CHILD("startup", startupChild);
VELMORA_SCALE_CHILD("memory", memoryChild);

VELMORA_SCALE_GOAL("startup", [] {
    constexpr int kRuns = 3;
    for (const int f : scale::factors()) {
        scale::townFolder(f); // written before anything is timed
        std::vector<double> starts, floors, ratios;
        double parts[5] = {};
        int objects = 0;
        for (int run = 0; run < kRuns; ++run) {
            const QByteArray out = scale::runChild("startup", {QString::number(f)});
            double start = 0, floor = 0;
            if (std::sscanf(out.constData(), "%lf %lf %lf %lf %lf %lf %lf %d", &start, &floor, &parts[0],
                            &parts[1], &parts[2], &parts[3], &parts[4], &objects) != 8) {
                std::printf("the start-up child printed %s\n", out.constData());
                std::exit(1);
            }
            starts.push_back(start);
            floors.push_back(floor);
            ratios.push_back(start / floor);
        }
        const Range s = range(starts), fl = range(floors), r = range(ratios);
        std::printf(
            "%dx town (%d objects): start-up %.0f / %.0f / %.0f ms, floor %.0f / %.0f / %.0f ms, ratio "
            "%.2f / %.2f / %.2f (min / median / max of %d processes); the last floor: application and "
            "bare window %.0f ms, map field read and decoded %.0f ms, start view %.0f ms, autoload query "
            "%.0f ms\n",
            f, objects, s.min * 1e3, s.median * 1e3, s.max * 1e3, fl.min * 1e3, fl.median * 1e3, fl.max * 1e3,
            r.min, r.median, r.max, kRuns, parts[0] * 1e3, parts[1] * 1e3, parts[2] * 1e3, parts[3] * 1e3);
        double perObject = 0, perObjectCopied = 0;
        long long streamBytes = 0;
        for (const bool copied : {false, true}) {
            QStringList args{QString::number(f)};
            if (copied) args << QStringLiteral("copied");
            const QByteArray mem = scale::runChild("memory", args);
            if (std::sscanf(mem.constData(), "%lf %d %lld", copied ? &perObjectCopied : &perObject, &objects,
                            &streamBytes) != 3) {
                std::printf("the memory child printed %s\n", mem.constData());
                std::exit(1);
            }
        }
        std::printf("%dx town: resident memory per map object %.0f bytes (%.0f with a copy of the stream "
                    "loaded), the stream %.0f bytes per object\n",
                    f, perObject, perObjectCopied, objects > 0 ? double(streamBytes) / objects : 0.0);
        std::printf("goal scale_startup_vs_floor_%dx: %.2f (limit <= 2)\n", f, r.median);
        // What the user waits for, whatever the floor: a real city's first frame.
        std::printf("goal scale_first_frame_%dx_seconds: %.2f (limit <= 2)\n", f, s.median);
        std::printf("goal scale_map_bytes_per_object_%dx: %.0f (limit <= 180)\n", f, perObject);
    }
});

} // namespace
