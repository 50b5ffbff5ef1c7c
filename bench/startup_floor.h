// The program's start-up to its first painted frame and the parts of its floor,
// shared by bench_startup and bench_scale: a bare window of the same size, the
// town's map field read and decoded and the autoload rubric's query stepped with
// bare sqlite3 calls. Both windows are shown as the program shows its own:
// maximised, on an offscreen screen of the measured size.
#pragma once

#include "bench/bench_sql.h"
#include "bench/bench_support.h"
#include "bench/direct_painter.h"

#include "features/cards/search_clause.h"
#include "mainwindow/form1.h"
#include "mainwindow/startup.h"
#include "map/cartorix.h"
#include "platform/db.h"
#include "platform/fs.h"
#include "towndata/data_module.h"
#include "towndata/map_blob.h"
#include "towndata/world.h"

#include <QCoreApplication>
#include <QTemporaryFile>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

inline const QSize windowSize{1300, 920};

// Paints a shown window's first frame: events are processed until the window is
// exposed, what is posted for it (layouts, updates) is delivered and the window
// painted. An exposed window runs no timers here: work it schedules for after its
// first frame is not part of that frame. Refuses a window that did not paint.
inline void paintFirstFrame(QWidget& w) {
    struct PaintSeen : QObject {
        bool seen = false;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) seen = true;
            return false;
        }
    } probe;
    w.installEventFilter(&probe);
    while (w.windowHandle() == nullptr || !w.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    QCoreApplication::sendPostedEvents();
    w.repaint();
    w.removeEventFilter(&probe);
    if (!probe.seen) {
        std::printf("the window did not paint\n");
        std::exit(1);
    }
}

// The program's start-up to the first painted frame of the town window.
inline double startupSeconds() {
    const auto t0 = Clock::now();
    if (!StartUp({}) || Form1 == nullptr || World->currentTown() == nullptr) {
        std::printf("start-up failed\n");
        std::exit(1);
    }
    paintFirstFrame(*Form1);
    const double seconds = since(t0);
    if (Form1->size() != windowSize) {
        std::printf("the town window is %dx%d, not the screen's %dx%d\n", Form1->width(), Form1->height(),
                    windowSize.width(), windowSize.height());
        std::exit(1);
    }
    return seconds;
}

// A bare window shown as the program shows its main window: its restore size set, maximised.
inline double bareWindowSeconds() {
    const auto t0 = Clock::now();
    {
        QWidget w;
        w.resize(1024, 720);
        w.setWindowState(w.windowState() | Qt::WindowMaximized);
        w.show();
        paintFirstFrame(w);
        if (w.size() != windowSize) {
            std::printf("the bare window is %dx%d\n", w.width(), w.height());
            std::exit(1);
        }
    }
    return since(t0);
}

// An offscreen screen of the window's size without window frames: a maximised window fills it.
inline QByteArray screenPlatform(QTemporaryFile& config) {
    config.open();
    config.write(QStringLiteral("{\"windowFrameMargins\": false, \"screens\": [{\"name\": \"bench\", "
                                "\"x\": 0, \"y\": 0, \"width\": %1, \"height\": %2}]}")
                     .arg(windowSize.width())
                     .arg(windowSize.height())
                     .toUtf8());
    config.close();
    return "offscreen:configfile=" + config.fileName().toUtf8();
}

struct Range {
    double min = 0, median = 0, max = 0;
};

inline Range range(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

inline void setFolders(const QString& program, const QString& data) {
    qputenv("XDG_DATA_HOME", data.toUtf8());
    // The search index a town makes after its first frame is cached there too.
    qputenv("XDG_CACHE_HOME", (data + QStringLiteral("/cache")).toUtf8());
    plat::setProgramFolder(program);
}

// How a measured map is given its stream: handed over as the town's set-up hands it
// (the map may keep or reuse its bytes), or as a copy the caller keeps.
enum class MapStreamGiven { HandedOver, Copied };

// Resident memory a town's map takes per object, loaded alone into a new map
// (drawing off: the window's back buffer is the window's, not the objects'). Handed
// over, it is counted from before the field is decoded, so the stream's buffer is the
// map's as far as the map holds it; a copied stream is decoded before the count starts.
inline double mapBytesPerObject(const QByteArray& field, int& objects,
                                MapStreamGiven given = MapStreamGiven::HandedOver) {
    const bool handedOver = given == MapStreamGiven::HandedOver;
    long before = handedOver ? residentKiB() : 0;
    QByteArray stream = DecodeMapField(field);
    if (!handedOver) before = residentKiB();
    TCartorix map;
    map.resize(windowSize);
    map.SetUseIndex(true);
    map.DisableDrawing();
    if (handedOver)
        map.LoadMapStream(std::move(stream), false, 0);
    else
        map.LoadMapStream(std::as_const(stream));
    // What the map holds once it has settled: the hit index built, the reach parts its
    // build consumed freed.
    map.Index().WaitForNear();
    objects = map.ObjectCount();
    return objects > 0 ? (residentKiB() - before) * 1024.0 / objects : 0;
}

// The town's map field read from its database and decoded into the map stream with
// bare calls, the least way there is: each stored block read whole through SQLite's
// incremental blob I/O straight into its place in the stream (whole pages go from the
// file there with one read call each) and descrambled there while it is in cache; the
// stream allocated as the program allocates it (MapStreamBuffer).
inline double mapBlobSeconds(plat::db::Connection& c, const QString& path) {
    const auto t0 = Clock::now();
    c.Open(path, plat::db::OpenMode::ReadOnly);
    sqlite3_stmt* st = c.prepare(QStringLiteral("SELECT rowid FROM Town"), {});
    const sqlite3_int64 row = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : 0;
    sqlite3_finalize(st);
    sqlite3_blob* blob = nullptr;
    if (sqlite3_blob_open(c.handle(), "main", "Town", "file", row, 0, &blob) != SQLITE_OK) {
        std::printf("the town has no map field\n");
        std::exit(1);
    }
    const auto int32At = [](const uint8_t* p) {
        return int32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24);
    };
    uint8_t header[kMapFieldHeaderSize];
    sqlite3_blob_read(blob, header, kMapFieldHeaderSize, 0);
    const int32_t n = int32At(header + 5), s = int32At(header + 14);
    std::vector<uint8_t> table(size_t(n) * 5);
    sqlite3_blob_read(blob, table.data(), int(table.size()), kMapFieldHeaderSize);
    const int blocksAt = kMapFieldHeaderSize + 5 * n;
    QByteArray stream = MapStreamBuffer(qsizetype(n) * s);
    std::vector<std::pair<int32_t, int32_t>> stored(static_cast<size_t>(n)); // (block number, entry)
    for (int32_t e = 0; e < n; ++e) stored[size_t(e)] = {int32At(table.data() + 5 * e + 1) % 1000, e};
    std::sort(stored.begin(), stored.end());
    for (const auto& [number, e] : stored) {
        auto* dst = reinterpret_cast<uint8_t*>(stream.data()) + qsizetype(e) * s;
        sqlite3_blob_read(blob, dst, s, blocksAt + (number - 1) * s);
        MapBlobDescramble(dst, s);
    }
    sqlite3_blob_close(blob);
    const double seconds = since(t0);
    if (stream.isEmpty() ||
        stream != DecodeMapField(DataModule1->TblOptions.FieldByName(QStringLiteral("file")))) {
        std::printf("the floor's map stream is not the program's\n");
        std::exit(1);
    }
    return seconds;
}

// The autoload rubric's statement built as the program builds it and stepped to its end.
inline double autoloadQuerySeconds(plat::db::Connection& c, long& rows) {
    const auto t0 = Clock::now();
    rows = stepAllRows(c, AutoloadStatement(CardColumns(c)), {});
    return since(t0);
}

// The floor's parts beside a start-up just made: the start view's primitives as its
// first frame left them, drawn straight through one QPainter, and the database the
// town opened, read with bare calls.
struct FloorParts {
    double startView = 0, mapBlob = 0, autoloadQuery = 0;
    long autoloadCards = 0;
};

inline FloorParts floorParts() {
    FloorParts f;
    DirectPainter direct;
    const auto directStart = Clock::now();
    direct.Draw(*World->currentTown()->Map);
    f.startView = since(directStart);
    plat::db::Connection bare;
    f.mapBlob = mapBlobSeconds(bare, DataModule1->ADOConnection1.Path());
    f.autoloadQuery = autoloadQuerySeconds(bare, f.autoloadCards);
    return f;
}

} // namespace bench
