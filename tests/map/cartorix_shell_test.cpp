/*
 * Drives a map widget from makeMap through its public members and compares the result with exact
 * expected values. Most tests follow one path: set an option, scale, link or handler, then read
 * back what the map stored or reported. The linking tests join several maps with SetMainCartorix,
 * after which a view reads its main map's objects and index until either side lets go. Teardown
 * order matters there and for icon sets, because each side holds a reference to the other and must
 * drop it first.
 */
#include "map_test_util.h"

#include "map/map_events.h"
#include "map/draw_object.h"
#include "map/map_cursors.h"
#include "townbuilder/map_stream.h"

#include <QMenu>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

TEST(CartorixShell, ConstructorState) {
    auto map = makeMap();
    EXPECT_EQ(map->Scale(), 100.0);
    EXPECT_EQ(map->XWind(), 0);
    EXPECT_EQ(map->YWind(), 0);
    EXPECT_EQ(map->Mashtab(), 0);
    EXPECT_EQ(map->Instrument(), iPick);
    // Colours are plain integers with green in the second byte: 32768 is 0x008000, which the
    // DisableDrawing test reads back from the picture as QColor(0, 128, 0). The guide colour
    // 12632256 is 0xC0C0C0, an even grey.
    EXPECT_EQ(map->BackgroundColor(), 32768);
    EXPECT_EQ(map->GuideColor(), 12632256);
    EXPECT_EQ(map->GuideStepX(), 50);
    EXPECT_EQ(map->GetTimerInterval(), 750);
    EXPECT_EQ(map->IndexSize(), 1000);
    EXPECT_FALSE(map->UseIndex());
    EXPECT_FALSE(map->Index().Enabled());
    EXPECT_EQ(map->ScaleFind, 800);
    EXPECT_EQ(map->CurrentIndex, -1);
    EXPECT_FALSE(map->CurrentObjectLoaded);
    EXPECT_FALSE(map->SelectedObject);
    EXPECT_FALSE(map->Filter());
    EXPECT_TRUE(map->DrawingEnabled());
    EXPECT_EQ(map->GetMainCartorix(), nullptr);
    EXPECT_EQ(map->ZevMapIcon(), nullptr);
    EXPECT_GT(map->Header().Date, 40000.0);
    EXPECT_EQ(map->ObjectClassCatalogue.size(), 39u);
    EXPECT_EQ(map->LastStyle.Pen.Color, 0xFFFFFF);
    EXPECT_EQ(map->LastStyle.Brush.Style, 1);
    EXPECT_EQ(map->LastStyle.Text.Size, 10.0f);
    // The cursor numbers form a closed range, 1000 to 1020 with both ends included, so 1021 must
    // be unknown. Adding a cursor means moving both checks.
    for (int n = 1000; n <= 1020; ++n) EXPECT_TRUE(IsCursorRegistered(n)) << n;
    EXPECT_FALSE(IsCursorRegistered(1021));
    EXPECT_FALSE(map->ScrollMarker().isNull());
    EXPECT_TRUE(map->ScrollMarker().hasAlphaChannel());
    EXPECT_EQ(map->ErrorBitmap().size(), QSize(32, 32));
    EXPECT_EQ(map->ErrorBitmap().pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(map->ErrorBitmap().pixelColor(1, 1), QColor(Qt::black));
    EXPECT_EQ(map->ErrorBitmap().pixelColor(28, 28), QColor(Qt::red));
    // Menu actions are looked up by position, so inserting an action ahead of these breaks the
    // test even if nothing else changes.
    EXPECT_EQ(map->PopupMenu(3)->actions().at(0)->objectName(), QStringLiteral("ReinitCentre"));
    EXPECT_EQ(map->PopupMenu(4)->actions().at(2)->text(), QStringLiteral("Сопоставить узловую точку"));

    const tZevMapOptions& o = map->Options();
    EXPECT_EQ(o.FontSystem.get(), QStringLiteral("Arial Cyr"));
    EXPECT_EQ(o.FontSystem1.get(), QStringLiteral("Times New Roman Cyr"));
    EXPECT_TRUE(o.mpEdit);
    EXPECT_TRUE(o.mpGuideLines);
    EXPECT_EQ(o.MinScale3D, 299.0f);
    EXPECT_EQ(o.MeasureColor, 1361940);
    EXPECT_EQ(o.DelayScroll, 50);
    EXPECT_EQ(o.ZoneScroll, 30);
    EXPECT_EQ(o.ZoneFindLine, 3);
    // 0.0001 has no exact binary form, hence the tolerant comparison; 299 above is exact in a
    // float and can be compared directly.
    EXPECT_FLOAT_EQ(o.mpLineWidthMin, 0.0001f);
    EXPECT_TRUE(o.NotifyOwner);
    const tZevMapPrinterSettings& p = map->PrinterSettings();
    EXPECT_EQ(p.LeftMargin, 20);
    EXPECT_EQ(p.BottomMargin, 20);
    EXPECT_EQ(p.TitleFont.Size, 13);
    EXPECT_EQ(p.MashtabFont.Size, 11);
    EXPECT_DOUBLE_EQ(p.PixelSize, 0.2);
}

TEST(CartorixShell, OptionWriters) {
    tZevMapOptions o;
    int calls = 0;
    o.OnChange = [&] { ++calls; };
    o.mpEdit = true; // unchanged, still notifies
    EXPECT_EQ(calls, 1);
    // These two writers keep the new value without calling OnChange, so the count stays at 1 from
    // the mpEdit write.
    o.mpLocked = true; // stores
    o.StepScroll = 7;
    EXPECT_EQ(calls, 1);
    // NotifyOwner false silences the callback only: View3D is still stored, as the check after it
    // shows.
    o.NotifyOwner = false;
    o.View3D = true;
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(o.View3D);
    o.NotifyOwner = true;

    struct IntRow {
        int32_t in, out;
    };
    // 6 is the lower limit: 3 and -4 are raised to it, while 12 passes unchanged.
    for (IntRow r : {IntRow{3, 6}, {6, 6}, {12, 12}, {-4, 6}}) {
        o.mpNumberDomSizeFont = r.in;
        EXPECT_EQ(o.mpNumberDomSizeFont, r.out) << r.in;
    }
    // The angle is reduced by whole turns and keeps its sign: 725 - 2 * 360 = 5, but -370 gives
    // -10, not 350. Stored angles therefore lie between -359 and 359.
    for (IntRow r : {IntRow{725, 5}, {-370, -10}, {-10, -10}, {359, 359}, {360, 0}, {0, 0}}) {
        o.View3DAngle = r.in;
        EXPECT_EQ(o.View3DAngle, r.out) << r.in;
    }
    struct DoubleRow {
        double in, out;
    };
    // Values outside 0 <= x < 100 are replaced by 50 rather than moved to the nearest limit: both
    // -1 and 100 give 50, while 0 and 99.9 are kept.
    for (DoubleRow r : {DoubleRow{-1, 50}, {100, 50}, {99.9, 99.9}, {0, 0}, {20, 20}}) {
        o.StepLinza = r.in;
        EXPECT_DOUBLE_EQ(o.StepLinza, r.out) << r.in;
    }
    // A negative zone ends up as 3, the starting value, whereas 0 is a valid setting and is
    // stored.
    o.ZoneFindLine = -1;
    EXPECT_EQ(o.ZoneFindLine, 3);
    o.ZoneFindLine = 0;
    EXPECT_EQ(o.ZoneFindLine, 0);
    // NotifyOwner is true again by now, so an unchanged count shows that these two writers are
    // silent by themselves.
    const int before = calls;
    o.StepLinza = 10;
    o.ZoneFindLine = 5;
    EXPECT_EQ(calls, before);
}

// The drawing object must hold the new values as soon as the options are written; no redraw or
// other call comes between. AlphaBlending arrives there under the name Opacity.
TEST(CartorixShell, OptionsReachTheDrawingBackEnd) {
    auto map = makeMap();
    map->Options().UseGDIPlus = true;
    map->Options().AlphaBlending = 100;
    map->Options().AntiAliasing = zevSmoothingModeAntiAlias;
    EXPECT_TRUE(map->DrawObject().UseGDIPlus);
    EXPECT_EQ(map->DrawObject().Opacity, 100);
    EXPECT_EQ(map->DrawObject().SmoothingMode, 4);
}

TEST(CartorixShell, ClearMapKeepsTheCentreOfScale99) {
    auto map = makeMap(400, 300);
    map->LoadMapStream(townbuilder::mapStreamBytes(townbuilder::allKindsMap(14)));
    map->FoundList = {3};
    map->CurrentObject = map->Objects()[0];
    map->ClearMap();
    EXPECT_EQ(map->Scale(), 100.0);
    // The offset is what remains of going from scale 99 to 100 about the centre. At 99 a width of
    // 400 shows 400 * 100 / 99 = 404.0404 units, at 100 it shows 400, and half the difference is
    // 2.0202. For the height, (303.0303 - 300) / 2 = 1.5152.
    EXPECT_NEAR(map->XWind(), 2.0202f, 1e-4);
    EXPECT_NEAR(map->YWind(), 1.5152f, 1e-4);
    EXPECT_EQ(map->ObjectCount(), 0);
    EXPECT_TRUE(map->Objects().empty());
    EXPECT_EQ(map->Header().NextId, 0);
    EXPECT_EQ(map->Header().NameMap, QByteArray());
    EXPECT_EQ(map->CurrentObject.Payload, nullptr);
    EXPECT_EQ(map->StreetDictionary().Count(), 0);
    // ClearMap leaves FoundList alone, so afterwards its 3 refers to no object: the list it
    // indexed is empty.
    EXPECT_EQ(map->FoundList, (std::vector<int32_t>{3}));
}

TEST(CartorixShell, SetScaleRefusesZeroNegativeAndNaN) {
    auto map = makeMap(400, 300);
    map->SetScale(200);
    EXPECT_EQ(map->Scale(), 200.0);
    // Scaling keeps the centre in place: at 200 the width shows 400 * 100 / 200 = 200 units, and
    // the left edge moves to (400 - 200) / 2 = 100.
    EXPECT_FLOAT_EQ(map->ViewWidth(), 200);
    EXPECT_FLOAT_EQ(map->XWind(), 100);
    // HUGE_VAL is infinity. A refused value leaves the previous 200 in force instead of falling
    // back to a default.
    for (double bad : {0.0, -3.0, std::nan(""), HUGE_VAL}) {
        map->SetScale(bad);
        EXPECT_EQ(map->Scale(), 200.0) << bad;
    }
    // The handler receives the requested scale by reference, and what it leaves there is applied:
    // 400 is asked for, 50 is set.
    map->OnBeforeChangeScale = [](double& s) { s = 50; };
    map->SetScale(400);
    EXPECT_EQ(map->Scale(), 50.0);
}

TEST(CartorixShell, LinkedViews) {
    auto a = makeMap(400, 300);
    a->LoadMapStream(townbuilder::mapStreamBytes(townbuilder::allKindsMap(14)));
    auto b = makeMap(200, 200);
    b->SetMainCartorix(a.get());
    EXPECT_EQ(b->GetMainCartorix(), a.get());
    // Addresses are compared, not contents: a linked view hands out the main map's own list and
    // index, so an edit through one is seen through the other.
    EXPECT_EQ(&b->Objects(), &a->Objects());
    EXPECT_EQ(&b->Index(), &a->Index());
    EXPECT_EQ(b->ObjectCount(), a->ObjectCount());
    EXPECT_EQ(b->Scale(), a->Scale());
    EXPECT_EQ(b->XWind(), a->XWind());
    // Nothing was ever loaded into b, so the name can come only from the main map's dictionary.
    EXPECT_EQ(b->StreetNameOf(1), QStringLiteral("Мира"));
    EXPECT_EQ(a->LinkedViewList(), (std::vector<TCartorix*>{b.get()}));
    b->SetMainCartorix(a.get()); // again: listed once
    EXPECT_EQ(a->LinkedViewList().size(), 1u);
    b->SetMainCartorix(b.get()); // itself: ignored
    EXPECT_EQ(b->GetMainCartorix(), a.get());

    // A name added through the main map reaches the view's counters.
    a->StreetCode(QStringLiteral("Новая"));
    EXPECT_EQ(b->Header().NextStreetCode, a->Header().NextStreetCode);

    // Unlinking returns b to its own empty list and to the starting scale and offset, while the
    // main map keeps its 11 objects.
    b->SetMainCartorix(nullptr);
    EXPECT_TRUE(b->Objects().empty());
    EXPECT_EQ(b->ObjectCount(), 0);
    EXPECT_EQ(b->Scale(), 100.0);
    EXPECT_EQ(b->XWind(), 0);
    EXPECT_TRUE(a->LinkedViewList().empty());
    EXPECT_EQ(a->ObjectCount(), 11);

    // Locals are destroyed in reverse order, so b would normally go before a. Resetting a by hand
    // covers the other order, where a view still points at a dying main map.
    b->SetMainCartorix(a.get());
    a.reset(); // the main map goes first: the view is unlinked
    EXPECT_EQ(b->GetMainCartorix(), nullptr);
    EXPECT_TRUE(b->Objects().empty());
}

TEST(CartorixShell, UnlinkingGivesBackTheOwnLiveHeader) {
    auto a = makeMap();
    auto b = makeMap();
    b->LoadMapStream(townbuilder::mapStreamBytes(townbuilder::allKindsMap(12)));
    b->SetMainCartorix(a.get());
    b->SetMainCartorix(nullptr);
    // The count and the list are read separately, so both must come back from b's own data; a is
    // empty and would give 0. Linking must therefore set b's loaded objects aside, not discard
    // them.
    EXPECT_EQ(b->ObjectCount(), int(b->Objects().size()));
    EXPECT_EQ(b->ObjectCount(), 11);
}

TEST(CartorixShell, MutualNotificationEnds) {
    auto a = makeMap();
    auto b = makeMap();
    a->LoadMapStream(townbuilder::mapStreamBytes(townbuilder::allKindsMap(14)));
    b->SetMainCartorix(a.get());
    // This closes a cycle: each map is now both the main map and a linked view of the other.
    a->SetMainCartorix(b.get());
    int drawnA = 0, drawnB = 0;
    a->OnBeforeRisovan = [&](QPainter&) { ++drawnA; };
    b->OnBeforeRisovan = [&](QPainter&) { ++drawnB; };
    // Each map tells the other, which tells it back once: the round ends there,
    // with each redrawn a few times, not without end.
    for (TCartorix* from : {a.get(), b.get()}) {
        drawnA = drawnB = 0;
        from->NotifyLinkedViews(true, true);
        EXPECT_GE(drawnA, 1);
        EXPECT_GE(drawnB, 1);
        EXPECT_LE(drawnA, 4);
        EXPECT_LE(drawnB, 4);
        const int a0 = drawnA, b0 = drawnB;
        // Any redraw left in the event queue would run here and raise the counts, so equal counts
        // prove that the round ended inside NotifyLinkedViews.
        QCoreApplication::processEvents();
        EXPECT_EQ(drawnA, a0);
        EXPECT_EQ(drawnB, b0);
    }
    EXPECT_EQ(b->MapExtents.MaxX, a->MapExtents.MaxX);
    a->SetMainCartorix(nullptr);
    b->SetMainCartorix(nullptr);
    EXPECT_TRUE(a->LinkedViewList().empty());
    EXPECT_TRUE(b->LinkedViewList().empty());
}

TEST(CartorixShell, DisableDrawingReachesLinkedViewsOnly) {
    auto main = makeMap();
    auto a = makeMap();
    auto view = makeMap();
    // The chain is main, then a, then view. Disabling a must travel down to view but not up to
    // main.
    a->SetMainCartorix(main.get());
    view->SetMainCartorix(a.get());
    a->DisableDrawing();
    EXPECT_FALSE(a->DrawingEnabled());
    EXPECT_FALSE(view->DrawingEnabled());
    EXPECT_TRUE(main->DrawingEnabled());
    a->Dirty = true;
    a->Redraw();
    EXPECT_TRUE(a->Dirty); // nothing drawn while disabled
    a->EnableDrawing();
    EXPECT_TRUE(view->DrawingEnabled());
    // Dirty is still set from the refused redraw, so this call has work to do without marking the
    // map again.
    a->Redraw();
    EXPECT_FALSE(a->Dirty);
    EXPECT_EQ(a->Picture().size(), a->size());
    EXPECT_EQ(a->Picture().pixelColor(5, 5), QColor(0, 128, 0));
}

TEST(CartorixShell, CursorChange) {
    auto map = makeMap();
    map->ChangeCursor(1020);
    EXPECT_EQ(map->CurrentCursor(), 1020);
    // The handler may replace the cursor, but its choice counts only if it also sets active. Here
    // 1020 becomes 0, which is shown as the plain arrow.
    map->OnCursorChange = [](int& cursor, bool& active) {
        if (cursor == 1020) {
            cursor = 0;
            active = true;
        }
    };
    map->ChangeCursor(1020);
    EXPECT_EQ(map->CurrentCursor(), 0);
    EXPECT_EQ(map->cursor().shape(), Qt::ArrowCursor);
    map->OnCursorChange = [](int& cursor, bool&) { cursor = 5; };
    map->ChangeCursor(1008); // Active stays False: the map's choice
    EXPECT_EQ(map->CurrentCursor(), 1008);
    EXPECT_EQ(map->cursor().shape(), Qt::BitmapCursor);
}

TEST(CartorixShell, IconSetIsNeverOwnedAndEachSideLetsGoOfTheOther) {
    auto map = makeMap();
    // The set lives on the stack, so a map that tried to free it would bring the test down. The
    // map is reset further on, before the set goes out of scope.
    TZevIcon outside;
    outside.AddLibrary("tar-vin");
    map->SetZevMapIcon(&outside);
    EXPECT_EQ(map->ZevMapIcon(), &outside);
    EXPECT_EQ(outside.Views().size(), 1);
    map->SetZevMapIcon(&outside); // attached once
    EXPECT_EQ(outside.Views().size(), 1);
    map->SetZevMapIcon(nullptr);
    EXPECT_EQ(map->ZevMapIcon(), nullptr);
    EXPECT_TRUE(outside.Views().isEmpty());
    map->SetZevMapIcon(&outside);
    map.reset(); // detaches, and neither clears nor frees the outside set
    EXPECT_TRUE(outside.Views().isEmpty());
    EXPECT_EQ(outside.LibraryCount(), 1);

    // A set destroyed first leaves each of its maps on the built-in set.
    auto first = makeMap(), second = makeMap();
    // Held by pointer so that it can be destroyed while both maps still use it; their pointers
    // must then read null, not dangle.
    auto shared = std::make_unique<TZevIcon>();
    first->SetZevMapIcon(shared.get());
    second->SetZevMapIcon(shared.get());
    EXPECT_EQ(shared->Views().size(), 2);
    shared.reset();
    EXPECT_EQ(first->ZevMapIcon(), nullptr);
    EXPECT_EQ(second->ZevMapIcon(), nullptr);
}

TEST(CartorixShell, InputEventsUseTheOriginalSignatures) {
    auto map = makeMap();
    map->show();
    QStringList got;
    map->OnMouseDown = [&](QObject* s, TMouseButton b, TShiftState shift, int x, int y) {
        EXPECT_EQ(s, map.get());
        got << QStringLiteral("down %1 %2 %3 %4").arg(int(b)).arg(shift & ssShift ? 1 : 0).arg(x).arg(y);
    };
    map->OnMouseUp = [&](QObject*, TMouseButton b, TShiftState, int x, int y) {
        got << QStringLiteral("up %1 %2 %3").arg(int(b)).arg(x).arg(y);
    };
    map->OnKeyDown = [&](QObject*, uint16_t& key, TShiftState) { got << QStringLiteral("key %1").arg(key); };
    map->OnMouseLeave = [&](QObject*) { got << "leave"; };
    // The event carries a local and a global position, and the handlers must report the local one,
    // 10 and 20. The right button is reported as 1 although Qt's own value is 2, so the button is
    // translated on the way.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 20), map->mapToGlobal(QPointF(10, 20)), Qt::RightButton,
                      Qt::RightButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(map.get(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(11, 21), map->mapToGlobal(QPointF(11, 21)),
                        Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(map.get(), &release);
    // Qt's code for the left arrow does not fit in the handler's 16-bit key, so it arrives
    // translated, as 37.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QCoreApplication::sendEvent(map.get(), &key);
    map->Dragging = true;
    map->CMMouseLeave();
    EXPECT_FALSE(map->Dragging);
    // One list collects every handler's report, so the order of the calls is checked along with
    // their arguments.
    EXPECT_EQ(got, (QStringList{"down 1 1 10 20", "up 1 11 21", "key 37", "leave"}));
}

TEST(CartorixShell, PropertyWriters) {
    auto map = makeMap();
    // Blanks are trimmed at both ends before the name is stored.
    map->SetFileName(QStringLiteral("  town.map "));
    EXPECT_EQ(map->FileName(), QStringLiteral("town.map"));
    map->SetNameMap(QStringLiteral("Карта"));
    EXPECT_EQ(map->GetNameMap(), QStringLiteral("Карта"));
    map->SetMashtab(500);
    EXPECT_EQ(map->PrinterSettings().CustomMashtab(), 500);
    // A negative value is ignored, and the 500 written through the map's own setter stays.
    map->PrinterSettings().SetCustomMashtab(-1);
    EXPECT_EQ(map->PrinterSettings().CustomMashtab(), 500);
    map->SetTimerInterval(10);
    EXPECT_EQ(map->GetTimerInterval(), 10);
}

} // namespace

TEST(MapKeys, PlusAndMinusKeysGiveTheirCodesWithOrWithoutShift) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        uint16_t code;
    };
    // "=" is the unshifted "+" key: both zoom in, as "-" zooms out.
    for (const Case c : {Case{Qt::Key_Equal, Qt::NoModifier, 0xBB}, Case{Qt::Key_Plus, Qt::ShiftModifier, 0xBB},
                         Case{Qt::Key_Minus, Qt::NoModifier, 0xBD}, Case{Qt::Key_A, Qt::NoModifier, 'A'},
                         Case{Qt::Key_Down, Qt::NoModifier, 0x28}}) {
        // The event is built without any text, so the code must come from the key itself and not
        // from the typed character. A letter gives its capital's character code.
        const QKeyEvent e(QEvent::KeyPress, c.key, c.modifiers);
        EXPECT_EQ(VirtualKeyOf(e), c.code) << c.key;
    }
}
