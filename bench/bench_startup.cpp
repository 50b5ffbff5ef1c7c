// Start-up as the user meets it: from nothing on screen to the first painted
// frame of the demo town's window (data module, catalogue, main window, the
// town's opening and set-up, its map load, the first paint), against the floor
// of that work in the same process: a bare window of the same size, the town's
// map field read and decoded, its start view drawn straight through one QPainter
// and the autoload rubric's query stepped with bare sqlite3 calls, each timed on
// its own and summed. Both sides count the application object; the start-up and
// the bare window are each the first of their kind in the process, as a user's
// start is. Both windows are shown as the program shows its own: maximised, on a
// screen of the measured size, so neither pays a resize the other does not. The
// big town is reported too, with its resident memory per map object and per
// loaded card.
#include "bench/bench_sql.h"
#include "bench/bench_support.h"
#include "bench/direct_painter.h"

#include "mainwindow/form1.h"
#include "features/cards/search_clause.h"
#include "map/cartorix.h"
#include "platform/banded_stroke.h"
#include "platform/db.h"
#include "platform/fs.h"
#include "townbuilder/demo_town.h"
#include "towndata/data_module.h"
#include "towndata/map_blob.h"
#include "mainwindow/startup.h"
#include "towndata/world.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Heap bytes in use: freed memory that the process keeps resident would hide a growth.
double heapBytes() {
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks) + double(m.hblkhd);
}

QSize windowSize{1300, 920};

// Paints a shown window's first frame: events are processed until the window is
// exposed, what is posted for it (layouts, updates) is delivered and the window
// painted. An exposed window runs no timers here: work it schedules for after its
// first frame is not part of that frame. Refuses a window that did not paint.
void paintFirstFrame(QWidget& w) {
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
double startupSeconds() {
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
double bareWindowSeconds() {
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
QByteArray screenPlatform(QTemporaryFile& config) {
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

Range range(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

void setFolders(const QString& program, const QString& data) {
    qputenv("XDG_DATA_HOME", data.toUtf8());
    plat::setProgramFolder(program);
}

// Resident memory the big town's map takes per object, loaded alone into a new map
// (drawing off: the window's back buffer is the window's, not the objects').
double mapBytesPerObject(const QByteArray& field, int& objects) {
    const QByteArray stream = DecodeMapField(field);
    const long before = bench::residentKiB();
    TCartorix map;
    map.resize(windowSize);
    map.SetUseIndex(true);
    map.DisableDrawing();
    map.LoadMapStream(stream);
    objects = map.ObjectCount();
    return objects > 0 ? (bench::residentKiB() - before) * 1024.0 / objects : 0;
}

// The town's map field read from its database and decoded into the map stream.
double mapBlobSeconds(plat::db::Connection& c, const QString& path) {
    const auto t0 = Clock::now();
    c.Open(path, plat::db::OpenMode::ReadOnly);
    sqlite3_stmt* st = c.prepare(QStringLiteral("SELECT file FROM Town"), {});
    QByteArray field;
    if (sqlite3_step(st) == SQLITE_ROW)
        field = QByteArray(static_cast<const char*>(sqlite3_column_blob(st, 0)), sqlite3_column_bytes(st, 0));
    sqlite3_finalize(st);
    const QByteArray stream = DecodeMapField(field);
    const double seconds = since(t0);
    if (stream.isEmpty()) {
        std::printf("the town has no map\n");
        std::exit(1);
    }
    return seconds;
}

// The autoload rubric's statement built as the program builds it and stepped to its end.
double autoloadQuerySeconds(plat::db::Connection& c, long& rows) {
    const auto t0 = Clock::now();
    rows = bench::stepAllRows(c, AutoloadStatement(CardColumns(c)), {});
    return since(t0);
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryFile screenConfig;
    qputenv("QT_QPA_PLATFORM", screenPlatform(screenConfig));
    const auto appStart = Clock::now();
    QApplication app(argc, argv);
    const double application = since(appStart);
    QTemporaryDir dir;
    const QString demoProgram = dir.filePath("demo");
    const QString bigProgram = dir.filePath("big");
    townbuilder::WriteDemoTown(demoProgram);

    const double firstBare = bareWindowSeconds();
    setFolders(demoProgram, dir.filePath("data-demo"));
    const double first = startupSeconds();
    // The floor's parts beside the first start-up: the start view's primitives as its
    // first frame left them, the database the town opened.
    bench::DirectPainter direct;
    const auto directStart = Clock::now();
    direct.Draw(*World->currentTown()->Map);
    const double startView = since(directStart);
    double mapBlob = 0, autoloadQuery = 0;
    long autoloadCards = 0;
    {
        plat::db::Connection bare;
        mapBlob = mapBlobSeconds(bare, DataModule1->ADOConnection1.Path());
        autoloadQuery = autoloadQuerySeconds(bare, autoloadCards);
    }
    const double floor = application + firstBare + mapBlob + startView + autoloadQuery;
    std::printf("demo town, first in the process: application %.1f ms, bare window %.1f ms, start-up %.0f ms\n",
                application * 1e3, firstBare * 1e3, first * 1e3);
    std::printf("demo town, the floor of a start-up: application and bare window %.1f ms, map field read and "
                "decoded %.1f ms, start view through QPainter %.1f ms, autoload query %.1f ms (%ld cards), "
                "sum %.1f ms; start-up with the application %.1f ms\n",
                (application + firstBare) * 1e3, mapBlob * 1e3, startView * 1e3, autoloadQuery * 1e3,
                autoloadCards, floor * 1e3, (application + first) * 1e3);
    auto printGoal = [&] {
        std::printf("goal startup_vs_floor: %.2f (limit <= 2)\n", (application + first) / floor);
    };
    if (qEnvironmentVariableIsSet("VELMORA_STARTUP_ONLY")) { // the first start-up alone, for profiles
        ShutDown();
        printGoal();
        return 0;
    }
    // Parts of it, timed again on their own: the map's decode and load (drawing off, as
    // the set-up loads it), and a repaint of the window.
    const auto mapStart = Clock::now();
    {
        TCartorix map;
        map.resize(windowSize);
        map.SetUseIndex(true);
        map.DisableDrawing();
        map.LoadMapStream(DecodeMapField(DataModule1->TblOptions.FieldByName("file").AsBytes()));
    }
    const double mapPart = since(mapStart);
    // The map's full frame (it is drawn only when marked dirty), then the window's repaint.
    auto fullFrame = [] {
        const auto start = Clock::now();
        World->currentTown()->Map->Dirty = true;
        World->currentTown()->Map->Redraw();
        return since(start);
    };
    // Interleaved with the same frame with every line stroked on this thread: what the bands save.
    std::vector<double> frames, serialFrames;
    for (int i = 0; i < 5; ++i) {
        frames.push_back(fullFrame());
        plat::SetBandedStrokes(false);
        serialFrames.push_back(fullFrame());
        plat::SetBandedStrokes(true);
    }
    const auto paintStart = Clock::now();
    Form1->repaint();
    const double paintPart = since(paintStart);
    ShutDown();
    const Range f = range(frames), fs = range(serialFrames);
    std::printf("demo town: of a start-up, map decode and load %.1f ms, the window's repaint %.1f ms, the map's "
                "full frame %.1f / %.1f / %.1f ms, on one thread %.1f / %.1f / %.1f ms (min / median / max of 5)\n",
                mapPart * 1e3, paintPart * 1e3, f.min * 1e3, f.median * 1e3, f.max * 1e3, fs.min * 1e3,
                fs.median * 1e3, fs.max * 1e3);
    // Later start-ups in the same process, each beside a bare window.
    constexpr int kRounds = 5;
    std::vector<double> starts, bares;
    for (int i = 0; i < kRounds; ++i) {
        bares.push_back(bareWindowSeconds());
        starts.push_back(startupSeconds());
        ShutDown();
    }
    const Range s = range(starts), b = range(bares);
    std::printf("demo town, again: start-up %.0f / %.0f / %.0f ms, bare window %.1f / %.1f / %.1f ms "
                "(min / median / max of %d)\n",
                s.min * 1e3, s.median * 1e3, s.max * 1e3, b.min * 1e3, b.median * 1e3, b.max * 1e3, kRounds);

    // The big town: one start-up, then cards loaded through the program's card loader.
    townbuilder::DemoTownOptions big;
    big.Objects = 200000;
    big.Cards = 50000;
    townbuilder::WriteDemoTown(bigProgram, big);
    setFolders(bigProgram, dir.filePath("data-big"));
    const long beforeBig = bench::residentKiB();
    const double bigStart = startupSeconds();
    const long afterBig = bench::residentKiB();
    std::printf("big town (%d objects, %d cards): start-up %.0f ms (after the demo town in this process); "
                "resident memory %ld MB -> %ld MB\n",
                big.Objects, big.Cards, bigStart * 1e3, beforeBig / 1024, afterBig / 1024);
    {
        TTown& town = *World->currentTown();
        plat::db::Query& q = DataModule1->QMain;
        q.Close();
        town.Base->Mains.clear();
        const double before = heapBytes();
        q.SQL = SearchStatement(QStringLiteral("Main.Id <= 10000"), CardColumns(DataModule1->ADOConnection1));
        q.Open();
        const size_t cards = town.Base->Mains.size();
        std::printf("big town: heap per loaded card %.0f bytes (%zu cards through the card loader)\n",
                    cards > 0 ? (heapBytes() - before) / double(cards) : 0.0, cards);
    }
    int objects = 0;
    const double perObject = mapBytesPerObject(DataModule1->TblOptions.FieldByName("file").AsBytes(), objects);
    std::printf("big town: resident memory per map object %.0f bytes (%d objects, map loaded alone)\n", perObject,
                objects);
    ShutDown();

    printGoal();
    return 0;
}
