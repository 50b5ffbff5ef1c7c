// Clicks on the map of the scale towns, at every factor: a click on a building as
// the program answers it on the map and in the directory (the hit test, the blink
// redraw, the building statement, the result markers posted and the frame drawn
// again), and the first click after a load, once the first frame is drawn. Their
// growth from the smallest to the largest factor is the goal: what a click costs
// should follow what is under the mouse, not the size of the town. The old paths
// are timed beside them: the building statement that joined every address, and a
// first click that builds the hit index itself.
#include "bench/scale_towns.h"

#include "bench/startup_floor.h"

#include "features/mapclicks/map_clicks.h"
#include "map/cartorix.h"
#include "platform/db.h"
#include "towndata/map_blob.h"

#include <QDir>

#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

namespace {

constexpr int kClicks = 30;
constexpr int kLoads = 3;

struct Building {
    TMapPoint At;
    int32_t Object = 0;
};

struct Town {
    plat::db::Connection Db;
    QByteArray Stream;
    std::vector<Building> Buildings;
};

void loadTown(int factor, Town& t) {
    t.Db.Open(QDir(scale::townDir(factor)).filePath(QStringLiteral("info.db")), plat::db::OpenMode::ReadOnly);
    plat::db::Query q(&t.Db);
    q.SQL = QStringLiteral("SELECT file FROM Town");
    q.Open();
    t.Stream = DecodeMapField(q.FieldAt(0));
}

std::unique_ptr<TCartorix> newMap() {
    auto map = std::make_unique<TCartorix>();
    map->resize(bench::windowSize);
    map->Options().NotifyOwner = false;
    map->Options().MinScaleIcon = 1;
    map->SetUseIndex(true);
    return map;
}

// Buildings that hold cards, spread over the town: their objects from the addresses.
void pickBuildings(Town& t, const TCartorix& map) {
    plat::db::Query q(&t.Db);
    q.SQL =
        QStringLiteral("SELECT DISTINCT id_Map FROM Adr WHERE id_Map >= 0 AND Number <> '' ORDER BY id_Map");
    q.Open();
    std::vector<int32_t> ids;
    for (; !q.Eof(); q.Next())
        ids.push_back(q.FieldAt(0).AsInteger());
    for (int k = 0; k < kClicks && !ids.empty(); ++k) {
        const int32_t i = ids[ids.size() * size_t(k) / kClicks];
        if (i < 0 || size_t(i) >= map.Objects().size()) continue;
        t.Buildings.push_back({map.Objects()[size_t(i)].LocalCentre, i});
    }
}

void redraw(TCartorix& map) {
    map.Dirty = true;
    map.Redraw();
}

// One building click: what the program does on the map and in the directory.
// Returns the cards listed; notes holds the markers posted by the last click.
int clickBuilding(TCartorix& map, plat::db::Connection& db, const Building& b, std::vector<int32_t>& notes,
                  bool oldStatement) {
    const int hit = map.SelectObjectAt(b.At.X, b.At.Y);
    if (hit < 0) return 0;
    map.LoadObject(hit);
    map.ClearBlinkObjects();
    const TAdres adres = map.CurrentAdres;
    const TBuildingQuery bq = BuildingQuery(adres);
    int cards = 0;
    if (bq.Valid) {
        plat::db::Query q(&db);
        q.SQL = bq.Sql;
        if (oldStatement) {
            q.SQL.replace(QStringLiteral("FROM Streets CROSS JOIN Adr ON Adr.Id_Street = Streets.Id"),
                          QStringLiteral("FROM Adr JOIN Streets ON Streets.Id = Adr.Id_Street"));
        }
        q.Parameters = bq.Params;
        q.Open();
        cards = q.RecordCount();
    }
    // The result list's markers: the last ones taken away, one posted over the building per card.
    for (auto it = notes.rbegin(); it != notes.rend(); ++it)
        map.DeleteObjectAt(*it, false);
    notes.clear();
    const TMapPoint c = map.Objects()[size_t(hit)].LocalCentre;
    for (int k = 0; k < std::max(cards, 1); ++k) {
        map.NewObject();
        map.CurrentObject.Kind = cZametka;
        map.CurrentObject.Class = 50;
        map.CurrentObject.Layer = 50;
        map.SetZametka({c.X, c.Y, QStringLiteral("tar-vin"), QStringLiteral("F-1"), QStringLiteral("1;")});
        notes.push_back(int32_t(map.Objects().size()));
        map.PostObject();
    }
    map.SetBlinkObjects({hit});
    redraw(map);
    return cards;
}

struct Figures {
    bench::Range click, oldClick, first, firstHit, oldFirst, aside;
    size_t objects = 0;
    int fromCells = 0; // first clicks answered while the index was being built
};

// Seconds per building click over the town's buildings, each in its own view at street scale.
std::vector<double> buildingClicks(Town& t, TCartorix& map, bool oldStatement) {
    std::vector<double> seconds;
    std::vector<int32_t> notes;
    for (const Building& b : t.Buildings) {
        map.SetScale(100);
        map.SetXWind(b.At.X - map.ViewWidth() / 2);
        map.SetYWind(b.At.Y - map.ViewHeight() / 2);
        redraw(map);
        const auto t0 = bench::Clock::now();
        clickBuilding(map, t.Db, b, notes, oldStatement);
        seconds.push_back(bench::since(t0));
    }
    return seconds;
}

// The first click after a load, once the first frame is drawn; with oldPath the
// click builds the hit index itself. Aside: how long after the load the index built
// aside was ready; fromCells counts a click answered before it was, hit takes the
// hit test's part of the click.
double firstClick(Town& t, bool oldPath, double* aside, int* fromCells = nullptr, double* hit = nullptr) {
    auto map = newMap();
    const Building& b = t.Buildings[t.Buildings.size() / 2];
    map->LoadMapStream(QByteArray(t.Stream));
    const auto loaded = bench::Clock::now();
    if (oldPath) {
        map->SetUseIndex(false);
        map->SetUseIndex(true);
    }
    map->SetScale(100);
    map->SetXWind(b.At.X - map->ViewWidth() / 2);
    map->SetYWind(b.At.Y - map->ViewHeight() / 2);
    redraw(*map);
    std::vector<int32_t> notes;
    const auto t0 = bench::Clock::now();
    map->SelectObjectAt(b.At.X, b.At.Y);
    if (hit != nullptr) *hit = bench::since(t0);
    if (fromCells != nullptr && map->Index().NearSource() != TZevMapIndex::TNearSource::Index) ++*fromCells;
    map->SetBlinkObjects({b.Object});
    redraw(*map);
    const double s = bench::since(t0);
    if (aside != nullptr) {
        map->Index().WaitForNear();
        *aside = bench::since(loaded);
    }
    return s;
}

std::map<int, Figures>& figures() {
    static std::map<int, Figures> f = [] {
        std::map<int, Figures> out;
        for (int factor : scale::factors()) {
            Town t;
            loadTown(factor, t);
            Figures& fig = out[factor];
            std::vector<double> first, firstHit, oldFirst, aside;
            for (int k = 0; k < kLoads; ++k) {
                double a = 0, h = 0;
                if (k == 0) {
                    auto map = newMap();
                    map->LoadMapStream(QByteArray(t.Stream));
                    fig.objects = map->Objects().size();
                    pickBuildings(t, *map);
                    fig.click = bench::range(buildingClicks(t, *map, false));
                    fig.oldClick = bench::range(buildingClicks(t, *map, true));
                }
                first.push_back(firstClick(t, false, &a, &fig.fromCells, &h));
                firstHit.push_back(h);
                aside.push_back(a);
                oldFirst.push_back(firstClick(t, true, nullptr));
            }
            fig.first = bench::range(first);
            fig.firstHit = bench::range(firstHit);
            fig.oldFirst = bench::range(oldFirst);
            fig.aside = bench::range(aside);
        }
        return out;
    }();
    return f;
}

void printRange(const char* what, const bench::Range& r) {
    std::printf("  %s: min %.1f, median %.1f, max %.1f ms\n", what, r.min * 1e3, r.median * 1e3, r.max * 1e3);
}

double growth(double small, double large, int fs, int fl) {
    return std::log(large / small) / std::log(double(fl) / fs);
}

VELMORA_SCALE_GOAL("click", [] {
    const std::map<int, Figures>& f = figures();
    for (const auto& [factor, fig] : f) {
        std::printf("town %dx, %zu map objects:\n", factor, fig.objects);
        printRange("building click (hit, blink, statement, markers, frame)", fig.click);
        printRange("the same with the statement joining every address", fig.oldClick);
        printRange("first click after a load and its first frame", fig.first);
        printRange("  of which the hit test", fig.firstHit);
        printRange("first click building the hit index itself", fig.oldFirst);
        printRange("hit index built aside, ready after the load", fig.aside);
        std::printf("  first clicks answered before the index was ready: %d of %d\n", fig.fromCells, kLoads);
    }
    if (f.size() < 2) return;
    const auto& [fs, small] = *f.begin();
    const auto& [fl, large] = *f.rbegin();
    std::printf("goal click_building_growth: %.2f (limit <= 0.2)\n",
                growth(small.click.median, large.click.median, fs, fl));
    std::printf("goal click_first_after_load_growth: %.2f (limit <= 0.2)\n",
                growth(small.first.median, large.first.median, fs, fl));
});

} // namespace
