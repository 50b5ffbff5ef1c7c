// Shared pieces of the demo town generator: its random source, the map's
// streets, buildings and stops that the directory and the modules refer to.
#pragma once

#include "townbuilder/demo_town.h"

#include <QImage>
#include <QStringList>

#include <cstdint>
#include <random>
#include <vector>

namespace townbuilder::demo {

// mt19937 is specified exactly by the standard; the distributions are not, so
// the mapping to ranges is our own and the output is the same everywhere.
class Random {
public:
    explicit Random(uint32_t seed) : g_(seed) {}
    uint32_t next() { return static_cast<uint32_t>(g_()); }
    int below(int n) { return n <= 1 ? 0 : static_cast<int>(next() % static_cast<uint32_t>(n)); }
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    double unit() { return next() / 4294967296.0; }
    double range(double lo, double hi) { return lo + (hi - lo) * unit(); }
    bool chance(double p) { return unit() < p; }
    template <class T> const T& pick(const std::vector<T>& v) { return v[static_cast<size_t>(below(int(v.size())))]; }
    const QString& pick(const QStringList& v) { return v[below(int(v.size()))]; }

private:
    std::mt19937 g_;
};

inline int32_t rgb(int r, int g, int b) {
    return r | g << 8 | b << 16; // Windows colour: red in the low byte
}

struct Street {
    QString Name;    // as in the directory, with its kind: "ул. Садовая", "пр-т Победы", "наб. Речная"
    QString Short;   // without the kind: "Садовая"
    QString MapName; // the map dictionary's name: Name in upper case
    int16_t Code = 0;
};

struct Building {
    int Index = 0; // position in the map's object list
    int32_t Id = 0;
    int Street = -1; // index into Streets
    QString House;
    int Street2 = -1;
    QString House2;
    int Floors = 1;
    int District = 0;
    bool Commercial = false; // ground floor on a main street
    bool Yard = false;       // stands inside its block
    float Cx = 0, Cy = 0;
};

struct Stop {
    int Index = 0;
    int32_t Id = 0;
    QString Name;
    bool Tram = false;
};

struct Route {
    QString Name;
    int Type = 1; // transport type id
    std::vector<int> Forward, Backward; // indices into Map::Stops, in travel order
};

struct District {
    QString Name;
    int Value = 0;
};

struct Map {
    MapStreamPlan Plan;
    std::vector<Street> Streets;
    std::vector<Building> Buildings; // those with an address
    std::vector<Stop> Stops;
    std::vector<Route> Routes;
    std::vector<District> Districts;
    QString TownName;
    float MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
};

Map BuildMap(const DemoTownOptions& options, Random& random);

// The directory: cards on the map's buildings, rubrics, work times, tips,
// splash, advertising. venues receives, per venue kind (0 cinema, 1 theatre,
// 2 concert hall, 3 museum, 4 stadium, 5 club), the card ids of those venues.
struct Venues {
    std::vector<std::vector<int>> ByKind = std::vector<std::vector<int>>(6);
    std::vector<QString> Titles; // by card id - first card id
    int FirstCardId = 0;
};
InfoDb BuildDirectory(const DemoTownOptions& options, const Map& map, Random& random, Venues& venues,
                      QList<int>& logoIcons);

TranspDb BuildTransport(const Map& map);
NdvDb BuildRealEstate(const DemoTownOptions& options, const Map& map, Random& random);
AfishaDb BuildEvents(const DemoTownOptions& options, const Venues& venues, Random& random);

// Pictures, all made without fonts so that they are the same on every machine.
QByteArray imageGif(const QImage& image); // GIF89a with uncompressed codes
QByteArray imagePng(const QImage& image);
QByteArray imageBmp(const QImage& image);
QByteArray imageJpeg(const QImage& image);
QImage posterPicture(int width, int height, uint32_t seed); // a deterministic abstract picture
// A compiled help file (an article, the help article, the schedule): a first page
// with the paragraphs and a picture, linked to a second page "Подробнее" with
// the site (an outside link) when there is one, and a contents list.
QByteArray helpFile(const QString& title, const QStringList& paragraphs, uint32_t seed, const QString& site = {});

struct HelpBook {
    QString Title;
    QStringList Paragraphs;
    uint32_t Seed = 0;
    QString Site;
};
// The help files of books, in their order, compiled on a few threads at once.
std::vector<QByteArray> helpFiles(const std::vector<HelpBook>& books);
// The most articles a directory has; fewer cards have 3 % of them.
inline constexpr int kMaxArticles = 200;

} // namespace townbuilder::demo
