// Public transport of a town, loaded from its transp.db: transport types, routes,
// stops (platforms grouped by their exact name) and the platforms along each
// route in both directions, with the queries the transport screens and the map
// clicks use. TTransport owns every route, stop and platform; all the lists and
// the cross references between them only observe, and stay valid as long as the
// TTransport does.
#pragma once

#include <QHash>
#include <QString>

#include <cstdint>
#include <deque>
#include <vector>

class QComboBox;
class TCartorix;
class TTown;
namespace plat::db {
class Query;
}

struct TMarshrut;
struct TStations;
struct TOst_pl;

struct TTypeTransp {
    int32_t Id = 0;
    QString Name;
};

struct TMarshrut {
    int32_t Id = 0;
    QString Name; // route number text
    const TTypeTransp* Kind = nullptr;
    int32_t Start = 0;
    int32_t Finish = 0;
    bool StopsLoaded = false;
    bool Found = false;
    bool Expanded = false;
    std::vector<TOst_pl*> Forward; // platforms in travel order
    std::vector<TOst_pl*> Backward;
};

struct TStations {
    QString Name;
    std::vector<TOst_pl*> Platforms;
    bool RoutesLoaded = false;
    bool Selected = false;
    std::vector<TMarshrut*> Routes;
};

struct TOst_pl {
    int32_t Id = 0;
    TStations* Station = nullptr;
    int32_t MapId = 0; // object ID on the town map
    int32_t TypeOst = 0;
    bool RoutesLoaded = false;
    bool Selected = false;
    std::vector<TMarshrut*> Routes;
};

// A route name split at the end of its leading decimal digits. Digits holds that
// run without leading zeros (empty when the name starts with no digit or only
// with zeros), so numbers of any length compare exactly.
struct TLeadingNumber {
    QString Digits;
    QString Rest;
};
TLeadingNumber SplitLeadingNumber(const QString& text);

// A marker over a stop of a route: the platform's object on the map (its position),
// the platform's id and the marker style (4 to 6).
struct TStopMarker {
    int32_t Index = -1;
    int32_t PlatformId = 0;
    int Style = 0;
    bool operator==(const TStopMarker&) const = default;
};
// <0, 0, >0: by the leading number first, then the rest in Russian collation
// (case-sensitive), whatever the machine's locale.
int CompareRouteNames(const QString& a, const QString& b);

class TTransport {
public:
    // Queries run on query (the data module's ADOTranspQuery in the program).
    // Town is the town that owns this object: its Base, Map and the hooks that
    // render and mark act on it. Both are observed.
    TTransport(TTown* town, plat::db::Query* query);
    ~TTransport();
    TTransport(const TTransport&) = delete;
    TTransport& operator=(const TTransport&) = delete;

    TStations* StationA = nullptr;
    TStations* StationB = nullptr;
    std::vector<TStations*> Stations; // table order
    std::vector<TStations*> FilteredStations;
    std::vector<TMarshrut*> Routes; // sorted by CompareRouteNames
    std::vector<TMarshrut*> FoundRoutes;
    std::vector<TTypeTransp*> Types;

    void LoadTransportTypes();
    void LoadRoutes();
    void LoadStations();
    // Stable: routes with equal names keep their table order.
    void SortRoutes();

    // FoundRoutes := routes whose "name, type" contains Text (ignoring case);
    // Box (may be null) gets the same texts as its items.
    void SearchRoutes(const QString& Text, QComboBox* Box);
    void MarkSearchedRoutesFound();
    // The routes serving a platform, or any platform of a stop (one query for
    // all of them): queried once and kept; they mark the platform or stop Selected.
    void RoutesThroughPlatform(TOst_pl& Platform);
    void RoutesThroughStops(TStations& Station);
    // Marks Found the routes serving both stops (by id, either direction) and sets
    // the town's transport header; the caller renders the listing (mode 11).
    void FindConnection(TStations& A, TStations& B);
    // Forward and Backward in travel order; loaded once a platform was found.
    void LoadRouteStops(TMarshrut& Route);
    // The markers of the route's platforms that Map holds, forward then backward,
    // in the style of the route's type; none for a type without markers.
    static std::vector<TStopMarker> RouteStopMarkers(const TMarshrut& Route, TCartorix& Map);

    void CollapseRoutes();
    void ClearFoundRoutes();
    void UnselectStations();
    void UnselectPlatforms();

    // "name, type" of a route.
    static QString RouteText(const TMarshrut& route);
    TMarshrut* RouteById(int32_t id) const;
    TOst_pl* PlatformById(int32_t id) const;
    TStations* StationByName(const QString& name) const;
    // The marker style of a transport type id: 6, 4 or 5; 0 for none.
    static int MarkerStyle(int32_t typeId);

private:
    void indexRoutes();

    TTown* town_;
    plat::db::Query* query_;
    // Deques: what they hold never moves, and thousands of platforms cost a few allocations.
    std::deque<TTypeTransp> ownTypes_;
    std::deque<TMarshrut> ownRoutes_;
    std::deque<TStations> ownStations_;
    std::deque<TOst_pl> ownPlatforms_;
    QHash<int32_t, TMarshrut*> routeById_;  // the first in Routes order
    QHash<int32_t, TOst_pl*> platformById_; // the first in table order
    QHash<QString, TStations*> stationByName_;
};
