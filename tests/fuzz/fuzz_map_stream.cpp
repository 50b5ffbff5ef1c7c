// Fuzzes TCartorix::LoadMapStream. Odd first bytes mutate a good stream of a
// chosen version (so the fuzzer starts deep inside the object readers); even first
// bytes hand the input over as it is.
#include "map/cartorix.h"
#include "tests/fuzz/fuzz_input.h"
#include "townbuilder/map_stream.h"

#include <QApplication>
#include <QThread>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Both live until the process ends: libFuzzer exits from inside its driver, and
// tearing Qt down from exit handlers would crash on already destroyed statics.
QApplication* app = nullptr;
TCartorix* map = nullptr;
int appArgc = 1;
char appName[] = "fuzz_map_stream";
char* appArgv[] = {appName, nullptr};
std::vector<QByteArray> seeds; // versions 1 to 14
volatile unsigned sink = 0;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app = new QApplication(appArgc, appArgv);
    map = new TCartorix();
    map->resize(200, 150);
    map->SetUseIndex(true);
    for (int v = 1; v <= 14; ++v) seeds.push_back(townbuilder::mapStreamBytes(townbuilder::allKindsMap(v)));
    if (qEnvironmentVariableIsSet("VELMORA_FUZZ_SEEDS")) {
        // townbuilder writes its deepest groups by recursion: a thread with room for that.
        std::vector<QByteArray> corpus = seeds;
        QThread* writer = QThread::create([&corpus] {
            for (const townbuilder::NamedStream& h : townbuilder::hostileMapStreams()) corpus.push_back(h.Bytes);
        });
        writer->setStackSize(1024u * 1024 * 1024);
        writer->start();
        writer->wait();
        delete writer;
        fuzz::OfferSeeds(corpus);
    }
    return 0;
}

namespace {

// Every byte of every payload, so that one pointing outside what it may read faults.
unsigned touch(const TZevMapList& list) {
    unsigned sum = 0;
    for (const TZEVMapObjectMem& o : list) {
        if (!o.Payload) continue;
        for (const uint8_t b : o.Payload->Bytes) sum += b;
        sum += touch(o.Payload->Members());
    }
    return sum;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray stream = fuzz::Input(data, size, seeds);
    const int maxObjects = size > 0 ? data[size - 1] % 4 : 0;
    // The last byte's third bit: the stream given up to the map (payloads left in it);
    // its fourth: a load of two objects or more read on several threads.
    const bool givenUp = size > 0 && (data[size - 1] & 4) != 0;
    map->SplitLoadFrom = size > 0 && (data[size - 1] & 8) != 0 ? 2 : std::numeric_limits<int32_t>::max();
    try {
        if (givenUp)
            map->LoadMapStream(QByteArray(stream.constData(), stream.size()), false, maxObjects);
        else
            map->LoadMapStream(stream, false, maxObjects);
    } catch (const TMapStreamError&) {
    }
    if (map->ObjectCount() != int(map->Objects().size())) __builtin_trap();
    sink = touch(map->Objects());
    return 0;
}
