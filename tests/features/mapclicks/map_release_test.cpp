// The release handler of the town map on an opened town: a stop, a stop's marker,
// and the towns of a region map.
#include "features/mapclicks/map_clicks_feature.h"
#include "features/mapclicks/map_markers.h"
#include "mainwindow/form1.h"
#include "map/cartorix.h"
#include "tests/mainwindow/town_fixture.h"
#include "towndata/town_setup.h"
#include "towndata/transport.h"
#include "towndata/world.h"

#include <QCoreApplication>
#include <QTest>

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

// The corners run round the square, and Bounds repeats them because the shape is its own box.
// LocalCentre is the midpoint: the stop from -40 to 40 gets (0, 0), the point the stop test
// clicks.
townbuilder::MapObjectSpec square(int32_t id, float x0, float y0, float x1, float y1, int layer) {
    townbuilder::MapObjectSpec o;
    o.ID = id;
    o.Kind = 0;
    o.Layer = layer;
    o.Points = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    o.Bounds = {townbuilder::MapPointSpec{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    o.LocalCentre = {(x0 + x1) / 2, (y0 + y1) / 2};
    return o;
}

// A ground square, a stop (ID 7, street "ОСТ. ПЛОЩАДЬ") and a label of class 33
// naming the town labelTown.
QByteArray clickMap(const QString& labelTown) {
    townbuilder::MapStreamPlan plan;
    plan.Streets = {{u("ОСТ. ПЛОЩАДЬ"), 0}};
    plan.Towns = {{labelTown, 0}};
    plan.NextStreetCode = 1;
    plan.NextTownCode = 1;
    // The ground lies on layer -10, under the stop on layer 0, and covers it entirely. A click at
    // the origin therefore hits both, and the handler has to pick the stop.
    plan.Objects.push_back(square(1, -100000, -100000, 100000, 100000, -10));
    townbuilder::MapObjectSpec stop = square(7, -40, -40, 40, 40, 0);
    stop.Class = 10;
    // The 0 refers to the street entry above and -1 leaves the town unset. The label further down
    // does the reverse, so its town is labelTown.
    stop.Address = townbuilder::MapAddressSpec{-1, 0, {}, -1, {}};
    plan.Objects.push_back(stop);
    townbuilder::MapObjectSpec label = square(9, 300, -40, 500, 40, 20);
    label.Kind = 3;
    label.Class = 33;
    label.Text = {300, 0, 0, 0, 600, u("Город")};
    label.Address = townbuilder::MapAddressSpec{0, -1, {}, -1, {}};
    plan.Objects.push_back(label);
    return townbuilder::mapFieldBytes(townbuilder::mapStreamBytes(plan), 64, 7, 0);
}

class MapRelease : public TownFixture {
protected:
    void SetUp() override {
        TownFixture::SetUp();
        installSetUp();
    }

    // A town folder with the click map and one bus stop, Площадь, at map ID 7.
    void add(const QString& name, const QString& labelTown) {
        townbuilder::InfoDb db = townbuilder::sampleInfoDb();
        db.Town.File = clickMap(labelTown);
        db.Town.Trnsp = true;
        db.Town.VerTrnsp = 2;
        db.Town.Town = QString("key-%1").arg(name);
        const QString f = addTown(name, db);
        testtown::writeTownExtras(f);
        townbuilder::TranspDb transp;
        transp.Types = {{1, u("Автобус")}};
        transp.Routes = {{1, "10", 0, 0, 1}};
        // The last value is the map ID of the stop object, which ties the station name to the
        // square on the map.
        transp.Stations = {{1, u("Площадь"), 7}};
        transp.Stops = {{1, 1, 1, 1, 0, 0}};
        townbuilder::writeTranspDb(QDir(f).filePath("transp.db"), transp);
    }

    // The scan and the form are made on the first load alone, so every folder a test needs must be
    // added before it calls this with first set.
    TTown& load(const QString& name, bool first) {
        if (first) {
            scan();
            makeForm();
            form->show();
        }
        EXPECT_TRUE(LoadTown(name, first));
        return townNamed(name);
    }

    // A press and a release at the world point in the view as it stands, the window
    // left where it was.
    void click(TTown& t, float x, float y) {
        TCartorix& map = *t.Map;
        map.SetInstrument(iDragMap);
        // The conversion overwrites x and y in place, so from here on they are window pixels, cut
        // to whole ones for the mouse handlers.
        map.WorldToScreen(x, y);
        form->MapClicks->Cartorix1MouseDown(&map, 1, 0, int(x), int(y));
        form->MapClicks->Cartorix1MouseUp(&map, 1, 0, int(x), int(y));
    }
};

TEST_F(MapRelease, AStopAndItsMarkerOpenTheStopsRoutes) {
    add(u("Alpha"), u("Alpha"));
    TTown& t = load(u("Alpha"), true);
    TCartorix& map = *t.Map;
    // LocateById gives a position in the object list, not an ID. The marker call and the
    // ClickedObject check both work with that position.
    const int stop = map.LocateById(7, false);
    ASSERT_GE(stop, 0);
    ASSERT_NE(t.Transport, nullptr);
    for (bool marked : {false, true}) {
        SCOPED_TRACE(marked ? "on the stop's marker" : "on the stop");
        // Both fields are cleared on each pass, otherwise the second could succeed on what the
        // first left behind.
        t.Base->TransportHeader.clear();
        t.Base->TransportMode = -1;
        if (marked) {
            PutMarkerNote(*t.Base, map, stop, 1, 4); // a route's stop marker, layer 57
            ASSERT_EQ(map.Objects().back().Layer, kMarkerStopLayer);
        }
        map.ZoomToRect(-300, -300, 700, 300); // close enough for houses and stops
        click(t, 0, 0);
        // In the second pass the marker lies over the stop, yet the click must still resolve to
        // the stop's own position.
        EXPECT_EQ(form->MapClicks->ClickedObject, stop);
        EXPECT_EQ(t.Base->TransportHeader, u("Остановка: Площадь"));
        EXPECT_EQ(t.Base->TransportMode, 9);
    }
}

TEST_F(MapRelease, ARegionLabelAsksAfterTheReleaseAndAnUnknownTownAsksNothing) {
    add(u("Alpha"), u("Alpha"));
    const QStringList regions{u("Тестовая область"), u("Другая область")};
    add(regions[0], u("Alpha"));
    add(regions[1], u("Нигдеево"));
    const QStringList asked[] = {{u("Открыть карту Alpha в отдельной вкладке?")}, {}};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(regions[k].toStdString());
        TTown& t = load(regions[k], k == 0); // the whole region in view: its towns' labels show
        ASSERT_TRUE(t.IsRegion);
        messages.shown.clear();
        // The answer is queued before the click, ready for the question that comes up later in the
        // event loop.
        messages.answers = {plat::MsgResult::No};
        const TZEVMapObjectMem& label = t.Map->Objects()[size_t(t.Map->LocateById(9, false))];
        // The click goes to the middle of the label's bounds as the loaded map holds them, not to
        // the coordinates given in clickMap.
        const TMapExtents box = QuadExtents(label.Bounds);
        click(t, (box.MinX + box.MaxX) / 2, (box.MinY + box.MaxY) / 2);
        // Checked for both regions: it shows that the label was hit, so the silence for the second
        // region comes from its unknown town name and not from a missed click.
        EXPECT_EQ(t.Map->CurrentObject.Class, 33);
        EXPECT_TRUE(messages.shown.empty()) << "not inside the mouse event";
        // The question is posted to the event queue, and running the queue here is what brings it
        // up.
        QCoreApplication::processEvents();
        EXPECT_EQ(messages.texts(), asked[k]);
        if (!asked[k].isEmpty()) {
            EXPECT_EQ(messages.shown[0].buttons, plat::MsgButtons::YesNo);
        }
        EXPECT_FALSE(townNamed(u("Alpha")).Loaded) << "answered no: nothing opened";
    }
}

} // namespace
