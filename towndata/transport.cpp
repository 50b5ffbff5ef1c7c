/*
 * Reads a town's transport types, routes and stops into memory and answers searches over them: by
 * text, through a stop, or between two stops. Types are loaded before routes, and stations before
 * any question about stops, because rows are resolved through the lists and indexes built earlier.
 * The own containers hold the objects; the other lists and indexes hold plain pointers to them.
 * Links between routes and stops are queried on demand and remembered by Loaded flags, while
 * results are left as marks such as Found and Selected on the shared objects. All loaders share
 * one query, so each result is used up before the next statement.
 */
#include "towndata/transport.h"

#include "map/cartorix.h"
#include "platform/db.h"
#include "platform/rtl.h"
#include "towndata/model.h"

#include <QCollator>
#include <QComboBox>
#include <QLocale>

#include <algorithm>

namespace {

// Only ASCII digits count, unlike QChar::isDigit, which also accepts digits of other scripts;
// compareSplit relies on this.
bool isDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Built once on first use and then shared, as sorting asks for it many times.
const QCollator& russianCollator() {
    static const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Russian, QLocale::Russia));
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    return collator;
}

int sign(int v) {
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

// The index of a column, looked up once per query rather than once per row.
int column(const plat::db::Query& q, const char* name) {
    const int index = q.FieldIndex(QString::fromLatin1(name));
    // Stops a load before its first row, with the column's name in the error, so a negative index
    // does not reach FieldAt.
    if (index < 0) throw plat::db::DbError(std::string("field '") + name + "' not found");
    return index;
}

// Compares by Id, not by address, so a second object for the same record is not added either.
template <class T> void appendOnce(std::vector<T*>& list, T* item) {
    if (std::none_of(list.begin(), list.end(), [&](const T* r) { return r->Id == item->Id; }))
        list.push_back(item);
}

} // namespace

// "007a" gives "7" and "a"; "000" gives two empty strings. The number stays text, so a long run of
// digits cannot overflow.
TLeadingNumber SplitLeadingNumber(const QString& text) {
    qsizetype end = 0;
    while (end < text.size() && isDigit(text[end]))
        ++end;
    qsizetype first = 0;
    while (first < end && text[first] == u'0')
        ++first;
    return {text.mid(first, end - first), text.mid(end)};
}

namespace {

// "9" comes before "10" because one digit is fewer than two, and "12" before "15" by the digits. A
// name without a leading number has no digits and so sorts before the numbered ones; the collator
// decides only when the numbers are equal.
int compareSplit(const TLeadingNumber& x, const TLeadingNumber& y) {
    // Digit runs without leading zeros: the longer is the greater, else digit by digit.
    if (x.Digits.size() != y.Digits.size()) return x.Digits.size() < y.Digits.size() ? -1 : 1;
    if (const int c = x.Digits.compare(y.Digits); c != 0) return sign(c);
    return sign(russianCollator().compare(x.Rest, y.Rest));
}

} // namespace

// Names that differ only in leading zeros, such as "7" and "07", compare as equal.
int CompareRouteNames(const QString& a, const QString& b) {
    return compareSplit(SplitLeadingNumber(a), SplitLeadingNumber(b));
}

TTransport::TTransport(TTown* town, plat::db::Query* query) : town_(town), query_(query) {}

TTransport::~TTransport() = default;

void TTransport::LoadTransportTypes() {
    plat::db::Query& q = *query_;
    // The type column is text in the files; a literal in quotes matches it either way.
    q.SQL = QStringLiteral("SELECT sprav.id, sprav.name FROM sprav WHERE (((sprav.type)='0'))");
    q.Open();
    const int id = column(q, "id"), name = column(q, "name");
    for (q.First(); !q.Eof(); q.Next()) {
        // Pointers to the new element are kept, so the container must not move its elements as it
        // grows; the same holds for routes, stations and platforms.
        TTypeTransp& type = ownTypes_.emplace_back();
        type.Id = q.FieldAt(id).AsInteger();
        type.Name = q.FieldAt(name).AsString();
        Types.push_back(&type);
    }
}

void TTransport::LoadRoutes() {
    plat::db::Query& q = *query_;
    q.SQL = QStringLiteral("SELECT marshrut.* FROM marshrut");
    q.Open();
    // An empty result leaves the earlier list in place. Only the pointers are dropped: the objects
    // stay in ownRoutes_, so pointers held elsewhere remain valid.
    if (!q.IsEmpty()) Routes.clear();
    const int id = column(q, "id"), name = column(q, "name"), start = column(q, "start"),
              finish = column(q, "finish"), typetransp = column(q, "typetransp");
    for (q.First(); !q.Eof(); q.Next()) {
        const int32_t typeId = q.FieldAt(typetransp).AsInteger();
        const auto kind =
            std::find_if(Types.begin(), Types.end(), [&](const TTypeTransp* t) { return t->Id == typeId; });
        // Checked before the route object is made, so every route loaded here has a Kind.
        if (kind == Types.end()) continue;
        TMarshrut& route = ownRoutes_.emplace_back();
        route.Id = q.FieldAt(id).AsInteger();
        route.Name = q.FieldAt(name).AsString();
        route.Start = q.FieldAt(start).AsInteger();
        route.Finish = q.FieldAt(finish).AsInteger();
        route.Kind = *kind;
        Routes.push_back(&route);
    }
    SortRoutes();
}

void TTransport::LoadStations() {
    plat::db::Query& q = *query_;
    q.SQL = QStringLiteral("SELECT stations.* FROM stations");
    q.Open();
    // The list and both indexes are cleared together; otherwise a lookup could return a station
    // that is no longer in Stations.
    if (!q.IsEmpty()) {
        Stations.clear();
        stationByName_.clear();
        platformById_.clear();
    }
    const int id = column(q, "id"), nameColumn = column(q, "name"), idMap = column(q, "id_map"),
              typeOst = column(q, "typeost");
    stationByName_.reserve(q.RecordCount());
    platformById_.reserve(q.RecordCount());
    for (q.First(); !q.Eof(); q.Next()) {
        const QString name = q.FieldAt(nameColumn).AsString();
        // Rows with the same name share one station: two rows named alike with ids 5 and 6 give
        // one station with two platforms. The reference is to the hash's own slot, null for a new
        // name, and must be filled before anything else is inserted into that hash.
        TStations*& station = stationByName_[name];
        if (station == nullptr) {
            station = &ownStations_.emplace_back();
            station->Name = name;
            Stations.push_back(station);
        }
        TOst_pl& platform = ownPlatforms_.emplace_back();
        platform.Id = q.FieldAt(id).AsInteger();
        platform.MapId = q.FieldAt(idMap).AsInteger();
        platform.TypeOst = q.FieldAt(typeOst).AsInteger();
        platform.Station = station;
        station->Platforms.push_back(&platform);
        // For a repeated id the first row wins the lookup, though the later platform still belongs
        // to its station.
        if (!platformById_.contains(platform.Id)) platformById_.insert(platform.Id, &platform);
    }
}

void TTransport::SortRoutes() {
    // Each name is split once, not at every comparison.
    std::vector<std::pair<TLeadingNumber, TMarshrut*>> keyed;
    keyed.reserve(Routes.size());
    for (TMarshrut* r : Routes)
        keyed.emplace_back(SplitLeadingNumber(r->Name), r);
    // Stable, so routes with equal names keep the order they were read in.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return compareSplit(a.first, b.first) < 0; });
    for (size_t i = 0; i < keyed.size(); ++i)
        Routes[i] = keyed[i].second;
    // The index takes the first route for a repeated id, so it depends on the order and is rebuilt
    // after each sort.
    indexRoutes();
}

void TTransport::indexRoutes() {
    routeById_.clear();
    for (TMarshrut* r : Routes)
        if (!routeById_.contains(r->Id)) routeById_.insert(r->Id, r);
}

// Serves both as the text searched and as the text shown, so a route can be found by its type as
// well as by its name. Without a Kind it ends after the comma and space.
QString TTransport::RouteText(const TMarshrut& route) {
    return route.Name + QStringLiteral(", ") + (route.Kind != nullptr ? route.Kind->Name : QString());
}

TMarshrut* TTransport::RouteById(int32_t id) const {
    return routeById_.value(id, nullptr);
}

TOst_pl* TTransport::PlatformById(int32_t id) const {
    return platformById_.value(id, nullptr);
}

TStations* TTransport::StationByName(const QString& name) const {
    return stationByName_.value(name, nullptr);
}

// Empty text finds nothing, and the box is then emptied rather than left with old results. Box may
// be null when only FoundRoutes is wanted.
void TTransport::SearchRoutes(const QString& Text, QComboBox* Box) {
    FoundRoutes.clear();
    if (!Text.isEmpty()) {
        const QString needle = plat::AnsiLowerCase(Text);
        for (TMarshrut* r : Routes)
            if (plat::AnsiLowerCase(RouteText(*r)).contains(needle)) FoundRoutes.push_back(r);
    }
    if (Box == nullptr) return;
    QStringList texts;
    for (const TMarshrut* r : FoundRoutes)
        texts.push_back(RouteText(*r));
    // Keeps the box's change signals from reaching handlers while its items are replaced.
    const QSignalBlocker block(Box);
    Box->clear();
    Box->addItems(texts);
}

void TTransport::MarkSearchedRoutesFound() {
    for (TMarshrut* r : FoundRoutes)
        r->Found = true;
}

// The flags are set only when a known route turns up, so a platform without routes stays
// unselected and is queried again next time.
void TTransport::RoutesThroughPlatform(TOst_pl& Platform) {
    if (Platform.RoutesLoaded) {
        Platform.Selected = true;
        if (Platform.Station != nullptr) Platform.Station->Selected = true;
        return;
    }
    plat::db::Query& q = *query_;
    q.SQL =
        QStringLiteral("SELECT * FROM marhr_ost WHERE marhr_ost.id_stations=") + QString::number(Platform.Id);
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
        TMarshrut* route = RouteById(q.FieldByName(QStringLiteral("id_marshrut")).AsInteger());
        if (route == nullptr) continue;
        appendOnce(Platform.Routes, route);
        if (Platform.Station != nullptr) {
            // The station gets this platform's routes only, so its own RoutesLoaded is left alone
            // and RoutesThroughStops still queries the rest.
            appendOnce(Platform.Station->Routes, route);
            Platform.Station->Selected = true;
        }
        Platform.RoutesLoaded = true;
        Platform.Selected = true;
    }
}

void TTransport::RoutesThroughStops(TStations& Station) {
    if (Station.RoutesLoaded) {
        Station.Selected = true;
        return;
    }
    if (Station.Platforms.empty()) return;
    // Platforms 5 and 6 give "(marhr_ost.id_stations=5 or marhr_ost.id_stations=6 )"; a single
    // platform needs no brackets.
    QString condition =
        QStringLiteral("marhr_ost.id_stations=") + QString::number(Station.Platforms.front()->Id);
    for (size_t i = 1; i < Station.Platforms.size(); ++i)
        condition += QStringLiteral(" or marhr_ost.id_stations=") + QString::number(Station.Platforms[i]->Id);
    if (Station.Platforms.size() > 1) condition = u'(' + condition + QStringLiteral(" )");
    plat::db::Query& q = *query_;
    q.SQL = QStringLiteral("SELECT * FROM marhr_ost WHERE ") + condition;
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) {
        TMarshrut* route = RouteById(q.FieldByName(QStringLiteral("id_marshrut")).AsInteger());
        if (route == nullptr) continue;
        // The list may already hold routes from RoutesThroughPlatform, and one route may stop at
        // several of these platforms.
        appendOnce(Station.Routes, route);
        Station.RoutesLoaded = true;
        Station.Selected = true;
    }
}

// Old marks are cleared first, because RoutesThroughStops selects both stations again. The routes
// common to both lists are marked Found, whichever direction they run in.
void TTransport::FindConnection(TStations& A, TStations& B) {
    UnselectStations();
    UnselectPlatforms();
    ClearFoundRoutes();
    CollapseRoutes();
    RoutesThroughStops(A);
    RoutesThroughStops(B);
    for (TMarshrut* r : A.Routes)
        if (std::any_of(B.Routes.begin(), B.Routes.end(), [&](const TMarshrut* b) { return b->Id == r->Id; }))
            r->Found = true;
    if (town_ == nullptr) return;
    if (town_->Base)
        town_->Base->TransportHeader =
            QStringLiteral("Поиск проезда между остановками ") + A.Name + QStringLiteral(" и ") + B.Name;
}

void TTransport::LoadRouteStops(TMarshrut& Route) {
    if (!Route.StopsLoaded) {
        plat::db::Query& q = *query_;
        const QString id = QString::number(Route.Id);
        // Stops whose platform is not in the index are left out. Each call copies its rows before
        // the next one reuses the query.
        const auto load = [&](const QString& sql, std::vector<TOst_pl*>& into) {
            q.SQL = sql;
            q.Open();
            for (q.First(); !q.Eof(); q.Next())
                if (TOst_pl* p = PlatformById(q.FieldByName(QStringLiteral("id_stations")).AsInteger())) {
                    into.push_back(p);
                    Route.StopsLoaded = true;
                }
        };
        load(QStringLiteral("SELECT marhr_ost.* FROM marhr_ost WHERE (((marhr_ost.napr_tuda)=1)  AND "
                            "(marhr_ost.id_marshrut=") +
                 id + QStringLiteral(")) ORDER BY marhr_ost.position_tuda"),
             Route.Forward);
        load(QStringLiteral("SELECT marhr_ost.* FROM marhr_ost WHERE (((marhr_ost.napr_obr)=1) AND "
                            "(marhr_ost.id_marshrut=") +
                 id + QStringLiteral(")) ORDER BY marhr_ost.position_obr"),
             Route.Backward);
    }
    // Set on every call, also when the stops were loaded before.
    Route.Found = true;
}

// 0 means no marker, and RouteStopMarkers then returns an empty list without searching the map.
int TTransport::MarkerStyle(int32_t typeId) {
    switch (typeId) {
    case 1:
    case 4:
        return 6;
    case 2:
        return 4;
    case 3:
        return 5;
    default:
        return 0;
    }
}

std::vector<TStopMarker> TTransport::RouteStopMarkers(const TMarshrut& Route, TCartorix& Map) {
    const int style = Route.Kind != nullptr ? MarkerStyle(Route.Kind->Id) : 0;
    std::vector<TStopMarker> markers;
    if (style == 0) return markers;
    // Pointers are listed because a braced list of the vectors themselves would copy them. A
    // platform served in both directions gives two markers.
    for (const auto* direction : {&Route.Forward, &Route.Backward})
        for (const TOst_pl* p : *direction) {
            const int32_t index = Map.LocateById(p->MapId, false);
            if (index >= 0) markers.push_back({index, p->Id, style}); // not on this map: shows nothing
        }
    return markers;
}

void TTransport::CollapseRoutes() {
    for (TMarshrut* r : Routes)
        r->Expanded = false;
}

// Resets the marks only; the FoundRoutes list of the last text search stays.
void TTransport::ClearFoundRoutes() {
    for (TMarshrut* r : Routes)
        r->Found = false;
}

void TTransport::UnselectStations() {
    for (TStations* s : Stations)
        s->Selected = false;
}

// Platforms have no list of their own and are reached through their stations, where LoadStations
// puts each one.
void TTransport::UnselectPlatforms() {
    for (TStations* s : Stations)
        for (TOst_pl* p : s->Platforms)
            p->Selected = false;
}
