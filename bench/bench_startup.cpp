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
#include "bench/startup_floor.h"

#include "platform/banded_stroke.h"
#include "townbuilder/demo_town.h"

#include <QApplication>
#include <QTemporaryDir>

#include <malloc.h>

namespace {

using namespace bench;

// Heap bytes in use: freed memory that the process keeps resident would hide a growth.
double heapBytes() {
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks) + double(m.hblkhd);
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
    const auto [startView, mapBlob, autoloadQuery, autoloadCards] = floorParts();
    const double floor = application + firstBare + mapBlob + startView + autoloadQuery;
    std::printf(
        "demo town, first in the process: application %.1f ms, bare window %.1f ms, start-up %.0f ms\n",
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
    std::printf(
        "demo town: of a start-up, map decode and load %.1f ms, the window's repaint %.1f ms, the map's "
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
        OpenCards(q, town);
        const size_t cards = town.Base->Mains.size();
        std::printf("big town: heap per loaded card %.0f bytes (%zu cards through the card loader)\n",
                    cards > 0 ? (heapBytes() - before) / double(cards) : 0.0, cards);
    }
    int objects = 0;
    // A copy: this process has held and freed a map already, so a stream handed over
    // lands in memory the heap has kept and its resident growth says nothing.
    const double perObject = mapBytesPerObject(DataModule1->TblOptions.FieldByName("file").AsBytes(), objects,
                                               MapStreamGiven::Copied);
    std::printf("big town: resident memory per map object %.0f bytes (%d objects, map loaded alone from a "
                "copy of its stream)\n",
                perObject, objects);
    ShutDown();

    printGoal();
    return 0;
}
