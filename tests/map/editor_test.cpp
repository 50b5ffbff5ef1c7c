// The editing tools driven by mouse events on a map that edits (and on one that
// does not, as the town maps are): handles, pick, drawing, menus.
#include "map_test_util.h"

#include "map/geometry.h"
#include "map/map_cursors.h"
#include "platform/dialogs.h"
#include "tests/support/recorders.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// sendEvent runs the handler before it returns, so a test can check the map right after the call.
// held is the button state that goes with the event: it includes the button on a press, is empty
// on a release, and a move names no button of its own.
void send(TCartorix& m, QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons held,
          Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent e(type, QPointF(p), m.mapToGlobal(QPointF(p)), button, held, mods);
    QCoreApplication::sendEvent(&m, &e);
}
void press(TCartorix& m, QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    send(m, QEvent::MouseButtonPress, p, b, b, mods);
}
// The left button counts as held unless told otherwise. Pass Qt::NoButton to hover, as the rubber
// bands and the cursor tests need.
void move(TCartorix& m, QPoint p, Qt::MouseButtons held = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    send(m, QEvent::MouseMove, p, Qt::NoButton, held, mods);
}
// Carries no modifiers, so a Shift given to click or drag is seen on the press and the move but
// not on the release.
void release(TCartorix& m, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
    send(m, QEvent::MouseButtonRelease, p, b, Qt::NoButton);
}
void click(TCartorix& m, QPoint p, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    press(m, p, b, mods);
    release(m, p, b);
}
// One move event straight to the end point. A tool that works step by step sees a single step, so
// tests of intermediate steps call press, move and release themselves.
void drag(TCartorix& m, QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    press(m, from, Qt::LeftButton, mods);
    move(m, to, Qt::LeftButton, mods);
    release(m, to);
}

// Separators are actions too and appear in the list under their object names. A missing menu gives
// an empty list instead of a crash.
QStringList namesOf(QMenu* menu) {
    QStringList names;
    if (menu != nullptr)
        for (QAction* a : menu->actions()) names << a->objectName();
    return names;
}

// Right press on p, then the named item of the menu that opened.
void menuClick(TCartorix& map, QPoint p, QMenu* (*which)(TCartorix&), const QString& name,
               Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // The assertions below return from this helper only, not from the calling test. When the menu
    // or the item is missing, the test goes on with the operation not done and its later checks
    // fail as well.
    press(map, p, Qt::RightButton, mods);
    release(map, p, Qt::RightButton);
    // Asked after the press, so that a menu the press has built is the one found.
    QMenu* menu = which(map);
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(menu->isVisible()) << name.toStdString();
    QAction* a = actionNamed(menu, name);
    ASSERT_NE(a, nullptr) << name.toStdString();
    // An open popup would take part in the next mouse events. The action can still be triggered
    // while its menu is hidden.
    menu->hide();
    a->trigger();
}
QMenu* systemMenu(TCartorix& m) { return m.SystemMenu(); }
// The popup menus are told apart by index: 3 holds ReinitCentre, 4 holds InsertPixel, AlignPixel
// and DeletePixel.
QMenu* centreMenu(TCartorix& m) { return m.PopupMenu(3); }
QMenu* nodeMenu(TCartorix& m) { return m.PopupMenu(4); }

// A pixel is a world unit (toolMap); the map edits.
std::unique_ptr<TCartorix> editMap(TInstrument tool = iPick) { return toolMap(tool); }

// Puts an object straight into the list, past the drawing tools, and returns its index. Bounds and
// local centre are worked out first because the handle tests rely on both. The ID is the new
// count, so the first object has index 0 and ID 1; IDs stay distinct as long as a test adds all
// its objects before it deletes one.
int addObject(TCartorix& map, TZEVMapObjectMem o) {
    map.CalcObjectBounds(o);
    CalcLocalCentre(o);
    o.ID = int32_t(map.Objects().size()) + 1;
    map.Objects().push_back(o);
    // The header keeps its own count, which has to follow the list.
    map.Header().ObjectCount = int32_t(map.Objects().size());
    map.Dirty = true;
    map.Redraw();
    return int(map.Objects().size()) - 1;
}

// The corners run from the top left by way of the top right, since y grows downwards: node 0 is
// (x0, y0), 1 is (x1, y0), 2 is (x1, y1), 3 is (x0, y1). The node and rotation tests depend on
// this order. Pass the smaller coordinates first.
TZEVMapObjectMem building(float x0, float y0, float x1, float y1) {
    TZEVMapObjectMem o = pointObject(cPolygon, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
    o.PenColor = plat::clBlack;
    o.BrushColor = plat::RGB(200, 120, 60);
    o.BrushStyle = 0;
    o.Alpha = 255;
    return o;
}

// Bounds is a quadrilateral, which may be turned with the object; this is the upright box around
// it.
TMapExtents boxOf(const TZEVMapObjectMem& o) { return QuadExtents(o.Bounds); }

// The tolerance leaves room for float rounding in scaled and rotated coordinates. The text in what
// tells which case of a loop failed.
void expectBox(const TZEVMapObjectMem& o, TMapExtents want, const std::string& what) {
    const TMapExtents e = boxOf(o);
    EXPECT_NEAR(e.MinX, want.MinX, 0.01) << what;
    EXPECT_NEAR(e.MinY, want.MinY, 0.01) << what;
    EXPECT_NEAR(e.MaxX, want.MaxX, 0.01) << what;
    EXPECT_NEAR(e.MaxY, want.MaxY, 0.01) << what;
}

// What an exclusive-or with white leaves on screen. The three colour bytes flip and alpha is
// forced opaque, as in an RGB32 image: 0xFF286E28 becomes 0xFFD791D7. Applied twice it gives the
// first colour back, so a pixel drawn over two times looks untouched.
QRgb inverted(QRgb c) { return (~c & 0xFFFFFF) | 0xFF000000; }

// ---- Menu table and the menus --------------------------------------------------------------

TEST(EditorMenus, MenuTableInOrder) {
    auto map = editMap();
    struct Row {
        int enabled;
        const char* caption;
        const char* name;
    };
    const Row rows[] = {
        {1, "Запрет редактирования", "zevMapMenuLock"},
        {1, "-", "zevMapMenuLine1"},
        {0, "Группировать", "Group"},
        {0, "Разгруппировать", "UnGroup"},
        {1, "Копировать объект", "CloneObject"},
        {1, "Удалить объект", "DeleteObject"},
        {1, "-", "zevMapMenuLine2"},
        {1, "На передний план", "ToFront"},
        {1, "На задний план", "ToBack"},
        {1, "-", "zevMapMenuLine3"},
        {1, "Реинициализировать локальный центр объекта", "ReinitCentre1"},
    };
    // Must hold before the loop, which indexes the table by the rows of the expected one.
    ASSERT_EQ(map->MenuTable.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(map->MenuTable[i].Enabled, rows[i].enabled) << i;
        EXPECT_EQ(map->MenuTable[i].Caption, QString::fromUtf8(rows[i].caption)) << i;
        EXPECT_EQ(map->MenuTable[i].Name, QString::fromUtf8(rows[i].name)) << i;
    }
    // Group is row 2 and starts disabled, ToBack starts enabled. Changing one each way shows that
    // the menu is built from the table's present state.
    map->EnableMenuItem(QStringLiteral("Group"), true);
    EXPECT_EQ(map->MenuTable[2].Enabled, 1);
    map->EnableMenuItem(QStringLiteral("ToBack"), false);
    map->BuildSystemMenu();
    // Rows with Enabled 0 are left out of the menu, not greyed: UnGroup was never enabled and
    // ToBack has just been switched off. Separators stay even when an item beside them is gone.
    EXPECT_EQ(namesOf(map->SystemMenu()),
              (QStringList{"zevMapMenuLock", "zevMapMenuLine1", "Group", "CloneObject", "DeleteObject",
                           "zevMapMenuLine2", "ToFront", "zevMapMenuLine3", "ReinitCentre1"}));
    EXPECT_TRUE(actionNamed(map->SystemMenu(), QStringLiteral("zevMapMenuLine1"))->isSeparator());
    EXPECT_EQ(actionNamed(map->SystemMenu(), QStringLiteral("ToFront"))->text(), QStringLiteral("На передний план"));
}

TEST(EditorMenus, SystemMenuOnRightPressWithTheControlsOwnItems) {
    auto map = editMap();
    addObject(*map, building(100, 100, 200, 180));
    QMenu own;
    int opened = 0;
    QAction* first = own.addAction(QStringLiteral("Свойства"));
    own.addSeparator();
    QAction* third = own.addAction(QStringLiteral("Открыть"));
    QObject::connect(third, &QAction::triggered, [&] { ++opened; });
    third->setEnabled(true);
    // The own menu holds a disabled item, a separator and an enabled item, so that the copies can
    // be checked for state, kind and handler.
    first->setEnabled(false);
    map->SetPopupMenu(&own);

    press(*map, {150, 140}, Qt::RightButton);
    release(*map, {150, 140}, Qt::RightButton);
    QMenu* menu = map->SystemMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    // The copies follow a separator named _ZevMapPopUp, and each takes its position in the own
    // menu as a suffix: 0 for the first item, 1 for the separator, 2 for the third.
    EXPECT_EQ(namesOf(menu), (QStringList{"zevMapMenuLock", "zevMapMenuLine1", "CloneObject", "DeleteObject",
                                          "zevMapMenuLine2", "ToFront", "ToBack", "zevMapMenuLine3",
                                          "ReinitCentre1", "_ZevMapPopUp", "_ZevMapPopUp0", "_ZevMapPopUp1",
                                          "_ZevMapPopUp2"}))
        << "Group and UnGroup are left out for a single plain object";
    EXPECT_FALSE(actionNamed(menu, QStringLiteral("zevMapMenuLock"))->isChecked());
    EXPECT_TRUE(actionNamed(menu, QStringLiteral("_ZevMapPopUp"))->isSeparator());
    EXPECT_TRUE(actionNamed(menu, QStringLiteral("_ZevMapPopUp1"))->isSeparator());
    EXPECT_EQ(actionNamed(menu, QStringLiteral("_ZevMapPopUp2"))->text(), QStringLiteral("Открыть"));
    EXPECT_FALSE(actionNamed(menu, QStringLiteral("_ZevMapPopUp0"))->isEnabled());
    menu->hide();
    EXPECT_TRUE(map->SelectedObject);
    // The press selected the building, so the selection is there to be ended when the copy runs.
    actionNamed(menu, QStringLiteral("_ZevMapPopUp2"))->trigger();
    EXPECT_EQ(opened, 1) << "the copy runs the item's own handler";
    EXPECT_FALSE(map->SelectedObject) << "and the selection ends";

    // Without the system menu only the copies are offered; a locked object is checked.
    map->Options().SystemPopUpMenu = false;
    // Set on the list entry directly. The next press selects the object afresh and so picks the
    // flag up.
    map->Objects()[0].Locked = 1;
    press(*map, {150, 140}, Qt::RightButton);
    release(*map, {150, 140}, Qt::RightButton);
    // The leading separator comes with the copies even when nothing stands above it.
    EXPECT_EQ(namesOf(map->SystemMenu()),
              (QStringList{"_ZevMapPopUp", "_ZevMapPopUp0", "_ZevMapPopUp1", "_ZevMapPopUp2"}));
    map->SystemMenu()->hide();
    map->Options().SystemPopUpMenu = true;
    press(*map, {150, 140}, Qt::RightButton);
    release(*map, {150, 140}, Qt::RightButton);
    EXPECT_TRUE(actionNamed(map->SystemMenu(), QStringLiteral("zevMapMenuLock"))->isChecked());
    map->SystemMenu()->hide();
}

// A parent that would show a menu of its own for a context-menu request.
class ContextParent : public QWidget {
public:
    // Counts the requests that got through to the parent. Qt passes a context-menu event up to the
    // parent widget when the child ignores it, so a count of 0 means the map accepted it.
    int requests = 0;

protected:
    void contextMenuEvent(QContextMenuEvent* e) override {
        ++requests;
        e->accept();
    }
};

TEST(EditorMenus, RightClickOnAMapThatDoesNotEditShowsNoMenuAndChangesNothing) {
    ContextParent parent;
    parent.resize(400, 300);
    // The parent owns the map and deletes it when it goes out of scope.
    auto* map = new TCartorix(&parent);
    map->resize(400, 300);
    map->Options().ZoneScroll = 0;
    map->Options().mpEdit = false;
    map->Options().BorderSelectedObject = false;
    addObject(*map, building(100, 100, 200, 180));
    addObject(*map, building(250, 100, 300, 180));
    map->SelectedObject = true;
    map->SelectObjectAt(150, 140); // the last building clicked, as the town's clicks leave it
    // The payload is held through a shared pointer, so its bytes are copied out separately; a
    // change made inside a common payload could otherwise hide behind equal pointers.
    const TZevMapList before = map->Objects();
    const std::vector<uint8_t> bytes = before[0].Payload->Bytes.ToVector();

    // Both tools that work without drawing are tried, as each could handle the right button in its
    // own way.
    for (TInstrument tool : {iDragMap, iPick}) {
        map->SetInstrument(tool);
        click(*map, {150, 140}, Qt::RightButton);
        // The window system makes this event beside the mouse press. The events sent by click do
        // not bring it about, so it is sent by hand.
        QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(150, 140), map->mapToGlobal(QPoint(150, 140)));
        QCoreApplication::sendEvent(map, &request);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << int(tool);
        EXPECT_EQ(map->SystemMenu(), nullptr) << int(tool);
        for (int i = 0; i < 5; ++i) EXPECT_FALSE(map->PopupMenu(i)->isVisible());
        EXPECT_EQ(parent.requests, 0) << "nor does the request reach the parent";
    }
    ASSERT_EQ(map->Objects().size(), before.size());
    EXPECT_EQ(map->Objects()[0].Payload->Bytes.ToVector(), bytes);
    EXPECT_EQ(map->Objects()[1].Bounds, before[1].Bounds);

    // Without editing a drawing tool makes nothing and a left drag under iPick moves nothing.
    map->SetInstrument(iPolygon);
    click(*map, {50, 50});
    click(*map, {60, 80});
    click(*map, {60, 80}, Qt::RightButton);
    EXPECT_EQ(map->Objects().size(), 2u);
    map->SetInstrument(iPick);
    drag(*map, {150, 140}, {180, 170});
    EXPECT_EQ(map->Objects()[0].Payload->Bytes.ToVector(), bytes);
}

TEST(EditorMenus, AMapThatDoesNotEditOffersTheControlsOwnItemsAlone) {
    auto map = editMap();
    map->Options().mpEdit = false;
    addObject(*map, building(100, 100, 200, 180));
    const std::vector<uint8_t> bytes = map->Objects()[0].Payload->Bytes.ToVector();
    QMenu own;
    int opened = 0;
    QObject::connect(own.addAction(QStringLiteral("Открыть")), &QAction::triggered, [&] { ++opened; });
    map->SetPopupMenu(&own);
    // With mpEdit off the editing entries are missing whatever SystemPopUpMenu says, so both
    // passes expect the same two names.
    for (bool system : {true, false}) {
        map->Options().SystemPopUpMenu = system;
        click(*map, {150, 140}, Qt::RightButton);
        QMenu* menu = map->SystemMenu();
        ASSERT_NE(menu, nullptr) << system;
        EXPECT_TRUE(menu->isVisible()) << system;
        EXPECT_EQ(namesOf(menu), (QStringList{"_ZevMapPopUp", "_ZevMapPopUp0"})) << system;
        menu->hide();
        actionNamed(menu, QStringLiteral("_ZevMapPopUp0"))->trigger();
    }
    // One run for each pass: the copy's handler was connected once per menu and not piled up.
    EXPECT_EQ(opened, 2);
    EXPECT_EQ(map->Objects()[0].Payload->Bytes.ToVector(), bytes);
}

// With CancelAction zevDblClick a right press ends nothing: the figure and region
// tools keep following the mouse after it.
TEST(EditorDraw, RubberBandsFollowTheMouseAfterARightPress) {
    for (TInstrument tool : {iPolygon, iLine, iBezier, iBezierFill}) {
        auto map = editMap(tool);
        // Under this setting the double click ends a figure, so the right press must leave the
        // tool in its drawing state.
        map->Options().CancelAction = zevDblClick;
        click(*map, {50, 50});
        click(*map, {70, 70}, Qt::RightButton);
        move(*map, {120, 90}, Qt::NoButton);
        // A figure in progress is already an object of the list. Its last node is the loose end
        // that follows the mouse.
        ASSERT_EQ(map->Objects().size(), 1u) << int(tool);
        EXPECT_EQ(pointsOf(map->Objects()[0]).back(), (TMapPoint{120, 90})) << int(tool);
    }
    auto map = editMap(iRegion);
    map->Options().CancelAction = zevDblClick;
    addObject(*map, building(100, 100, 150, 150));
    std::vector<std::vector<int32_t>> region;
    map->OnRegion = [&](QObject*, const std::vector<int32_t>& s) { region.push_back(s); };
    click(*map, {90, 90});
    click(*map, {200, 90}, Qt::RightButton);
    // The clicks may have reported already, so the count is taken here and the single move is
    // measured against it.
    const size_t reported = region.size();
    move(*map, {200, 200}, Qt::NoButton);
    // The first click makes three points. The right press added none, and the move shifted the
    // last one instead of appending.
    ASSERT_EQ(map->RegionPoints.size(), 3u);
    EXPECT_EQ(map->RegionPoints.back(), (TMapPoint{200, 200}));
    EXPECT_EQ(region.size(), reported + 1) << "OnRegion while moving";
    // The rectangle tools take their moves after a left press only.
    auto rect = editMap(iRectangle);
    rect->Options().CancelAction = zevDblClick;
    click(*rect, {50, 50});
    click(*rect, {70, 70}, Qt::RightButton);
    move(*rect, {120, 90}, Qt::NoButton);
    ASSERT_EQ(rect->Objects().size(), 1u);
    // Node 2 is the corner opposite the start, the one a stretching move would carry to (120, 90).
    // It still lies where the first click put it.
    EXPECT_EQ(pointsOf(rect->Objects()[0])[2], (TMapPoint{50, 50}));
}

// ---- Cursors of the handle test -------------------------------------------------------------------

TEST(EditorHandles, CursorsFollowTheHandleUnderTheMouse) {
    auto map = editMap(iDragMap);
    addObject(*map, building(100, 100, 200, 180));
    std::vector<int> asked;
    // Both arguments are references, so the handler can replace the cursor. The value is recorded
    // before that, which is why asked ends with the hand while CurrentCursor gives 0.
    map->OnCursorChange = [&](int& cursor, bool& active) {
        asked.push_back(cursor);
        // The main window's handler: the hand becomes the default cursor.
        if (cursor == MapCursors::crZevHand) cursor = 0;
        active = true;
    };
    map->SelectedObject = true;
    move(*map, {20, 20}, Qt::NoButton);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), MapCursors::crZevHand);
    EXPECT_EQ(map->CurrentCursor(), 0);
    // From here on the map's own choice is checked, with no handler to change it.
    map->OnCursorChange = nullptr;

    map->SetInstrument(iPick);
    // The handle test works on CurrentObject, so the object has to be loaded there when no click
    // has selected it.
    map->LoadObject(0);
    struct Case {
        int mode;
        QPoint at;
        int cursor;
    };
    // Mode 0 has eight size handles: opposite corners share a cursor, and so do opposite sides.
    // Mode 1 has handles at the nodes only, so the middle of a side gives 0. Mode 2 has the
    // corners and the local centre at (150, 140). The points (103, 97) and (105, 105) show that a
    // near miss of a few pixels still counts as a hit.
    const Case cases[] = {
        {0, {100, 100}, -8},   {0, {200, 100}, -6},   {0, {200, 180}, -8},  {0, {100, 180}, -6},
        {0, {150, 100}, -7},   {0, {200, 140}, -9},   {0, {150, 180}, -7},  {0, {100, 140}, -9},
        {0, {103, 97}, -8},    {0, {150, 140}, 0},    {1, {200, 100}, MapCursors::crMovePixel},
        {1, {150, 100}, 0},    {2, {150, 140}, -22},  {2, {105, 105}, MapCursors::crRotate},
        {2, {150, 100}, 0},
    };
    for (const Case& c : cases) {
        map->SetTypeOperand(c.mode);
        // A value that none of the cases expects. Without it a leftover 0 from the case before
        // could pass for a fresh answer.
        map->ChangeCursor(1234);
        move(*map, c.at, Qt::NoButton);
        EXPECT_EQ(map->CurrentCursor(), c.cursor) << c.mode << " at " << c.at.x() << "," << c.at.y();
    }
    map->SetInstrument(iLinza);
    map->SetTypeOperand(0);
    move(*map, {300, 250}, Qt::NoButton);
    EXPECT_EQ(map->CurrentCursor(), MapCursors::crLinza);

    // A locked object under mpLocked, or a map that does not edit, shows no handle.
    map->SetInstrument(iPick);
    for (int variant = 0; variant < 2; ++variant) {
        map->ChangeCursor(1234);
        if (variant == 0) {
            map->Options().mpLocked = true;
            // The flag goes on the loaded copy, not on the list entry, since the hover test reads
            // CurrentObject.
            map->CurrentObject.Locked = 1;
        } else {
            // Unlocking again leaves mpEdit as the only reason for the second variant to show no
            // handle.
            map->Options().mpLocked = false;
            map->Options().mpEdit = false;
        }
        move(*map, {100, 100}, Qt::NoButton);
        EXPECT_EQ(map->CurrentCursor(), 0) << variant;
    }
}

// ---- Pick: select, move, resize, rotate -------------------------------------------------------------

TEST(EditorPick, SelectMoveAndTheDragEvents) {
    auto map = editMap();
    addObject(*map, building(100, 100, 200, 180));
    std::vector<double> dragged;
    int ended = 0;
    map->OnDragObject = [&](QObject*, double d) { dragged.push_back(d); };
    map->OnEndDragObject = [&](QObject*) { ++ended; };

    click(*map, {20, 20});
    EXPECT_FALSE(map->SelectedObject);
    // Press and moves are sent one by one, because the selection must be in place before the
    // button is released.
    press(*map, {150, 140});
    EXPECT_TRUE(map->SelectedObject);
    EXPECT_EQ(map->CurrentIndex, 0);
    EXPECT_EQ(map->RegionSelection, std::vector<int32_t>{0});
    move(*map, {160, 140});
    move(*map, {180, 170});
    release(*map, {180, 170});
    // The mouse went from (150, 140) to (180, 170), so each corner moves by 30 both ways, and the
    // local centre with them.
    expectBox(map->Objects()[0], {130, 130, 230, 210}, "moved by the mouse offset");
    EXPECT_EQ(map->Objects()[0].LocalCentre, (TMapPoint{180, 170}));
    ASSERT_EQ(dragged.size(), 2u);
    EXPECT_NEAR(dragged[0], 10, 1e-6);
    // Each report is measured from the press. The second move alone was (20, 30) long, about 36.1,
    // while the value expected is about 42.4.
    EXPECT_NEAR(dragged[1], std::hypot(30.0, 30.0), 1e-4) << "the distance from the drag start";
    EXPECT_EQ(ended, 1);
    // Two moves make one drag, and one undo must take all of it back. The record therefore holds
    // the points from before the first move.
    ASSERT_EQ(map->UndoStack.size(), 1u) << "one change recorded before the first step";
    EXPECT_EQ(map->UndoStack[0].Kind, 0);
    EXPECT_EQ(pointsOf(map->UndoStack[0].Objects[0])[0], (TMapPoint{100, 100}));

    // A click without a move ends no drag; MoveCell snaps the mouse to multiples of 3.
    click(*map, {180, 170});
    EXPECT_EQ(ended, 1);
    // The click above also moved the handle mode on to 1, where a drag would act on nodes; mode 0
    // is needed to move the whole object.
    map->SetTypeOperand(0);
    map->Options().MoveCell = true;
    drag(*map, {181, 170}, {191, 181});
    // The snap rounds down: 191 becomes 189 and 181 becomes 180. The start point is not snapped,
    // so the object moves by 189 - 181 = 8 and 180 - 170 = 10, from 130 to 138 and from 130 to
    // 140.
    expectBox(map->Objects()[0], {138, 140, 238, 220}, "the move snapped to 189,180");
    map->Options().MoveCell = false;

    // A click elsewhere ends the selection.
    click(*map, {20, 20});
    EXPECT_FALSE(map->SelectedObject);
    EXPECT_EQ(map->TypeOperand(), 0);
    EXPECT_TRUE(map->RegionSelection.empty());
    // Left armed, the flag would carry over into the next selection.
    EXPECT_FALSE(map->UndoArmed);

    // Locked under mpLocked: selected, but it stays where it is.
    map->Objects()[0].Locked = 1;
    map->Options().mpLocked = true;
    // The drag starts inside the building at its new place, so the lock and not a missed press
    // explains why it stays.
    drag(*map, {190, 180}, {220, 200});
    expectBox(map->Objects()[0], {138, 140, 238, 220}, "locked");
}

TEST(EditorPick, TypeOperandCyclesByKind) {
    struct Case {
        uint8_t kind;
        std::vector<int> modes; // after each further click on the object
    };
    // The first click selects in mode 0 and is not listed. A polygon goes through 1, 2 and 0. An
    // ellipse and a group skip the node mode, so they alternate between 2 and 0. A note goes to 1
    // and stays there.
    const Case cases[] = {
        {cPolygon, {1, 2, 0, 1}},
        {cEllipse, {2, 0, 2}},
        {cGroup, {2, 0, 2}},
        {cZametka, {1, 1}},
    };
    for (const Case& c : cases) {
        auto map = editMap();
        if (c.kind == cGroup) {
            addObject(*map, building(100, 100, 150, 180));
            addObject(*map, building(150, 100, 200, 180));
            // The two buildings become one group that covers the same area as the single object of
            // the other cases, so the same click point serves.
            map->GroupObjects({0, 1});
        } else if (c.kind == cZametka) {
            TZEVMapObjectMem o;
            o.Kind = cZametka;
            o.Alpha = 255;
            o.Payload = MakeShared<TPayload>();
            o.Payload->Bytes = EncodeZametka({125, 140, QStringLiteral("Default"), QStringLiteral("x"), {}});
            // For a note Count is the length of the encoded bytes, not a number of nodes.
            o.Count = int32_t(o.Payload->Bytes.size());
            addObject(*map, o);
        } else {
            TZEVMapObjectMem o = building(100, 100, 200, 180);
            o.Kind = c.kind;
            addObject(*map, o);
        }
        // Off the note's anchor, where all its handles lie.
        click(*map, {137, 150});
        ASSERT_TRUE(map->SelectedObject) << int(c.kind);
        EXPECT_EQ(map->TypeOperand(), 0);
        for (int want : c.modes) {
            click(*map, {137, 150});
            EXPECT_EQ(map->TypeOperand(), want) << int(c.kind);
        }
    }
    // Another object starts again at 0.
    auto map = editMap();
    addObject(*map, building(100, 100, 200, 180));
    addObject(*map, building(250, 100, 300, 180));
    click(*map, {150, 140});
    click(*map, {150, 140});
    EXPECT_EQ(map->TypeOperand(), 1);
    // The second building is clicked while the first is in mode 1, which must not carry over.
    click(*map, {270, 140});
    EXPECT_EQ(map->CurrentIndex, 1);
    EXPECT_EQ(map->TypeOperand(), 0);
}

TEST(EditorPick, ResizeByEachHandle) {
    struct Case {
        int handle;
        QPoint at;
        TMapExtents want; // after dragging the handle by (+20, +10)
    };
    // Handles 0 to 3 are the corners from the top left by way of the top right, 4 to 7 the sides
    // from the top in the same sense. A corner takes both parts of the offset, a side just the
    // part across it: handle 4 moves the top by 10 and ignores the 20. The opposite corner or side
    // stays fixed.
    const Case cases[] = {
        {0, {100, 100}, {120, 110, 200, 180}}, {1, {200, 100}, {100, 110, 220, 180}},
        {2, {200, 180}, {100, 100, 220, 190}}, {3, {100, 180}, {120, 100, 200, 190}},
        {4, {150, 100}, {100, 110, 200, 180}}, {5, {200, 140}, {100, 100, 220, 180}},
        {6, {150, 180}, {100, 100, 200, 190}}, {7, {100, 140}, {120, 100, 200, 180}},
    };
    for (const Case& c : cases) {
        auto map = editMap();
        addObject(*map, building(100, 100, 200, 180));
        // Selecting first is required: the handles belong to the selected object, and a press on
        // (100, 100) has to find one.
        click(*map, {150, 140});
        press(*map, c.at);
        EXPECT_EQ(map->EditState.Handle, c.handle);
        move(*map, c.at + QPoint(20, 10));
        release(*map, c.at + QPoint(20, 10));
        expectBox(map->Objects()[0], c.want, "handle " + std::to_string(c.handle));
        // A handle kept after the release would be pulled along by a later move.
        EXPECT_EQ(map->EditState.Handle, -1) << "the release lets go";
    }
    // Shift keeps the proportions: the larger factor on both sides.
    auto map = editMap();
    addObject(*map, building(100, 100, 200, 180));
    click(*map, {150, 140});
    drag(*map, {200, 180}, {220, 190}, Qt::ShiftModifier);
    // The factors are 120 / 100 = 1.2 across and 90 / 80 = 1.125 down. The larger, 1.2, is used
    // for both, so the height becomes 96 and the bottom edge lies at 196.
    expectBox(map->Objects()[0], {100, 100, 220, 196}, "proportional");

    // The larger factor is chosen by size without sign, and each side keeps its own sign: -0.5
    // becomes -1.5, so a mirrored side stays mirrored.
    double sx = 1.5, sy = -0.5;
    TCartorix::KeepProportions(1, sx, sy);
    EXPECT_DOUBLE_EQ(sx, 1.5);
    EXPECT_DOUBLE_EQ(sy, -1.5);
    sx = 1, sy = 2;
    // Here the vertical factor is the larger, so the horizontal one is raised to 2.
    TCartorix::KeepProportions(6, sx, sy);
    EXPECT_DOUBLE_EQ(sx, 2);

    // A group is scaled with its members; dragging a side onto the other one is refused.
    auto group = editMap();
    addObject(*group, building(100, 100, 150, 180));
    addObject(*group, building(150, 100, 200, 180));
    group->GroupObjects({0, 1});
    click(*group, {150, 140});
    // The right side goes from 200 to 300 while the left stays at 100, a factor of 2. The second
    // member, 50 to 100 units from the fixed side, ends up 100 to 200 units from it.
    drag(*group, {200, 140}, {300, 140});
    const TZEVMapObjectMem& g = group->Objects()[0];
    expectBox(g.Payload->Members()[1], {200, 100, 300, 180}, "second member doubled");
    // The right side would land on the fixed left one and leave a width of 0, from which no later
    // factor could bring the shape back. The group keeps the size of the drag before.
    drag(*group, {300, 140}, {100, 140});
    expectBox(group->Objects()[0], {100, 100, 300, 180}, "not collapsed");
}

TEST(EditorPick, RotateByACornerAndTheLocalCentre) {
    auto map = editMap();
    addObject(*map, building(100, 100, 200, 180));
    // One click selects in mode 0, the next two go through the node mode to the rotation mode.
    click(*map, {150, 140});
    click(*map, {150, 140});
    click(*map, {150, 140});
    ASSERT_EQ(map->TypeOperand(), 2);
    // A copy, since the drags below work on CurrentObject itself.
    const TMapPoint c = map->CurrentObject.LocalCentre;
    const QPoint corner(100, 100), to(110, 190);
    // The object turns by the angle the mouse sweeps round the local centre, so the distance of
    // the mouse from the centre does not matter. The end point (110, 190) is farther out than the
    // corner on purpose of no scaling: the nodes must still only turn.
    const double turn = DirectionAngle(c.X, c.Y, to.x(), to.y()) - DirectionAngle(c.X, c.Y, corner.x(), corner.y());
    drag(*map, corner, to);
    const std::vector<TMapPoint> pts = pointsOf(map->Objects()[0]);
    const TMapPoint original[4] = {{100, 100}, {200, 100}, {200, 180}, {100, 180}};
    for (int i = 0; i < 4; ++i) {
        float x = original[i].X, y = original[i].Y;
        // Turns x and y in place, so each pass starts from a fresh copy of the original node.
        RotatePoint(x, y, c.X, c.Y, float(turn));
        EXPECT_NEAR(pts[size_t(i)].X, x, 0.01) << i;
        EXPECT_NEAR(pts[size_t(i)].Y, y, 0.01) << i;
    }
    EXPECT_EQ(map->Objects()[0].LocalCentre, c);

    // The local centre follows the mouse, and the centre menu puts it back.
    drag(*map, {150, 140}, {170, 150});
    EXPECT_EQ(map->Objects()[0].LocalCentre, (TMapPoint{170, 150}));
    menuClick(*map, {170, 150}, centreMenu, QStringLiteral("ReinitCentre"));
    // The building is turned by now, so the centre expected is that of the upright box around its
    // bounds.
    const TMapExtents box = boxOf(map->Objects()[0]);
    EXPECT_NEAR(map->Objects()[0].LocalCentre.X, (box.MinX + box.MaxX) / 2, 0.01);
    EXPECT_NEAR(map->Objects()[0].LocalCentre.Y, (box.MinY + box.MaxY) / 2, 0.01);
}

// ---- Nodes ------------------------------------------------------------------------------------------

TEST(EditorNodes, MoveSnapInsertAndDelete) {
    auto map = editMap();
    addObject(*map, building(100, 100, 200, 180));
    addObject(*map, pointObject(cLine, {{250, 60}, {300, 60}}));
    std::vector<int> clicked;
    map->OnNodeClick = [&](const TZEVMapObjectMem&, int node) { clicked.push_back(node); };
    // The first click selects, the second goes on to the node mode in which the drags below pick
    // single nodes.
    click(*map, {150, 140});
    click(*map, {150, 140});
    ASSERT_EQ(map->TypeOperand(), 1);
    drag(*map, {200, 100}, {230, 90});
    EXPECT_EQ(clicked, std::vector<int>{1});
    EXPECT_EQ(pointsOf(map->Objects()[0])[1], (TMapPoint{230, 90}));

    // With vertex markers on the node lands on a vertex of another line nearby.
    map->Options().ShowPointsObject = true;
    drag(*map, {230, 90}, {245, 64});
    // The drop point is 5 and 4 units from the line's end at (250, 60), near enough to take its
    // place exactly.
    EXPECT_EQ(pointsOf(map->Objects()[0])[1], (TMapPoint{250, 60}));
    // Two nodes now lie on the same spot. The drag must take the one of the selected object, and
    // at 10 and 15 units from the line it no longer snaps.
    drag(*map, {250, 60}, {240, 75});
    EXPECT_EQ(pointsOf(map->Objects()[0])[1], (TMapPoint{240, 75})) << "farther than SizeRect + 3";

    // The node menu: insert 1000 / Scale beyond the node, align, delete.
    menuClick(*map, {240, 75}, nodeMenu, QStringLiteral("InsertPixel"));
    std::vector<TMapPoint> pts = pointsOf(map->Objects()[0]);
    ASSERT_EQ(pts.size(), 5u);
    // The step is 10 units here, so the new node lies at 240 + 10 and 75 + 10. It comes directly
    // after node 1, and the nodes behind it move up by one.
    EXPECT_EQ(pts[2], (TMapPoint{250, 85}));
    // Puts the new node 3 units from the line's end both ways, close enough for AlignPixel to find
    // that vertex.
    map->SetNode(2, 247, 63);
    map->PostObject();
    menuClick(*map, {247, 63}, nodeMenu, QStringLiteral("AlignPixel"));
    EXPECT_EQ(pointsOf(map->Objects()[0])[2], (TMapPoint{250, 60}));
    menuClick(*map, {250, 60}, nodeMenu, QStringLiteral("DeletePixel"));
    pts = pointsOf(map->Objects()[0]);
    ASSERT_EQ(pts.size(), 4u);
    // With the inserted node gone, the old bottom right corner is node 2 again.
    EXPECT_EQ(pts[2], (TMapPoint{200, 180}));
    EXPECT_EQ(map->UndoStack.back().Kind, 0);

    // A two-node line loses itself instead of a node.
    map->Options().ShowPointsObject = false;
    // Ends the selection of the polygon, so that the line starts in mode 0 and the number of
    // clicks needed is known.
    click(*map, {20, 20});
    // Between the line's end at 250 and its middle at 275, about 12 units from both, so no size
    // handle is hit.
    click(*map, {262, 60});
    ASSERT_EQ(map->CurrentIndex, 1);
    click(*map, {262, 60}); // off the handles: the mode goes on to the nodes
    menuClick(*map, {300, 60}, nodeMenu, QStringLiteral("DeletePixel"));
    EXPECT_EQ(map->Objects().size(), 1u);
    // Kind 1 is the record of a deleted object, where deleting a single node leaves kind 0.
    EXPECT_EQ(map->UndoStack.back().Kind, 1);
}

TEST(EditorNodes, BezierChainsChangeByThreeNodes) {
    auto map = editMap(iBezier);
    click(*map, {50, 50});
    move(*map, {100, 50}, Qt::NoButton);
    click(*map, {100, 50});
    move(*map, {150, 100}, Qt::NoButton);
    click(*map, {150, 100}, Qt::RightButton);
    ASSERT_EQ(map->Objects().size(), 1u);
    const TZEVMapObjectMem& b = map->Objects()[0];
    EXPECT_EQ(b.Kind, cBezier);
    // Two segments make 3 * 2 + 1 = 7 nodes, with the anchors at 0, 3 and 6. The two nodes between
    // anchors are control points, and each starts on the anchor next to it, so the new segments
    // are straight.
    EXPECT_EQ(pointsOf(b), (std::vector<TMapPoint>{{50, 50}, {50, 50}, {100, 50}, {100, 50}, {100, 50},
                                                   {150, 100}, {150, 100}}));
    map->SetInstrument(iPick);
    map->SetTypeOperand(1);
    // The selection is made by hand, since a click would also move the handle mode on.
    map->SelectedObject = true;
    map->LoadObject(0);
    menuClick(*map, {50, 50}, nodeMenu, QStringLiteral("InsertPixel"));
    // The chain must keep the form 3 * n + 1, so an insertion adds an anchor with two control
    // points: 7 becomes 10.
    EXPECT_EQ(PointCount(map->Objects()[0]), 10);
    // The node is set and the action handed over directly, without opening the menu at a point.
    // Several nodes share a position here, so a press could not tell them apart.
    map->EditState.Node = 3;
    map->MenuItemClick(actionNamed(map->PopupMenu(4), QStringLiteral("DeletePixel")));
    EXPECT_EQ(PointCount(map->Objects()[0]), 7) << "an anchor goes with its two control points";
    // Node 6 is the last anchor of the seven, where no control points follow and the two before it
    // have to go.
    map->EditState.Node = 6;
    map->MenuItemClick(actionNamed(map->PopupMenu(4), QStringLiteral("DeletePixel")));
    EXPECT_EQ(PointCount(map->Objects()[0]), 4);
    map->EditState.Node = 0;
    map->MenuItemClick(actionNamed(map->PopupMenu(4), QStringLiteral("DeletePixel")));
    EXPECT_TRUE(map->Objects().empty()) << "one segment left: the chain goes";
}

// ---- Drawing tools ------------------------------------------------------------------------------------

TEST(EditorDraw, PolygonLineRectangleEllipse) {
    struct Case {
        TInstrument tool;
        std::vector<QPoint> clicks; // left presses, each after a move there
        bool rightEnds;
        uint8_t kind;
        std::vector<TMapPoint> nodes;
    };
    // A polygon closed with two nodes becomes a line. The rectangle and the ellipse take two
    // opposite corners, end on the second left press and store four nodes; the others are ended by
    // the right button.
    const Case cases[] = {
        {iPolygon, {{50, 50}, {100, 50}, {100, 100}}, true, cPolygon, {{50, 50}, {100, 50}, {100, 100}}},
        {iPolygon, {{50, 50}, {100, 50}}, true, cLine, {{50, 50}, {100, 50}}},
        {iLine, {{50, 50}, {80, 70}, {120, 70}}, true, cLine, {{50, 50}, {80, 70}, {120, 70}}},
        {iRectangle, {{50, 50}, {120, 90}}, false, cPolygon, {{50, 50}, {120, 50}, {120, 90}, {50, 90}}},
        {iEllipse, {{50, 50}, {120, 90}}, false, cEllipse, {{50, 50}, {120, 50}, {120, 90}, {50, 90}}},
    };
    for (const Case& c : cases) {
        auto map = editMap(c.tool);
        int created = 0;
        map->OnAfterCreateObject = [&](TZEVMapObjectMem&) { ++created; };
        for (size_t i = 0; i < c.clicks.size(); ++i) {
            if (i > 0) move(*map, c.clicks[i], Qt::NoButton);
            // When the right button ends the figure, the last point gets no left press: the move
            // has carried the loose node there, and the right press fixes it.
            if (i + 1 < c.clicks.size() || !c.rightEnds) click(*map, c.clicks[i]);
        }
        if (c.rightEnds) click(*map, c.clicks.back(), Qt::RightButton);
        ASSERT_EQ(map->Objects().size(), 1u) << int(c.tool);
        EXPECT_EQ(map->Objects()[0].Kind, c.kind) << int(c.tool);
        EXPECT_EQ(pointsOf(map->Objects()[0]), c.nodes) << int(c.tool);
        // The event comes once for the finished figure, not once for each node.
        EXPECT_EQ(created, 1) << int(c.tool);
        EXPECT_FALSE(map->EditState.Drawing);
        ASSERT_FALSE(map->UndoStack.empty());
        EXPECT_EQ(map->UndoStack[0].Kind, 2) << "the new object is recorded as appended";
        if (c.tool == iRectangle || c.tool == iEllipse) {
            // These two tools leave the map in the node mode when they finish.
            EXPECT_EQ(map->TypeOperand(), 1);
        }
        // The next press starts another figure.
        click(*map, {200, 200});
        EXPECT_EQ(map->Objects().size(), 2u);
    }

    // With zevDblClick the double click ends the figure, without a doubled last node.
    auto map = editMap(iPolygon);
    map->Options().CancelAction = zevDblClick;
    click(*map, {50, 50});
    move(*map, {100, 50}, Qt::NoButton);
    click(*map, {100, 50});
    move(*map, {100, 100}, Qt::NoButton);
    // This press fixes the third node and leaves a loose one on the same spot. The double click
    // has to drop that one, or the polygon would end with (100, 100) twice.
    click(*map, {100, 100});
    send(*map, QEvent::MouseButtonDblClick, {100, 100}, Qt::LeftButton, Qt::LeftButton);
    release(*map, {100, 100});
    EXPECT_FALSE(map->EditState.Drawing);
    EXPECT_EQ(pointsOf(map->Objects()[0]), (std::vector<TMapPoint>{{50, 50}, {100, 50}, {100, 100}}));
    EXPECT_EQ(map->Objects().size(), 1u);

    // A map cleared under a figure in progress: its objects are not the figure.
    auto cleared = editMap(iPolygon);
    click(*cleared, {50, 50});
    cleared->ClearMap();
    addObject(*cleared, building(100, 100, 150, 150));
    move(*cleared, {120, 120}, Qt::NoButton);
    // Node 3 is the building's last node, the one a rubber band still at work would have dragged
    // to (120, 120).
    EXPECT_EQ(pointsOf(cleared->Objects()[0])[3], (TMapPoint{100, 150}));
    click(*cleared, {200, 200});
    EXPECT_EQ(cleared->Objects().size(), 2u) << "the press starts a new figure";
}

// Encodes a small blue picture in memory. When Qt cannot write the format the result is empty, so
// formats without a writer need bytes of their own.
QByteArray pictureBytes(const char* format) {
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

TEST(EditorDraw, BitmapFormatByContent) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        const char* format;
        int want;
    };
    // The names disagree with the content in the last two cases: d.bmp holds a PNG and e.jpg a
    // GIF. Both must be refused, so the extension cannot decide. The code is 0 for BMP, 1 for JPEG
    // and -1 for anything else.
    const Case cases[] = {
        {"a.bmp", "BMP", 0}, {"b.JPG", "JPEG", 1}, {"c.jpeg", "JPEG", 1}, {"d.bmp", "PNG", -1}, {"e.jpg", "GIF", -1},
    };
    for (const Case& c : cases) {
        // Qt reads GIF but does not write it, so a bare signature stands in for the file.
        const QByteArray bytes = c.want == -1 && QByteArray(c.format) == "GIF" ? QByteArray("GIF89a...")
                                                                             : pictureBytes(c.format);
        EXPECT_EQ(BitmapBlockFormatOf(bytes), c.want) << c.name;
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // Closing flushes the bytes to disk before the tool opens the file by its path.
        f.close();

        auto map = editMap(iBitmap);
        // Answers the file dialog from a list and keeps what was asked, so no real dialog can
        // block the test.
        testsupport::MessageRecorder dialogs;
        dialogs.fileAnswers = {path};
        // The first press asks for the file and sets one corner. If the file is accepted, the move
        // stretches the picture and the second click ends it; if not, nothing is being drawn and
        // the second click asks again.
        click(*map, {50, 40});
        move(*map, {130, 80}, Qt::NoButton);
        click(*map, {130, 80});
        ASSERT_EQ(dialogs.files.size(), c.want < 0 ? 2u : 1u) << c.name << ": a refused file leaves the tool asking again";
        EXPECT_FALSE(dialogs.files[0].save);
        EXPECT_EQ(dialogs.files[0].title, QStringLiteral("Загрузить растр из файла"));
        EXPECT_EQ(dialogs.files[0].filter, plat::QtFileFilter(QStringLiteral("Bitmaps (*.bmp)|*.bmp|JPEG (*.jpg)|*.jpg")));
        if (c.want < 0) {
            EXPECT_TRUE(map->Objects().empty()) << c.name << ": refused";
            continue;
        }
        ASSERT_EQ(map->Objects().size(), 1u) << c.name;
        TBitmapBlock block;
        map->GetBitmapBlockOf(map->Objects()[0], block);
        EXPECT_EQ(block.Format, c.want) << c.name;
        EXPECT_EQ(block.TransparentColor, 0xFFFFFFu);
        // The block keeps the file's bytes as they were, without decoding and encoding them anew.
        EXPECT_EQ(block.Image, bytes);
        EXPECT_EQ(block.Corners[0], (TMapPoint{50, 40}));
        EXPECT_EQ(block.Corners[2], (TMapPoint{130, 80})) << "the move stretched it";
    }
    // The dialog cancelled, or no file chosen: nothing.
    auto map = editMap(iBitmap);
    testsupport::MessageRecorder dialogs;
    dialogs.fileAnswers = {""};
    click(*map, {50, 40});
    // Asks a second time, because a cancelled dialog leaves no figure in progress.
    click(*map, {50, 40});
    EXPECT_EQ(dialogs.files.size(), 2u);
    EXPECT_TRUE(map->Objects().empty());
}

// ---- Region tool ----------------------------------------------------------------------------------------

TEST(EditorRegion, PolygonRegionReportsEachChangeAndEndsOnTheRightButton) {
    auto map = editMap(iRegion);
    addObject(*map, building(100, 100, 150, 150));
    addObject(*map, building(250, 100, 300, 150));
    std::vector<std::vector<int32_t>> region, after;
    map->OnRegion = [&](QObject*, const std::vector<int32_t>& s) { region.push_back(s); };
    map->OnAfterRegion = [&](QObject*, const std::vector<int32_t>& s) { after.push_back(s); };
    map->Options().mpEdit = false; // selecting is not editing
    click(*map, {90, 90});
    // The region starts with three points at once, and each further left click adds one: 4 after
    // the second and 5 after the third.
    ASSERT_EQ(map->RegionPoints.size(), 3u);
    move(*map, {200, 90}, Qt::NoButton);
    click(*map, {200, 90});
    move(*map, {200, 200}, Qt::NoButton);
    click(*map, {200, 200});
    move(*map, {90, 200}, Qt::NoButton);
    ASSERT_FALSE(region.empty());
    // The points enclose the square from 90 to 200, which holds the first building (100 to 150)
    // and not the second, which begins at 250.
    EXPECT_EQ(region.back(), std::vector<int32_t>{0});
    EXPECT_EQ(map->RegionPoints.size(), 5u);
    const QImage shown = map->grab().toImage();
    // The pixel lies on the region's top edge, outside both buildings. Picture holds the map
    // without the overlay, while grab paints the widget with it, so the two can be compared.
    EXPECT_EQ(shown.pixel(145, 90), inverted(map->Picture().pixel(145, 90))) << "the region in exclusive-or";
    click(*map, {90, 200}, Qt::RightButton);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0], std::vector<int32_t>{0});
    EXPECT_TRUE(map->RegionPoints.empty());
}

// ---- Menu operations by item name --------------------------------------------------------------------------

TEST(EditorMenus, AMapWithoutCompanionsLeavesTheirItemsAndToolsAlone) {
    auto map = editMap();
    // Both conditions are stated up front: with a companion, or with editing off, the checks below
    // would prove something else.
    ASSERT_EQ(map->Companion(), nullptr);
    ASSERT_TRUE(map->Options().mpEdit);
    const int kept = addObject(*map, building(100, 100, 150, 150));
    map->LoadObject(kept);
    map->SelectedObject = true;
    int graphItems = 0;
    for (const char* name : {"DeleteVertex", "DeleteEdge", "DeleteEdgePoint"}) {
        for (int i = 0; i < 5; ++i) {
            QAction* item = actionNamed(map->PopupMenu(i), QString::fromLatin1(name));
            if (item == nullptr) continue;
            ++graphItems;
            map->MenuItemClick(item);
        }
    }
    // Each of the three names is found in exactly one of the five menus. The count keeps the loop
    // from passing by finding no item at all.
    EXPECT_EQ(graphItems, 3);
    // The control's own items end the selection when run, so a selection still in place tells the
    // two kinds apart.
    EXPECT_TRUE(map->SelectedObject) << "a graph item is not taken for the control's own";
    EXPECT_EQ(map->Objects().size(), 1u);

    // The text and note tools open nothing and make nothing (a dialog would block).
    for (TInstrument tool : {iText, iZametka}) {
        map->SetInstrument(tool);
        click(*map, {300, 40});
        EXPECT_EQ(map->Objects().size(), 1u) << int(tool);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << int(tool);
    }
    // Called directly as well, to reach the tools' own checks without the mouse handling in front
    // of them.
    map->TextToolPress(300, 40);
    map->NoteToolPress(300, 40);
    EXPECT_EQ(map->Objects().size(), 1u);
    EXPECT_EQ(map->CurrentIndex, kept);
}

TEST(EditorMenus, GroupUngroupCloneOrderLockDelete) {
    auto map = editMap();
    addObject(*map, building(100, 100, 150, 150));
    addObject(*map, building(200, 100, 250, 150));
    addObject(*map, building(300, 200, 350, 250));

    // Shift adds to the selection set, the right press too.
    click(*map, {125, 125});
    menuClick(*map, {225, 125}, systemMenu, QStringLiteral("Group"), Qt::ShiftModifier);
    ASSERT_EQ(map->Objects().size(), 2u);
    // Two of three objects are replaced by the group, which is appended: the third building is now
    // index 0 and the group index 1.
    EXPECT_EQ(map->Objects()[1].Kind, cGroup);
    EXPECT_EQ(map->Objects()[1].Payload->Members().size(), 2u);
    EXPECT_TRUE(map->RegionSelection.empty());

    click(*map, {20, 20});
    menuClick(*map, {125, 125}, systemMenu, QStringLiteral("UnGroup"));
    // The members return to the end of the list, so index 1 is the building at (100, 100) and
    // index 2 the one at (200, 100).
    ASSERT_EQ(map->Objects().size(), 3u);
    EXPECT_EQ(map->Objects()[1].Kind, cPolygon);
    EXPECT_EQ(map->UndoStack.back().Kind, 5);

    // Clone: 15 pixels down and right, recorded as appended.
    click(*map, {20, 20});
    menuClick(*map, {325, 225}, systemMenu, QStringLiteral("CloneObject"));
    ASSERT_EQ(map->Objects().size(), 4u);
    expectBox(map->Objects()[3], {315, 215, 365, 265}, "clone");
    EXPECT_EQ(map->UndoStack.back().Kind, 2);

    // Order: the object picked goes to the end or the start of the list.
    click(*map, {20, 20});
    // The ID is kept because the index changes with each reordering. Index 1 is the building under
    // (125, 125), the one the menu clicks below pick.
    const int32_t picked = map->Objects()[1].ID;
    ASSERT_NE(map->Objects()[0].ID, picked);
    menuClick(*map, {125, 125}, systemMenu, QStringLiteral("ToBack"));
    EXPECT_EQ(map->Objects()[0].ID, picked);
    // The selection follows the object to its new index; otherwise the next operation would act on
    // another one.
    EXPECT_EQ(map->CurrentIndex, 0);
    EXPECT_EQ(map->UndoStack.back().Kind, 7);
    click(*map, {20, 20});
    menuClick(*map, {125, 125}, systemMenu, QStringLiteral("ToFront"));
    EXPECT_EQ(map->Objects().back().ID, picked);
    EXPECT_EQ(map->UndoStack.back().Kind, 6);

    // Lock: toggles, and a locked object under mpLocked stays put.
    click(*map, {20, 20});
    menuClick(*map, {125, 125}, systemMenu, QStringLiteral("zevMapMenuLock"));
    // Taken from the map, since the object was moved to the end of the list by ToFront.
    const int locked = map->CurrentIndex;
    EXPECT_EQ(map->Objects()[size_t(locked)].Locked, 1);
    map->Options().mpLocked = true;
    const TMapExtents box = boxOf(map->Objects()[size_t(locked)]);
    drag(*map, {125, 125}, {140, 140});
    expectBox(map->Objects()[size_t(locked)], box, "locked");
    // Only moving was to be tested under mpLocked. The second run of the same item then shows that
    // it toggles.
    map->Options().mpLocked = false;
    menuClick(*map, {125, 125}, systemMenu, QStringLiteral("zevMapMenuLock"));
    EXPECT_EQ(map->Objects()[size_t(locked)].Locked, 0);

    // Delete: recorded as deleted first.
    const size_t count = map->Objects().size();
    click(*map, {20, 20});
    menuClick(*map, {125, 125}, systemMenu, QStringLiteral("DeleteObject"));
    EXPECT_EQ(map->Objects().size(), count - 1);
    EXPECT_EQ(map->UndoStack.back().Kind, 1);
    EXPECT_FALSE(map->SelectedObject);
}

// ---- Pictures ------------------------------------------------------------------------------------------------

TEST(EditorPictures, SelectedBuildingInEachHandleMode) {
    auto map = editMap();
    map->SetBackgroundColor(plat::RGB(40, 110, 40));
    addObject(*map, building(100, 100, 220, 190));
    click(*map, {160, 145});
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/editor_pictures");
    // The pictures are saved for looking at; the checks use the images in memory and do not depend
    // on the files.
    QDir().mkpath(folder);
    // The map as drawn, without frame or handles, which the widget adds when it is painted.
    // Comparing with it shows exactly what was added.
    const QImage& back = map->Picture();
    for (int mode = 0; mode < 3; ++mode) {
        map->SetTypeOperand(mode);
        // RGB32 gives an opaque alpha, which inverted also produces, so the pixels can be compared
        // whole.
        const QImage shown = map->grab().toImage().convertToFormat(QImage::Format_RGB32);
        shown.save(folder + QStringLiteral("/handles_%1.png").arg(mode));
        const auto isInverted = [&](int x, int y) { return shown.pixel(x, y) == inverted(back.pixel(x, y)); };
        // Counts inverted pixels over 80 columns of the bottom edge. The wide limits allow for any
        // dot pattern and for a handle lying on the edge.
        int dotted = 0;
        for (int x = 120; x < 200; ++x) dotted += isInverted(x, 190) ? 1 : 0;
        EXPECT_GT(dotted, 20) << mode << ": the dotted frame";
        EXPECT_LT(dotted, 60) << mode << ": dotted, not solid";
        switch (mode) {
        case 0:
            EXPECT_TRUE(isInverted(96, 100)) << "the square's left side at the top-left corner";
            EXPECT_TRUE(isInverted(160, 96)) << "the top side's handle";
            // Exclusive-or with black changes nothing, so just the outline of the square shows.
            EXPECT_EQ(shown.pixel(98, 98), back.pixel(98, 98)) << "its black fill leaves the inside";
            break;
        case 1:
            // The square round node 1 at (220, 100) covers 216 to 223 both ways. The row and
            // column of the frame are skipped, because a second inversion there gives the
            // background back.
            for (int y = 96; y < 104; ++y)
                for (int x = 216; x < 224; ++x)
                    if (x != 220 && y != 100) { // the dotted frame crosses it there
                        EXPECT_TRUE(isInverted(x, y)) << "a node handle is inverted whole, once: " << x << "," << y;
                    }
            EXPECT_EQ(shown.pixel(224, 100), back.pixel(224, 100)) << "and no wider";
            EXPECT_EQ(shown.pixel(160, 96), back.pixel(160, 96)) << "no side handles";
            break;
        default:
            EXPECT_TRUE(isInverted(160 - 6, 145)) << "the circle round the local centre";
            EXPECT_TRUE(isInverted(220 - 6, 190)) << "the circle at a corner";
            EXPECT_EQ(shown.pixel(160, 96), back.pixel(160, 96)) << "no side handles";
            break;
        }
    }
    // Without editing only the frame shows; without the frame option nothing does.
    map->Options().mpEdit = false;
    QImage shown = map->grab().toImage().convertToFormat(QImage::Format_RGB32);
    shown.save(folder + QStringLiteral("/handles_off.png"));
    // The pixel where mode 0 showed the left side of a corner handle.
    EXPECT_EQ(shown.pixel(96, 100), back.pixel(96, 100));
    map->Options().BorderSelectedObject = false;
    shown = map->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Compares the whole image, so a stray mark anywhere fails the test.
    EXPECT_EQ(shown, back.convertToFormat(QImage::Format_RGB32)) << "the town maps' settings show nothing";
}

TEST(EditorPictures, SelectionSetFrameRoundAllBoxes) {
    auto map = editMap();
    addObject(*map, building(100, 100, 150, 150));
    addObject(*map, building(200, 160, 250, 200));
    // Set directly, with no object selected, so what shows is the frame of the set alone.
    map->RegionSelection = {0, 1};
    const QImage shown = map->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage& back = map->Picture();
    // The common box runs from (100, 100) to (250, 200). The top row is counted from 110 to 239,
    // far beyond the first building's edge at 150, and the right column from 110, above the second
    // building's top at 160. Frames round the single boxes would cover just a part of either.
    int onTop = 0, onRight = 0;
    for (int x = 110; x < 240; ++x) onTop += shown.pixel(x, 100) == inverted(back.pixel(x, 100)) ? 1 : 0;
    for (int y = 110; y < 190; ++y) onRight += shown.pixel(250, y) == inverted(back.pixel(250, y)) ? 1 : 0;
    EXPECT_GT(onTop, 30);
    EXPECT_GT(onRight, 20);
    map->Options().ShowRegion = false;
    EXPECT_EQ(map->grab().toImage().convertToFormat(QImage::Format_RGB32), back.convertToFormat(QImage::Format_RGB32));
}

} // namespace
