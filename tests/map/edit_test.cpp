/*
 * Exercises the map's edit buffer from end to end: an object is started or loaded into the buffer,
 * changed there, and posted back to the object list. After each operation the tests compare the
 * list with what has to follow it, namely the grid index, the map extents, the next id, the
 * current index and the undo stack. The helpers build maps with known squares so that grid answers
 * can be worked out by hand. Calls that need a loaded object come after a load or a new object,
 * and the tests also run them without one to pin the refusals.
 */
#include "map_test_util.h"

#include "platform/cp1251.h"
#include "tests/support/recorders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace {

// Gives a map with the grid switched on and cells of 1000 world units. At this scale one world
// unit is one pixel, which the screen rectangle test relies on.
std::unique_ptr<TCartorix> editMap() {
    auto map = makeMap();
    map->SetIndexSize(1000);
    map->SetUseIndex(true);
    map->SetMashtab(1000);
    return map;
}

// The object indices the grid lists at a world point.
std::vector<int32_t> gridAt(TCartorix& map, float x, float y) {
    // A rectangle with equal corners is a query for a point; the grid answers with what its cells
    // list, not with an exact hit test.
    map.Index().QueryIndexRect(x, y, x, y);
    std::vector<int32_t> r = map.Index().QueryResult;
    // unique drops only neighbouring repeats, so tests that compare the whole vector count on
    // repeats standing side by side.
    r.erase(std::unique(r.begin(), r.end()), r.end());
    return r;
}

bool listed(TCartorix& map, float x, float y, int index) {
    const auto r = gridAt(map, x, y);
    return std::find(r.begin(), r.end(), index) != r.end();
}

// Posts a square polygon of side 100 with its top-left corner at (x, y).
void postSquare(TCartorix& map, float x, float y) {
    // The order matters: NewObject opens an empty buffer, the kind comes next, then the nodes, and
    // PostObject appends the result to the list.
    map.NewObject();
    map.CurrentObject.Kind = cPolygon;
    map.SetNode(0, x, y);
    map.SetNode(1, x + 100, y);
    map.SetNode(2, x + 100, y + 100);
    map.SetNode(3, x, y + 100);
    map.PostObject();
}

void postNote(TCartorix& map, float x, float y) {
    map.NewObject();
    map.CurrentObject.Kind = cZametka;
    map.SetZametka({x, y, QStringLiteral("tar-vin"), QStringLiteral("m1"), QStringLiteral("hi")});
    map.PostObject();
}

// Ten squares in cells of their own, 3000 world units apart.
std::unique_ptr<TCartorix> tenSquares() {
    auto map = editMap();
    // Square i covers i * 3000 to i * 3000 + 100, so square 4 starts at 12000 and square 9 ends at
    // 27100. With cells of 1000 no two squares share one, and a probe at +50 meets just one of
    // them.
    for (int i = 0; i < 10; ++i) postSquare(*map, float(i) * 3000, 0);
    return map;
}

TEST(EditBuffer, AppendStoresTheObjectWithItsIdCentreCellAndAddress) {
    auto map = editMap();
    map->Header().NextId = 41;
    std::vector<QString> events;
    map->OnAfterAppendObject = [&](QObject*) { events.push_back("append"); };
    map->OnBeforePostObject = [&](QObject*) { events.push_back("before"); };
    map->OnAfterPostObject = [&](QObject*) { events.push_back("after"); };

    map->NewObject();
    map->CurrentObject.Kind = cPolygon;
    // An index past the last node appends, so the three calls with 99 give three nodes in this
    // order.
    for (TMapPoint p : {TMapPoint{100, 100}, TMapPoint{300, 100}, TMapPoint{300, 200}}) map->SetNode(99, p.X, p.Y);
    map->CurrentAdres.Street1 = QStringLiteral("Лесная");
    map->CurrentAdres.House1 = QStringLiteral(" 5а ");
    map->PostObject();

    ASSERT_EQ(map->ObjectCount(), 1);
    const TZEVMapObjectMem& shape = map->Objects()[0];
    EXPECT_EQ(shape.ID, 41);
    EXPECT_EQ(map->Header().NextId, 42);
    // The centre is the middle of the bounds, (100 + 300) / 2 and (100 + 200) / 2, not the
    // triangle's centroid, which would be near (233, 133).
    EXPECT_EQ(shape.LocalCentre, (TMapPoint{200, 150}));
    EXPECT_EQ(shape.PenColor, 0xFFFFFF) << "the last style";
    EXPECT_EQ(shape.Alpha, 255);
    EXPECT_TRUE(listed(*map, 200, 150, 0));
    // Only the second address was filled: it is stored as the first.
    ASSERT_EQ(shape.HasAddress, 1);
    // The dictionary keeps street names in upper case and the lookup ignores case, so the typed
    // form and the lower-case form meet in one code.
    EXPECT_EQ(map->StreetNameOf(shape.Address->StreetCode), QStringLiteral("ЛЕСНАЯ"));
    EXPECT_EQ(map->FindStreetCode(QStringLiteral("лесная")), shape.Address->StreetCode) << "a new dictionary entry";
    // The house number is trimmed but keeps its letter's case, and is stored as CP1251 bytes.
    EXPECT_EQ(shape.Address->House.Bytes(), plat::toCp1251(QStringLiteral("5а")));
    EXPECT_EQ(shape.Address->StreetCode2, -1);
    // The post also moves the address inside the buffer, so the strings there agree with what was
    // stored.
    EXPECT_EQ(map->CurrentAdres.Street, QStringLiteral("Лесная"));
    EXPECT_TRUE(map->CurrentAdres.Street1.isEmpty());
    // The append event comes before the pair around the post, so a handler for it runs while the
    // post has yet to be announced.
    EXPECT_EQ(events, (std::vector<QString>{"append", "before", "after"}));
    EXPECT_FLOAT_EQ(map->MapExtents.MaxX, 300);

    // A note sits at its anchor; posted again without NewObject it replaces itself.
    postNote(*map, 500, 600);
    ASSERT_EQ(map->ObjectCount(), 2);
    EXPECT_EQ(map->Objects()[1].LocalCentre, (TMapPoint{500, 600}));
    EXPECT_EQ(map->Objects()[1].Count, 2 + 75);
    EXPECT_TRUE(listed(*map, 500, 600, 1));
    // The buffer still belongs to note 1 after its post, so this post overwrites it.
    map->SetZametka({510, 600, QStringLiteral("tar-vin"), QStringLiteral("m2"), QStringLiteral("hi")});
    map->PostObject();
    EXPECT_EQ(map->ObjectCount(), 2);
    TZEVMapZametka note;
    map->GetZametkaOf(map->Objects()[1], note);
    EXPECT_EQ(note.Picture, QStringLiteral("m2"));
    // Two appends took ids 41 and 42; the replacement took none.
    EXPECT_EQ(map->Header().NextId, 43);
}

TEST(EditBuffer, ReplaceMovesTheObjectAcrossGridCells) {
    auto map = tenSquares();
    map->LoadObject(4); // at (12000, 0)
    for (int i = 0; i < 4; ++i) {
        float x = 0, y = 0;
        ASSERT_TRUE(map->GetNode(i, x, y));
        // Only the buffer changes here; the list and the grid keep the old place until the post.
        map->SetNode(i, x, y + 5000);
    }
    map->PostObject();
    EXPECT_EQ(map->ObjectCount(), 10);
    // The post must take the entry out of the old cell as well as add the new one, or the object
    // would answer at both places.
    EXPECT_FALSE(listed(*map, 12050, 50, 4));
    EXPECT_TRUE(listed(*map, 12050, 5050, 4));
    EXPECT_FLOAT_EQ(map->Objects()[4].Bounds[0].Y, 5000);
    EXPECT_FLOAT_EQ(map->MapExtents.MaxY, 5100);
}

TEST(EditBuffer, APostThatStoresNothingLeavesTheExtents) {
    auto map = tenSquares();
    map->Header().NextId = 7;
    // These extents are deliberately narrower than the squares, which span 0 to 27100. A
    // recalculation would bring MinX back to 0, and counting the text in would pull it to 10.
    map->MapExtents = {1000, 1000, 5000, 5000};
    int after = 0;
    map->OnAfterPostObject = [&](QObject*) { ++after; };
    map->NewObject();
    map->PostObject();
    map->NewObject();
    map->CurrentObject.Kind = cText;
    map->SetText({10, 10, 0, 0, 12, QString()}); // a text without characters
    map->PostObject();
    EXPECT_EQ(map->ObjectCount(), 10);
    // The event after posting fires even when nothing was stored, so a handler cannot take it as
    // proof of a change.
    EXPECT_EQ(after, 2);
    EXPECT_FLOAT_EQ(map->MapExtents.MinX, 1000);
    EXPECT_FLOAT_EQ(map->MapExtents.MinY, 1000);
    EXPECT_EQ(map->Header().NextId, 7);
}

TEST(EditBuffer, DeleteRenumbersAndDetachesTheBuffer) {
    auto map = tenSquares();
    const int32_t idOfNine = map->Objects()[9].ID;
    map->LoadObject(9);
    ASSERT_EQ(map->CurrentIndex, 9);
    map->SelectedObject = true;
    map->RegionSelection = {1, 2};
    TZEVMapObjectMem before, after;
    // The two events get different views: before the delete the object is still whole, afterwards
    // it has only its plain fields, with payload, address and extra block released.
    map->OnBeforeDelete = [&](const TZEVMapObjectMem& o) { before = o; };
    map->OnAfterDelete = [&](const TZEVMapObjectMem& o) { after = o; };
    const int32_t idOfThree = map->Objects()[3].ID;

    // Objects 4 to 9 each slide down by one. The grid entries and the current index have to
    // follow, so the loaded object 9 becomes 8.
    map->DeleteObjectAt(3, false);
    EXPECT_EQ(map->ObjectCount(), 9);
    EXPECT_EQ(map->Objects()[8].ID, idOfNine);
    EXPECT_TRUE(listed(*map, 27050, 50, 8)) << "the former object 9 answers as 8 in the grid";
    EXPECT_FALSE(listed(*map, 9050, 50, 3));
    EXPECT_EQ(map->CurrentIndex, 8);
    EXPECT_FALSE(map->SelectedObject);
    EXPECT_TRUE(map->RegionSelection.empty());
    // The index still follows the object, but the buffer no longer counts as loaded; the two
    // values must be read together.
    EXPECT_FALSE(map->CurrentObjectLoaded);
    EXPECT_EQ(before.ID, idOfThree);
    EXPECT_TRUE(before.Payload != nullptr);
    EXPECT_EQ(after.ID, idOfThree);
    EXPECT_TRUE(after.Payload == nullptr && after.Address == nullptr && after.Extra() == nullptr);

    // Deleting the object the buffer was loaded from: every buffer operation refuses.
    map->LoadObject(8);
    // The second argument asks for the extents to be recalculated. The former square 8 is now the
    // rightmost, which gives 24100.
    map->DeleteObjectAt(8, true);
    EXPECT_TRUE(map->CurrentObject.Payload == nullptr);
    map->SetNode(0, 1, 1);
    float x = 0, y = 0;
    EXPECT_FALSE(map->GetNode(0, x, y));
    EXPECT_TRUE(map->CurrentObject.Payload == nullptr);
    EXPECT_FLOAT_EQ(map->MapExtents.MaxX, 8 * 3000 + 100) << "recalculated without the last square";
    // Created before the post so that the message box is recorded instead of being shown.
    testsupport::MessageRecorder boxes;
    map->PostObject();
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(map->ObjectCount(), 8);

    // Bad indices and locked objects are ignored.
    map->Objects()[2].Locked = 1;
    map->Options().mpLocked = true;
    // The cases are below the range, exactly the count, far beyond it, and a valid but locked
    // object. The lock holds only while mpLocked is set, as the delete after clearing it shows.
    for (int bad : {-1, 8, 100, 2}) map->DeleteObjectAt(bad, false);
    EXPECT_EQ(map->ObjectCount(), 8);
    map->Options().mpLocked = false;
    map->DeleteObjectAt(2, false);
    EXPECT_EQ(map->ObjectCount(), 7);
}

TEST(EditBuffer, MisuseShowsItsBoxAndChangesNothing) {
    auto map = tenSquares();
    map->DeleteObjectAt(0, false); // the buffer is empty now
    testsupport::MessageRecorder boxes;
    map->PostObject();
    map->CloneCurrentObject(15, 15);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("Ошибка ! Нет объекта в буфере редактирования !"));
    // The two texts differ by the space after the first word, so each call keeps a string of its
    // own.
    EXPECT_EQ(boxes.shown[1].text, QStringLiteral("Ошибка! Нет объекта в буфере редактирования !"));
    for (const auto& b : boxes.shown) {
        EXPECT_EQ(b.kind, plat::MsgKind::Error);
        EXPECT_EQ(b.buttons, plat::MsgButtons::Ok);
    }
    EXPECT_EQ(map->ObjectCount(), 9);

    map->LoadObject(2);
    // With nine objects left, 9 is the first bad index. The failed loads must leave the earlier
    // load of object 2 in force.
    EXPECT_THROW(map->LoadObject(9), std::out_of_range);
    EXPECT_THROW(map->LoadObject(-1), std::out_of_range);
    EXPECT_EQ(map->CurrentIndex, 2);
    EXPECT_TRUE(map->CurrentObjectLoaded);
}

TEST(EditBuffer, CloneMovesByPixelsAndTakesTheNextId) {
    auto map = tenSquares();
    map->SetScale(50); // 15 pixels are 30 world units
    // Read before cloning, since the clone takes this id and moves the counter on.
    const int32_t next = map->Header().NextId;
    map->LoadObject(1);
    map->CloneCurrentObject(15, 15);
    ASSERT_EQ(map->ObjectCount(), 11);
    const TZEVMapObjectMem& clone = map->Objects()[10];
    EXPECT_EQ(clone.ID, next);
    // The offset is in pixels: 15 at scale 50 is 15 / 0.5 = 30 world units, so the corner at
    // (3000, 0) lands on (3030, 30).
    EXPECT_EQ(pointsOf(clone)[0], (TMapPoint{3030, 30}));
    EXPECT_NE(clone.Payload, map->Objects()[1].Payload) << "a deep copy";
    EXPECT_EQ(pointsOf(map->Objects()[1])[0], (TMapPoint{3000, 0}));
}

TEST(EditBuffer, OrderMovesKeepTheBufferOnItsObject) {
    auto map = tenSquares();
    const int32_t id = map->Objects()[4].ID;
    map->LoadObject(4);
    // The object goes to the end of the list and 5 to 9 slide down by one, so index 4 now names
    // the former object 5.
    map->BringToFront(4);
    EXPECT_EQ(map->Objects()[9].ID, id);
    EXPECT_EQ(map->CurrentIndex, 9);
    EXPECT_TRUE(listed(*map, 12050, 50, 9));
    EXPECT_TRUE(listed(*map, 15050, 50, 4)) << "the former object 5";
    // A post writes the moved object, not the one now at its old place.
    map->SetNode(0, 12010, 10);
    map->PostObject();
    EXPECT_EQ(map->Objects()[9].ID, id);
    EXPECT_EQ(pointsOf(map->Objects()[4])[0], (TMapPoint{15000, 0}));

    // The reverse move: the object goes to index 0 and the eight or nine before it shift up. The
    // square at 27050 went from 9 to 8 in the first move and returns to 9 here.
    map->SendToBack(9);
    EXPECT_EQ(map->Objects()[0].ID, id);
    EXPECT_EQ(map->CurrentIndex, 0);
    EXPECT_TRUE(listed(*map, 12050, 50, 0));
    EXPECT_TRUE(listed(*map, 50, 50, 1)) << "the former object 0";
    EXPECT_TRUE(listed(*map, 27050, 50, 9));

    map->DeleteObjectAt(0, false); // not loaded any more: both refuse
    const int32_t idOfThree = map->Objects()[3].ID;
    map->BringToFront(3);
    map->SendToBack(3);
    EXPECT_EQ(map->Objects()[3].ID, idOfThree);
}

TEST(EditBuffer, UndoRing) {
    auto map = tenSquares();
    int actions = 0;
    bool lastActive = false;
    map->OnUndoAction = [&](bool active) {
        ++actions;
        lastActive = active;
    };
    postSquare(*map, 0, 9000); // unarmed: nothing recorded
    EXPECT_TRUE(map->UndoStack.empty());
    EXPECT_EQ(actions, 0);

    // Twenty-one records go into a ring of twenty. The indices run 0 to 9 twice and then 0, so the
    // first 0 drops out, the front is 1 and the back is 0.
    for (int i = 0; i < 21; ++i) {
        map->UndoArmed = true;
        map->RecordUndo(i % 10, 0);
        // Each record uses up the arming, so one user action makes at most one entry; the caller
        // must arm again.
        EXPECT_FALSE(map->UndoArmed);
    }
    ASSERT_EQ(map->UndoStack.size(), 20u);
    EXPECT_EQ(map->UndoStack.front().Indices, std::vector<int32_t>{1}) << "the oldest went";
    EXPECT_EQ(map->UndoStack.back().Indices, std::vector<int32_t>{0});
    EXPECT_EQ(map->UndoStack.back().Objects[0].ID, map->Objects()[0].ID);
    EXPECT_NE(map->UndoStack.back().Objects[0].Payload, map->Objects()[0].Payload) << "a deep copy";
    EXPECT_EQ(actions, 21);
    EXPECT_TRUE(lastActive);

    map->UndoArmed = true;
    // The list has eleven objects, 0 to 10, so 11 is the first index past its end.
    map->RecordUndo(11, 0); // past the list: refused, still armed
    EXPECT_EQ(map->UndoStack.size(), 20u);
    map->UndoArmed = true;
    postSquare(*map, 0, 12000); // an armed append records kind 2 after appending
    EXPECT_EQ(map->UndoStack.back().Kind, 2);
    EXPECT_EQ(map->UndoStack.back().Indices, std::vector<int32_t>{11});

    map->Options().UndoLevels = 0;
    map->UndoArmed = true;
    // With no levels allowed, recording empties the stack and reports undo as inactive instead of
    // adding an entry.
    map->RecordUndo(0, 0);
    EXPECT_TRUE(map->UndoStack.empty());
    EXPECT_FALSE(lastActive);

    map->Options().UndoLevels = 20;
    map->UndoArmed = true;
    map->RecordUndo(0, 0);
    map->ClearMap();
    EXPECT_TRUE(map->UndoStack.empty());
}

TEST(EditBuffer, GroupUngroupAndFreeEverything) {
    auto map = editMap();
    postSquare(*map, 0, 0);
    map->NewObject();
    map->CurrentObject.Kind = cLine;
    map->SetNode(0, 500, 500);
    map->SetNode(1, 700, 500);
    map->CurrentAdres.Town = QStringLiteral("Город");
    map->CurrentAdres.Street = QStringLiteral("Мира");
    map->CurrentAdres.House = QStringLiteral("1");
    map->PostObject();
    // This reference points into the object list, so it is used only before the grouping rebuilds
    // that list.
    TZEVMapObjectMem& first = map->Objects()[0];
    first.HasExtra = 1;
    first.SetExtra(TExtraBlock{7});

    // The input is unsorted, repeats 1 and names an object that does not exist. The group takes
    // each valid object once, in list order, and the undo entry lists {0, 1}.
    map->GroupObjects({1, 0, 1, 50});
    ASSERT_EQ(map->ObjectCount(), 1);
    const TZEVMapObjectMem& group = map->Objects()[0];
    ASSERT_EQ(group.Kind, cGroup);
    ASSERT_EQ(group.Payload->Members().size(), 2u);
    EXPECT_EQ(group.Payload->Members()[0].Extra()->at(0), 7) << "the extra block went to the member";
    EXPECT_EQ(group.Payload->Members()[1].HasAddress, 1);
    EXPECT_EQ(group.Count, 2);
    // Corner 2 of the bounds is the maximum one; 700 comes from the line, so the group's box spans
    // both members.
    EXPECT_FLOAT_EQ(group.Bounds[2].X, 700);
    EXPECT_TRUE(listed(*map, 600, 500, 0));
    ASSERT_EQ(map->UndoStack.size(), 1u);
    EXPECT_EQ(map->UndoStack[0].Kind, 4);
    EXPECT_EQ(map->UndoStack[0].Indices, (std::vector<int32_t>{0, 1}));

    map->LoadObject(0);
    map->UngroupObject();
    ASSERT_EQ(map->ObjectCount(), 2);
    EXPECT_EQ(map->Objects()[0].Kind, cPolygon);
    // The extra block and the address travelled with the members, so ungrouping gives them back to
    // the objects they came from.
    EXPECT_EQ(map->Objects()[0].Extra()->at(0), 7);
    EXPECT_EQ(map->Objects()[1].HasAddress, 1);
    EXPECT_TRUE(listed(*map, 600, 500, 1)) << "the grid was rebuilt";
    ASSERT_EQ(map->UndoStack.size(), 2u);
    EXPECT_EQ(map->UndoStack[1].Kind, 5);
    EXPECT_EQ(map->UndoStack[1].Indices, (std::vector<int32_t>{0, 1, 2}));

    // A locked object leaves too few to group.
    map->Objects()[1].Locked = 1;
    map->GroupObjects({0, 1});
    EXPECT_EQ(map->ObjectCount(), 2);

    while (map->ObjectCount() > 0) map->DeleteObjectAt(map->ObjectCount() - 1, true);
    map->ClearMap();
}

TEST(EditBuffer, GroupOfManyMembersSuspendsTheGrid) {
    auto map = editMap();
    // Twelve columns and ten rows at a step of 200, so the squares of side 100 do not touch.
    for (int i = 0; i < 120; ++i) postSquare(*map, float(i % 12) * 200, float(i / 12) * 200);
    std::vector<int32_t> all(120);
    for (int i = 0; i < 120; ++i) all[size_t(i)] = i;
    map->GroupObjects(all);
    ASSERT_EQ(map->ObjectCount(), 1);
    EXPECT_TRUE(map->Index().Enabled());
    // One entry, index 0: the cells no longer list the 120 former objects, only the group.
    EXPECT_EQ(gridAt(*map, 50, 50), std::vector<int32_t>{0});

    auto off = editMap();
    for (int i = 0; i < 120; ++i) postSquare(*off, float(i) * 10, 0);
    off->SetUseIndex(false);
    off->GroupObjects(all);
    EXPECT_FALSE(off->Index().Enabled()) << "an index that was off stays off";
}

TEST(EditBuffer, MoveAndRotate) {
    auto map = editMap();
    postSquare(*map, 100, 100);
    int posts = 0;
    map->OnAfterPostObject = [&](QObject*) { ++posts; };
    TZEVMapObjectMem& square = map->Objects()[0];
    map->MoveObject(square, 1000, -50);
    // A move has to carry the nodes, the bounds, the centre and the map extents together; each is
    // checked, as a stale one would leave the object drawn and found in different places.
    EXPECT_EQ(pointsOf(square)[0], (TMapPoint{1100, 50}));
    EXPECT_EQ(square.Bounds[2], (TMapPoint{1200, 150}));
    EXPECT_EQ(square.LocalCentre, (TMapPoint{1150, 100}));
    EXPECT_FLOAT_EQ(map->MapExtents.MaxX, 1200);

    map->RotateObject(square, 90, 1150, 100);
    const TMapPoint p = pointsOf(square)[0];
    EXPECT_NEAR(p.X, 1100, 1e-3); // (1100, 50) a quarter turn counter-clockwise about the centre
    EXPECT_NEAR(p.Y, 150, 1e-3);
    // The move and the rotation each raise the event once.
    EXPECT_EQ(posts, 2);

    map->NewObject();
    map->CurrentObject.Kind = cText;
    map->SetText({0, 0, 0, 0, 12, QStringLiteral("abc")});
    map->PostObject();
    TZEVMapObjectMem& text = map->Objects()[1];
    posts = 0;
    // Text angles are stored in tenths of a degree, so 0.05 is half a unit and changes nothing,
    // while 90 degrees become 900.
    map->RotateObject(text, 0.05f, 0, 0);
    EXPECT_EQ(posts, 0) << "a tiny angle leaves a text alone";
    map->RotateObject(text, 90, 0, 0);
    TZEVMapText t;
    map->GetTextOf(text, t);
    EXPECT_EQ(t.Angle, 900);
    EXPECT_EQ(posts, 1);
}

TEST(EditBuffer, ObjectScreenRect) {
    auto map = editMap();
    map->Options().SizeRect = 4;
    postSquare(*map, 100, 100);
    plat::TRect r;
    map->ObjectScreenRect(map->Objects()[0], r);
    // The margin of 12 is three times the SizeRect of 4, added on every side.
    EXPECT_EQ(r.Left, 100 - 12);
    EXPECT_EQ(r.Top, 100 - 12);
    EXPECT_EQ(r.Right, 200 + 12);
    EXPECT_EQ(r.Bottom, 200 + 12);
    // The left edge would be 100 - 150 - 12 = -62 and is cut to 0; the right one is 200 - 150 + 12
    // = 62 and stays.
    map->SetXWind(150); // half of it left of the control: clamped
    map->ObjectScreenRect(map->Objects()[0], r);
    EXPECT_EQ(r.Left, 0);
    EXPECT_EQ(r.Right, 50 + 12);
}

} // namespace
