/*
 * Builds a small transport database in a temporary folder and checks how TTransport loads it,
 * groups its platforms into stops, finds routes and places their markers on a map. Each fixture
 * test starts from a fresh file, with types loaded before routes and stations last. Lookups run
 * their SQL through the query object shared with the fixture, so a test reads query.SQL to see
 * what was asked, or plants a word there to show that nothing was. The ordering of route names is
 * checked without a database.
 */
#include "map/cartorix.h"
#include "tests/support/fake_town_ui.h"
#include "tests/towndata/town_fixture.h"
#include "townbuilder/map_stream.h"
#include "towndata/transport.h"

#include <QComboBox>

namespace {

using townbuilder::TranspDb;

// Twenty-five digits, more than a 64-bit integer can hold, so a comparison that converted the name
// to a number would overflow.
const QString kLong = QStringLiteral("1234567890123456789012345");

QString u(const char* s) {
    return QString::fromUtf8(s);
}

// Two known types and an information row, routes with the awkward names, a stop
// name on two platforms plus its case variant, a platform the map lacks, both
// directions written out of order, one route without rows and one of an unknown type.
TranspDb sampleTransport() {
    TranspDb db;
    db.Types = {{1, u("Автобус")}, {2, u("Трамвай")}, {9, u("Справка"), "1"}};
    // The last column is the type id. Ids 2 and 8 share the name "9" under different types, and
    // route 6 has type 7, which the table above does not define.
    db.Routes = {{1, "10", 0, 0, 1},     {2, "9", 0, 0, 1}, {3, u("9а"), 0, 0, 1}, {4, u("Т2"), 0, 0, 2},
                 {5, u("Т10"), 0, 0, 2}, {6, "5", 0, 0, 7}, {7, kLong, 0, 0, 1},   {8, "9", 0, 0, 2}};
    // The third column is the map object's id; 999 is the one the marker test leaves out of its
    // map.
    db.Stations = {{1, u("Площадь"), 101}, {2, u("Площадь"), 102}, {3, u("площадь"), 103},
                   {4, u("Вокзал"), 104},  {5, u("Рынок"), 105},   {6, u("Школа"), 999},
                   {7, u("Парк"), 107}};
    // Route id and platform id, then a flag and position for the forward direction and the same
    // pair for backward. {1, 5, 1, 3, 1, 1} is third forward and first backward on route 1. A
    // position beside a zero flag does not count: {4, 3, 1, 1, 0, 2} is forward only.
    db.Stops = {
        {1, 4, 1, 2, 0, 0}, {1, 1, 1, 1, 0, 0}, {1, 5, 1, 3, 1, 1}, {1, 2, 0, 0, 1, 2}, // "10"
        {2, 2, 1, 1, 0, 0}, {2, 7, 1, 2, 0, 0},                                         // "9"
        {4, 3, 1, 1, 0, 2}, {4, 4, 1, 2, 0, 0}, {4, 6, 0, 0, 1, 1}, {4, 3, 0, 0, 1, 2}, // "Т2"
        {6, 1, 1, 1, 0, 0},                                                             // unknown type
    };
    return db;
}

// Keeps the order of the input, so comparing the ids checks the sorting as well as the contents.
std::vector<int32_t> ids(const std::vector<TMarshrut*>& routes) {
    std::vector<int32_t> out;
    for (const TMarshrut* r : routes)
        out.push_back(r->Id);
    return out;
}

std::vector<int32_t> ids(const std::vector<TOst_pl*>& platforms) {
    std::vector<int32_t> out;
    for (const TOst_pl* p : platforms)
        out.push_back(p->Id);
    return out;
}

class Transport : public ::testing::Test {
protected:
    // The file has to be complete before the connection opens it. Types come before routes because
    // a route whose type is not loaded is dropped.
    void SetUp() override {
        path = dir.filePath("transp.db");
        townbuilder::writeTranspDb(path, sampleTransport());
        connection.Open(path);
        transport = std::make_unique<TTransport>(&town, &query);
        transport->LoadTransportTypes();
        transport->LoadRoutes();
        transport->LoadStations();
    }

    // The name must be one from sampleTransport in its exact letter case, since "Площадь" and
    // "площадь" are two different stops.
    TStations& station(const char* name) {
        TStations* s = transport->StationByName(u(name));
        EXPECT_NE(s, nullptr) << name;
        return *s;
    }

    // Members are destroyed in reverse order, so transport goes first, then the town and query it
    // points to, then the connection, and last the folder with the file.
    QTemporaryDir dir;
    QString path;
    plat::db::Connection connection;
    plat::db::Query query{&connection};
    TTown town{1, u("Тестоград"), QString(), 2009, 7};
    std::unique_ptr<TTransport> transport;
};

} // namespace

TEST(RouteNames, SortOrder) {
    struct Case {
        const char* name;
        QStringList in;
        QStringList out;
    };
    // Names that begin with a letter come before those that begin with a digit and compare as
    // text, so Т10 precedes Т2. Leading digits compare by value: 9, then 9а with its extra letter,
    // then 10.
    const std::vector<Case> cases = {
        {"the usual names", {"10", "9", u("9а"), u("Т2"), u("Т10")}, {u("Т10"), u("Т2"), "9", u("9а"), "10"}},
        {"digit runs longer than any integer",
         {kLong, "99", kLong + "1", "2"},
         {"2", "99", kLong, kLong + "1"}},
        {"same length, digit by digit",
         {"1234567890123456789012346", kLong},
         {kLong, "1234567890123456789012346"}},
        {"leading zeros do not count", {"010", "9", "0"}, {"0", "9", "010"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList sorted = c.in;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const QString& a, const QString& b) { return CompareRouteNames(a, b) < 0; });
        EXPECT_EQ(sorted, c.out);
    }
    // Names that differ only in leading zeros compare equal, so it takes a stable sort to keep
    // such routes in table order.
    EXPECT_EQ(CompareRouteNames("007", "7"), 0);
    EXPECT_EQ(CompareRouteNames(u("Т2"), u("т2")) != 0, true); // letter case counts
    // The leading zeros are gone and the digits remain text: "0012а" splits into "12" and "а".
    // Without zeros, a longer run is the larger number, whatever its length.
    EXPECT_EQ(SplitLeadingNumber(u("0012а")).Digits, "12");
    EXPECT_EQ(SplitLeadingNumber(u("0012а")).Rest, u("а"));
}

TEST_F(Transport, LoadsKnownTypesAndSortsRoutesStably) {
    ASSERT_EQ(transport->Types.size(), 2u); // the type-'1' row is no transport type
    EXPECT_EQ(transport->Types[1]->Name, u("Трамвай"));
    // Т10, Т2, then the two routes named "9" in table order, 9а, 10 and the long name;
    // the route of unknown type 7 is dropped.
    EXPECT_EQ(ids(transport->Routes), (std::vector<int32_t>{5, 4, 2, 8, 3, 1, 7}));
    // A dropped route cannot be reached by its id either.
    EXPECT_EQ(transport->RouteById(6), nullptr);
    EXPECT_EQ(transport->RouteById(4)->Kind->Name, u("Трамвай"));
}

// Seven platforms make six stops: 1 and 2 share a name exactly, while 3 differs in case and stays
// apart. Stops follow the order in which their names first appear in the table.
TEST_F(Transport, GroupsPlatformsByExactName) {
    std::vector<QString> names;
    for (const TStations* s : transport->Stations)
        names.push_back(s->Name);
    EXPECT_EQ(names, (std::vector<QString>{u("Площадь"), u("площадь"), u("Вокзал"), u("Рынок"), u("Школа"),
                                           u("Парк")}));
    TStations& square = station("Площадь");
    ASSERT_EQ(ids(square.Platforms), (std::vector<int32_t>{1, 2}));
    for (const TOst_pl* p : square.Platforms)
        EXPECT_EQ(p->Station, &square);
    EXPECT_EQ(square.Platforms[1]->MapId, 102);
    EXPECT_EQ(station("площадь").Platforms.size(), 1u);
}

TEST_F(Transport, RoutesThroughStopsQueriesAllPlatformsOnce) {
    TStations& station1 = station("Вокзал");
    // A stop with one platform gives a bare condition; with several, the conditions are joined by
    // "or" inside parentheses, still in one statement.
    transport->RoutesThroughStops(station1);
    EXPECT_EQ(query.SQL, "SELECT * FROM marhr_ost WHERE marhr_ost.id_stations=4");
    EXPECT_EQ(ids(station1.Routes), (std::vector<int32_t>{1, 4}));
    EXPECT_TRUE(station1.Selected);

    // Three platforms of one name: a stop built here, as the loader groups them.
    TStations three;
    three.Name = u("Три");
    TOst_pl p1, p2, p3;
    p1.Id = 1;
    p2.Id = 2;
    p3.Id = 4;
    three.Platforms = {&p1, &p2, &p3};
    transport->RoutesThroughStops(three);
    EXPECT_EQ(query.SQL,
              "SELECT * FROM marhr_ost WHERE (marhr_ost.id_stations=1 or marhr_ost.id_stations=2 or "
              "marhr_ost.id_stations=4 )");
    // Route 1 serves all three platforms and is listed once; route 6 is of no known type.
    EXPECT_EQ(ids(three.Routes), (std::vector<int32_t>{1, 2, 4}));

    // Loaded routes are kept: no further query.
    query.SQL = "untouched";
    // Cleared first, so that a true value afterwards shows that the path without a query selects
    // the stop too.
    station1.Selected = false;
    transport->RoutesThroughStops(station1);
    EXPECT_EQ(query.SQL, "untouched");
    EXPECT_TRUE(station1.Selected);
}

TEST_F(Transport, RoutesThroughPlatformMarksPlatformAndStop) {
    TStations& square = station("Площадь");
    TOst_pl& platform = *square.Platforms[1];
    transport->RoutesThroughPlatform(platform);
    // Platform 2 has one row for route 1 and one for route 2.
    EXPECT_EQ(ids(platform.Routes), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(ids(square.Routes), (std::vector<int32_t>{1, 2}));
    EXPECT_TRUE(platform.Selected);
    EXPECT_TRUE(square.Selected);
    EXPECT_FALSE(square.Platforms[0]->Selected);
    // A platform no route serves marks nothing.
    TOst_pl lonely;
    lonely.Id = 77;
    transport->RoutesThroughPlatform(lonely);
    // RoutesLoaded stays false as well, so an empty answer is not remembered as a finished load.
    EXPECT_FALSE(lonely.Selected || lonely.RoutesLoaded);
}

// A platform clicked again, its routes already loaded, marks itself and its stop
// without asking the database.
TEST_F(Transport, RoutesThroughALoadedPlatformMarkItAndItsStopAgain) {
    TStations& square = station("Площадь");
    TOst_pl& platform = *square.Platforms[1];
    transport->RoutesThroughPlatform(platform);
    ASSERT_TRUE(platform.RoutesLoaded);
    // The resetters lower the flags but keep the loaded routes, which is why the next call can do
    // without the database.
    transport->UnselectStations();
    transport->UnselectPlatforms();
    ASSERT_FALSE(platform.Selected || square.Selected);
    query.SQL = "untouched";
    transport->RoutesThroughPlatform(platform);
    EXPECT_EQ(query.SQL, "untouched");
    EXPECT_TRUE(platform.Selected);
    EXPECT_TRUE(square.Selected);
    EXPECT_FALSE(square.Platforms[0]->Selected);
    EXPECT_EQ(ids(square.Routes), (std::vector<int32_t>{1, 2}));
}

// The listing of the connection is the page's to render (mode 11).
TEST_F(Transport, FindConnectionMarksCommonRoutesAndSetsTheHeader) {
    // FindConnection writes its header into the town's Base, so there has to be one before the
    // first search.
    town.Base = std::make_unique<TBase>();
    const auto found = [&] {
        std::vector<int32_t> out;
        for (const TMarshrut* r : transport->Routes)
            if (r->Found) out.push_back(r->Id);
        return out;
    };
    // Route 7 has no rows and can never be a result; it is expanded only to show that a search
    // collapses the routes.
    transport->RouteById(7)->Expanded = true;
    transport->FindConnection(station("Площадь"), station("Вокзал"));
    // Площадь is served by routes 1 and 2, Вокзал by 1 and 4, which leaves route 1.
    EXPECT_EQ(found(), std::vector<int32_t>{1});
    EXPECT_FALSE(transport->RouteById(7)->Expanded);
    EXPECT_EQ(town.Base->TransportHeader, u("Поиск проезда между остановками Площадь и Вокзал"));

    transport->FindConnection(station("Парк"), station("Вокзал"));
    // Парк has only route 2, which does not reach Вокзал. The empty result also shows that the
    // mark of the previous search was removed.
    EXPECT_TRUE(found().empty());
    EXPECT_EQ(town.Base->TransportHeader, u("Поиск проезда между остановками Парк и Вокзал"));

    transport->FindConnection(station("Площадь"), station("Площадь"));
    EXPECT_EQ(found(), (std::vector<int32_t>{2, 1})); // Routes order: 9 before 10
}

TEST_F(Transport, LoadRouteStopsInTravelOrder) {
    TMarshrut& ten = *transport->RouteById(1);
    // The table holds this route's platforms as 4, 1, 5, 2. Forward positions 2, 1, 3 turn the
    // first three into 1, 4, 5; backward, 5 is first and 2 second.
    transport->LoadRouteStops(ten);
    EXPECT_EQ(ids(ten.Forward), (std::vector<int32_t>{1, 4, 5}));
    EXPECT_EQ(ids(ten.Backward), (std::vector<int32_t>{5, 2}));
    EXPECT_TRUE(ten.StopsLoaded && ten.Found);
    transport->LoadRouteStops(ten); // loaded once
    // A second load that appended its rows would give six.
    EXPECT_EQ(ten.Forward.size(), 3u);

    TMarshrut& empty = *transport->RouteById(3);
    transport->LoadRouteStops(empty);
    EXPECT_TRUE(empty.Forward.empty() && empty.Backward.empty());
    EXPECT_FALSE(empty.StopsLoaded);
    // Found is set even when the route has no stops to show.
    EXPECT_TRUE(empty.Found);
    // Not loaded, so rows that appear later are found next time.
    connection.ExecSQL("INSERT INTO marhr_ost VALUES (3, 7, 1, 1, 0, 0)");
    transport->LoadRouteStops(empty);
    EXPECT_EQ(ids(empty.Forward), std::vector<int32_t>{7});
}

TEST_F(Transport, SearchRoutesByNameAndType) {
    QComboBox box;
    box.setEditable(true);
    struct Case {
        QString text;
        QStringList items;
    };
    // The text is matched without regard to letter case against the name and type as listed, so
    // "9, ТРАМ" picks the tram of the two routes named 9. An empty text finds nothing, not
    // everything.
    const std::vector<Case> cases = {
        {u("т2"), {u("Т2, Трамвай")}},
        {u("9, ТРАМ"), {u("9, Трамвай")}},
        {u("9а"), {u("9а, Автобус")}},
        {"xyz", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Left over on purpose: the box must be emptied by each search, including those that find
        // nothing.
        box.addItem("stale");
        transport->SearchRoutes(c.text, &box);
        QStringList items;
        for (int i = 0; i < box.count(); ++i)
            items << box.itemText(i);
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(transport->FoundRoutes.size(), static_cast<size_t>(c.items.size()));
    }
    // The box is optional; without one the result is only in FoundRoutes, in the order of Routes.
    transport->SearchRoutes(u("автобус"), nullptr);
    EXPECT_EQ(ids(transport->FoundRoutes), (std::vector<int32_t>{2, 3, 1, 7}));
}

TEST_F(Transport, RouteStopMarkersInTheStyleOfItsType) {
    townbuilder::MapStreamPlan plan;
    // Every platform's map id except 999. The position in this list matters below: 101 becomes
    // object 0, 103 object 2 and 104 object 3.
    for (int id : {101, 102, 103, 104, 105, 107}) {
        townbuilder::MapObjectSpec o;
        o.ID = id;
        o.Points = {{0, 0}, {10, 0}, {10, 10}};
        o.Bounds = {townbuilder::MapPointSpec{0, 0}, {10, 0}, {10, 10}, {0, 10}};
        plan.Objects.push_back(o);
    }
    TCartorix map;
    map.LoadMapStream(townbuilder::mapStreamBytes(plan));
    TMarshrut& tram = *transport->RouteById(4);
    transport->LoadRouteStops(tram);
    // Forward 3, 4; backward 6 (not on the map), 3; a tram gives style 4.
    using M = TStopMarker;
    // A marker holds the object's index in the map, the platform id and the style. Platform 3 has
    // map id 103, hence {2, 3, 4}; it appears twice because it is served in both directions.
    EXPECT_EQ(TTransport::RouteStopMarkers(tram, map), (std::vector<M>{{2, 3, 4}, {3, 4, 4}, {2, 3, 4}}));

    TMarshrut& bus = *transport->RouteById(1);
    transport->LoadRouteStops(bus);
    EXPECT_EQ(TTransport::RouteStopMarkers(bus, map),
              (std::vector<M>{{0, 1, 6}, {3, 4, 6}, {4, 5, 6}, {4, 5, 6}, {1, 2, 6}}));

    // A kind without markers has none.
    bus.Kind = nullptr;
    EXPECT_TRUE(TTransport::RouteStopMarkers(bus, map).empty());
}

TEST_F(Transport, ResettersClearTheirFlags) {
    for (TMarshrut* r : transport->Routes)
        r->Found = r->Expanded = true;
    for (TStations* s : transport->Stations) {
        s->Selected = true;
        for (TOst_pl* p : s->Platforms)
            p->Selected = true;
    }
    transport->FoundRoutes = {transport->Routes[0]};
    transport->ClearFoundRoutes();
    transport->CollapseRoutes();
    transport->UnselectStations();
    transport->UnselectPlatforms();
    for (const TMarshrut* r : transport->Routes)
        EXPECT_FALSE(r->Found || r->Expanded);
    for (const TStations* s : transport->Stations) {
        EXPECT_FALSE(s->Selected);
        for (const TOst_pl* p : s->Platforms)
            EXPECT_FALSE(p->Selected);
    }
    // ClearFoundRoutes lowered the Found flags but left the FoundRoutes list alone, so the marks
    // can be set again from it.
    transport->MarkSearchedRoutesFound();
    EXPECT_TRUE(transport->Routes[0]->Found);
}
