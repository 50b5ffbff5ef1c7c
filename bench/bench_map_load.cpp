// Loading a town-sized map stream: a generated version 14 stream of 200,000
// objects of mixed kinds, against a plain copy of the same bytes on as many
// threads as the load reads on, and the resident memory the loaded map takes per object. Then the first load
// into a new map against a copy into new memory, and the start-up path (the Town row read with its map field,
// the field decoded, the stream loaded) against one bare SQLite read of the same field.
#include "bench/bench_support.h"

#include "map/cartorix.h"
#include "platform/db.h"
#include "townbuilder/map_stream.h"
#include "townbuilder/town_db.h"
#include "towndata/data_module.h"
#include "towndata/map_blob.h"
#include "towndata/model.h"

#include <QApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <memory>
#include <random>
#include <sqlite3.h>
#include <string_view>
#include <sys/mman.h>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

constexpr int kObjects = 200000;


const QByteArray& stream() {
    static const QByteArray bytes = bench::mixedTownStream(kObjects, 7);
    return bytes;
}

void BM_LoadMapStream(benchmark::State& state) {
    TCartorix map;
    map.resize(800, 600);
    map.SetUseIndex(true);
    for (auto _ : state) map.LoadMapStream(stream());
    state.SetBytesProcessed(int64_t(state.iterations()) * stream().size());
}
BENCHMARK(BM_LoadMapStream)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PlainCopy(benchmark::State& state) {
    std::vector<char> target(size_t(stream().size()));
    for (auto _ : state) {
        std::memcpy(target.data(), stream().constData(), target.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainCopy)->Unit(benchmark::kMillisecond);

double median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

// The map as a town opening gets it: a fresh connection to info.db opened as the
// opening opens it, the Town row read as it reads it, its map field decoded and the
// stream loaded into a new map whose drawing is off, as the set-up keeps it while it
// loads (the frame drawn afterwards is not the load's).
double startupPathSeconds(const QString& folder, int& objects) {
    const TTown town(1, QStringLiteral("Town"), folder, 2026, 1);
    const auto start = std::chrono::steady_clock::now();
    plat::db::Connection c;
    TDataModule1::ConnectTownDb(c, town, QStringLiteral("info.db"));
    plat::db::Table row(&c);
    TDataModule1::DescribeTownTable(row);
    row.Open();
    TCartorix map;
    map.resize(800, 600);
    map.SetUseIndex(true);
    map.DisableDrawing();
    map.LoadMapStream(DecodeMapField(row.FieldByName(QStringLiteral("file"))));
    objects = map.ObjectCount();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One bare read of the same field: open, step, touch the blob.
double bareBlobSeconds(const QString& path, qsizetype& bytes) {
    const auto start = std::chrono::steady_clock::now();
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT file FROM Town", -1, &st, nullptr);
    bytes = 0;
    if (sqlite3_step(st) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_blob(st, 0));
        bytes = sqlite3_column_bytes(st, 0);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The start-up path against the bare read, interleaved; the median ratio.
void startupPathGoal() {
    QTemporaryDir dir;
    const QString path = dir.filePath("info.db");
    townbuilder::InfoDb db = townbuilder::sampleInfoDb();
    // Fewer than 1000 blocks, as the field's block numbers allow.
    db.Town.File = townbuilder::mapFieldBytes(stream(), int(stream().size() / 999 + 1));
    townbuilder::writeInfoDb(path, db);
    int objects = 0;
    qsizetype bytes = 0;
    std::vector<double> ratios, paths, bares;
    // Both sides in memory the process already holds. The bare read's blob buffer comes
    // back from the heap every round; the path's buffers did only where the allocator had
    // kept the heap's top in the round before, and on a machine with slow page faults
    // (8 us each on one) that alone made the path three times slower. What fresh memory
    // costs a first load, map_first_load_vs_new_memory_copy tells.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    for (int round = 0; round < 7; ++round) {
        const double b0 = bareBlobSeconds(path, bytes);
        const double p = startupPathSeconds(dir.path(), objects);
        const double b1 = bareBlobSeconds(path, bytes);
        paths.push_back(p);
        bares.push_back(std::min(b0, b1));
        ratios.push_back(p / std::min(b0, b1));
    }
    std::printf("start-up path (%d objects from a %lld-byte field): %.1f ms, bare SQLite read %.1f ms "
                "(medians of 7)\n",
                objects, static_cast<long long>(bytes), median(paths) * 1e3, median(bares) * 1e3);
    std::printf("goal map_startup_path_vs_blob_read: %.1f (limit <= 3)\n", median(ratios));
}

// For a profiler: --profile_reloads=N loads the stream once, then reloads it N times
// into the same map and exits, with nothing else in the run.
int profileReloads(int argc, char** argv) {
    constexpr std::string_view flag = "--profile_reloads=";
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).starts_with(flag)) return std::atoi(argv[i] + flag.size());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (const int reloads = profileReloads(argc, argv); reloads > 0) {
        TCartorix map;
        map.resize(800, 600);
        map.SetUseIndex(true);
        map.LoadMapStream(stream());
        // The processor time of every thread too: on a busy machine it varies less than
        // the fastest run, though it also counts the hit index built aside.
        auto cpuSeconds = [] {
            rusage u{};
            getrusage(RUSAGE_SELF, &u);
            return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                   (u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
        };
        const double cpu = cpuSeconds();
        const double best = bench::bestSeconds(reloads, [&] { map.LoadMapStream(stream()); });
        std::printf("%d reloads of %d objects, fastest %.1f ms, processor time %.1f ms per reload\n", reloads,
                    map.ObjectCount(), best * 1e3, (cpuSeconds() - cpu) / reloads * 1e3);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    stream();
    // A first load pays for paging its memory in, as a copy into new memory does: the
    // copy goes to pages mapped just before, not filled first (a fill would page them in
    // outside the timing). They are mapped from the system, not taken from the heap: the
    // heap keeps what building the stream freed, already paged in, and a copy there pays
    // no page faults at all.
    const size_t streamBytes = size_t(stream().size());
    const auto coldCopyStart = std::chrono::steady_clock::now();
    void* fresh = mmap(nullptr, streamBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (fresh == MAP_FAILED) {
        std::perror("mmap");
        return 1;
    }
    std::memcpy(fresh, stream().constData(), streamBytes);
    benchmark::DoNotOptimize(fresh);
    benchmark::ClobberMemory();
    const double coldCopy = std::chrono::duration<double>(std::chrono::steady_clock::now() - coldCopyStart).count();
    munmap(fresh, streamBytes);
    // Memory first, in a process that has not loaded a map yet.
    const long before = bench::residentKiB();
    auto map = std::make_unique<TCartorix>();
    map->resize(800, 600);
    map->SetUseIndex(true);
    const auto coldStart = std::chrono::steady_clock::now();
    map->LoadMapStream(stream());
    const double cold = std::chrono::duration<double>(std::chrono::steady_clock::now() - coldStart).count();
    const long after = bench::residentKiB();

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The machine's speed drifts (other guests share its cores): each reload is set
    // against copies timed right next to it, and the median of those ratios is the figure.
    // The copy runs on as many threads as the load reads on, each started for it as the
    // load starts its own, so that the figure does not follow the cores left free. Four
    // threads copy about three times as fast as one: the limit that stood at 8 against a
    // copy on one thread is 16 against this one.
    const int threads = map->LoadThreads(stream());
    std::vector<char> target(size_t(stream().size()));
    auto copyOnce = [&] {
        const size_t part = target.size() / size_t(threads);
        auto copyPart = [&](int k) {
            const size_t from = size_t(k) * part, to = k + 1 == threads ? target.size() : from + part;
            std::memcpy(target.data() + from, stream().constData() + from, to - from);
        };
        std::vector<std::jthread> others;
        for (int k = 1; k < threads; ++k)
            others.emplace_back(copyPart, k);
        copyPart(0);
        others.clear();
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    };
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long faultsBefore = usage.ru_minflt;
    constexpr int kRounds = 15;
    std::vector<double> ratios;
    double load = 1e30, copy = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        const double c0 = bench::bestSeconds(5, copyOnce);
        const double l = bench::bestSeconds(1, [&] { map->LoadMapStream(stream()); });
        const double c1 = bench::bestSeconds(5, copyOnce);
        ratios.push_back(l / std::min(c0, c1));
        load = std::min(load, l);
        copy = std::min({copy, c0, c1});
    }
    getrusage(RUSAGE_SELF, &usage);
    std::printf("page faults per reload: %ld\n", (usage.ru_minflt - faultsBefore) / kRounds);
    std::nth_element(ratios.begin(), ratios.begin() + kRounds / 2, ratios.end());
    std::printf("stream: %lld bytes, %d objects; reload %.1f ms, copy %.3f ms (fastest of each, both on %d "
                "threads)\n",
                static_cast<long long>(stream().size()), map->ObjectCount(), load * 1e3, copy * 1e3, threads);
    std::printf("first load into a new map: %.1f ms; copy into new memory: %.1f ms\n", cold * 1e3, coldCopy * 1e3);
    std::printf("goal map_first_load_vs_new_memory_copy: %.1f (limit <= 3)\n", cold / coldCopy);
    std::printf("goal map_load_vs_copy: %.1f (limit <= 16)\n", ratios[kRounds / 2]);
    std::printf("resident memory per object: %.0f bytes\n", (after - before) * 1024.0 / kObjects);
    startupPathGoal();
    return 0;
}
