// Timing helpers shared by the benchmark programs.
#pragma once

#include "map/cartorix.h"
#include "townbuilder/grid_town.h"
#include "townbuilder/map_stream.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <cstdint>
#include <memory>
#include <random>

namespace bench {

// The resident memory of this process in KiB (VmRSS).
inline long residentKiB() {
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

// The fastest of several runs of f, in seconds: the least disturbed by other work on the machine.
template <typename F> double bestSeconds(int rounds, F f) {
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

// A generated grid town of count objects, loaded into a map of width x height.
struct GridTown {
    std::unique_ptr<TCartorix> Map;
    townbuilder::GridTownSize Size;
};

inline GridTown loadGridTown(int count, uint32_t seed, int width, int height, bool useIndex) {
    GridTown town;
    const QByteArray bytes = townbuilder::mapStreamBytes(townbuilder::gridTownPlan(count, seed, &town.Size));
    town.Map = std::make_unique<TCartorix>();
    town.Map->resize(width, height);
    town.Map->SetUseIndex(useIndex);
    town.Map->LoadMapStream(bytes);
    return town;
}

// A version 14 stream of count objects of mixed kinds and realistic sizes, spread over
// a square of +-60,000 world units, with 3,000 named streets.
inline QByteArray mixedTownStream(int count, unsigned seed) {
    using namespace townbuilder;
    std::mt19937 rng(seed);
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

// The option block of an opened town: 3D from scale 299, smoothing, small objects left out.
inline void applyOpenedTownOptions(TCartorix& map) {
    tZevMapOptions& o = map.Options();
    o.NotifyOwner = false;
    o.ObjectView = 5;
    o.View3D = true;
    o.View3DAngle = 80;
    o.MinScale3D = 299.0f;
    o.UseGDIPlus = true;
    o.AntiAliasing = zevSmoothingModeAntiAlias;
    o.NotifyOwner = true;
    map.ApplyOptions();
}

} // namespace bench
