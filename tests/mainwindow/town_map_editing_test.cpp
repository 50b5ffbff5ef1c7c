// A town's map does not edit: a right click offers no menu of the map's own and
// changes no object, whatever tool the map has.
#include "tests/mainwindow/town_fixture.h"

#include "map/cartorix.h"
#include "towndata/globals.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>

namespace {

// Makes the form after the base SetUp, because makeForm() copies the settings of the window object
// created there. The town then opens in a real window whose pages answer.
class TownMapEditing : public TownFixture {
protected:
    void SetUp() override {
        TownFixture::SetUp();
        makeForm();
    }
};

// Sends what a real right click delivers. buttons() holds the state after the event, so the
// release reports no button; the context menu request is sent separately, because synthetic mouse
// events do not bring one. sendEvent() returns after handling, so effects can be checked at once.
void rightClick(TCartorix& map, QPoint p) {
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent e(type, QPointF(p), map.mapToGlobal(QPointF(p)), Qt::RightButton,
                      type == QEvent::MouseButtonPress ? Qt::RightButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&map, &e);
    }
    QContextMenuEvent request(QContextMenuEvent::Mouse, p, map.mapToGlobal(p));
    QCoreApplication::sendEvent(&map, &request);
}

} // namespace

TEST_F(TownMapEditing, RightClickShowsNoMenuAndChangesNoObject) {
    addTown("Alpha");
    scan();
    ASSERT_TRUE(LoadTown("Alpha", true));
    TCartorix* map = townNamed("Alpha").Map;
    ASSERT_NE(map, nullptr);
    EXPECT_FALSE(map->Options().mpEdit);
    EXPECT_TRUE(map->SelectedObject);

    // A building in the middle of the view, clicked once as the guide's clicks do.
    map->ClearMap();
    // ScreenToWorld converts x and y in place, so the square, 40 world units wide, surrounds the
    // middle of the view.
    float x = map->width() / 2.0f, y = map->height() / 2.0f;
    map->ScreenToWorld(x, y);
    TZEVMapObjectMem o;
    o.Kind = cPolygon;
    o.Alpha = 255;
    o.Count = 4;
    o.Payload = MakeShared<TPayload>();
    for (TMapPoint p : {TMapPoint{x - 20, y - 20}, {x + 20, y - 20}, {x + 20, y + 20}, {x - 20, y + 20}}) {
        // Each corner goes in as 8 raw bytes, so Count 4 goes with a payload of 32.
        const auto* b = reinterpret_cast<const uint8_t*>(&p);
        o.Payload->Bytes.insert(o.Payload->Bytes.end(), b, b + 8);
    }
    map->CurrentObject = o;
    map->CurrentIndex = -1;
    map->CurrentObjectLoaded = true;
    map->PostObject();
    ASSERT_EQ(map->Objects().size(), 1u);
    map->SelectObjectAt(x, y);
    // Copied after the selection and before the first right click, so a difference below comes
    // from the right clicks or the tool changes.
    const std::vector<uint8_t> bytes = map->Objects()[0].Payload->Bytes.ToVector();
    const TMapPoint centre = map->Objects()[0].LocalCentre;
    const QPoint at(map->width() / 2, map->height() / 2);

    for (TInstrument tool : {iDragMap, iPick, iLinza}) {
        map->SetInstrument(tool);
        rightClick(*map, at);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << int(tool);
        EXPECT_EQ(map->SystemMenu(), nullptr) << int(tool);
        ASSERT_EQ(map->Objects().size(), 1u) << int(tool);
        EXPECT_EQ(map->Objects()[0].Payload->Bytes.ToVector(), bytes) << int(tool);
        EXPECT_EQ(map->Objects()[0].LocalCentre, centre) << int(tool);
        EXPECT_EQ(map->Objects()[0].Locked, 0) << int(tool);
    }
}
