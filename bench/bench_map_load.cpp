// Loading a town-sized map stream: a generated version 14 stream of 200,000
// objects of mixed kinds, against one plain copy of the same bytes, and the
// resident memory the loaded map takes per object.
#include "bench/bench_support.h"

#include "map/cartorix.h"
#include "townbuilder/map_stream.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int kObjects = 200000;

QByteArray townStream(int count) {
    using namespace townbuilder;
    std::mt19937 rng(7);
    auto uni = [&](float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); };
    MapStreamPlan s;
    for (int i = 0; i < 3000; ++i) s.Streets.push_back({QStringLiteral("Улица %1").arg(i), int16_t(i)});
    s.NextStreetCode = 3000;
    s.Objects.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        MapObjectSpec o;
        o.ID = i + 1;
        o.Layer = int(rng() % 20) - 5;
        const float x = uni(-60000, 60000), y = uni(-60000, 60000);
        o.LocalCentre = {x, y};
        const int pick = int(rng() % 100);
        if (pick < 55) { // buildings with addresses
            o.Kind = 0;
            o.Height = uni(0, 30);
            const int n = 4 + int(rng() % 9);
            for (int k = 0; k < n; ++k) o.Points.push_back({x + uni(-20, 20), y + uni(-20, 20)});
            o.Address = MapAddressSpec{-1, int16_t(rng() % 3000), QByteArray::number(int(rng() % 200)), -1, {}};
        } else if (pick < 80) { // streets and rivers
            o.Kind = 1;
            o.Width = uni(0, 12);
            const int n = 2 + int(rng() % 19);
            for (int k = 0; k < n; ++k) o.Points.push_back({x + k * 30.0f, y + uni(-30, 30)});
        } else if (pick < 93) {
            o.Kind = 3;
            o.Text = {x, y, int32_t(rng() % 3600), uint8_t(rng() % 2), uni(3, 30), QStringLiteral("ул. Ленина %1").arg(i % 500)};
        } else if (pick < 98) {
            o.Kind = 7;
            o.Note = {x, y, QStringLiteral("tar-vin"), QStringLiteral("pin"), 0, QStringLiteral("Аптека")};
        } else {
            o.Kind = 8;
            for (int m = 0; m < 3; ++m) {
                MapObjectSpec member;
                member.Kind = 1;
                member.Points = {{x, y}, {x + 10, y + m}};
                o.Members.push_back(member);
            }
        }
        s.Objects.push_back(std::move(o));
    }
    return mapStreamBytes(s);
}

const QByteArray& stream() {
    static const QByteArray bytes = townStream(kObjects);
    return bytes;
}

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 20, '\n');
    }
    return 0;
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

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    stream();
    // Memory first, in a process that has not loaded a map yet.
    const long before = residentKiB();
    auto map = std::make_unique<TCartorix>();
    map->resize(800, 600);
    map->SetUseIndex(true);
    const auto coldStart = std::chrono::steady_clock::now();
    map->LoadMapStream(stream());
    const double cold = std::chrono::duration<double>(std::chrono::steady_clock::now() - coldStart).count();
    const long after = residentKiB();

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::vector<char> target(size_t(stream().size()));
    const double copy = bench::bestSeconds(20, [&] {
        std::memcpy(target.data(), stream().constData(), target.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    });
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long faultsBefore = usage.ru_minflt;
    const double load = bench::bestSeconds(3, [&] { map->LoadMapStream(stream()); });
    getrusage(RUSAGE_SELF, &usage);
    std::printf("page faults per reload: %ld\n", (usage.ru_minflt - faultsBefore) / 3);
    std::printf("stream: %lld bytes, %d objects; load %.1f ms, copy %.3f ms; resident %.0f bytes per object\n",
                static_cast<long long>(stream().size()), map->ObjectCount(), load * 1e3, copy * 1e3,
                (after - before) * 1024.0 / kObjects);
    // A first load also pays for paging its memory in; reloads reuse it.
    std::printf("first load into a new map: %.1f ms\n", cold * 1e3);
    std::printf("goal map_load_vs_copy: %.1f (limit <= 25)\n", load / copy);
    std::printf("resident memory per object: %.0f bytes\n", (after - before) * 1024.0 / kObjects);
    return 0;
}
