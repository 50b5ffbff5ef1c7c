/*
 * Checks how transport data becomes rich-text listings, at two levels. The first tests load a
 * small database from a temporary folder into a TTransport, mark routes as found or expanded, and
 * read the tables BuildTransportDocument makes for a given mode. The later ones open a town in the
 * main window and drive the page's combos, buttons and links, then look at the stops chosen, the
 * mode and header kept in the town's Base, the rendered document and the map. Both levels use the
 * same routes and stops, so IDs and row counts can be worked out from screenTransport.
 */
#include "features/cards/card_list.h"
#include "features/cards/rv_styles.h"
#include "features/cards/tool_icons.h"
#include "features/mapclicks/balloon.h"
#include "features/transport/transport_page.h"
#include "features/transport/transport_screens.h"
#include "map/cartorix.h"
#include "platform/richview_view.h"
#include "tests/mainwindow/town_fixture.h"
#include "tests/support/map_markers_recorder.h"
#include "townbuilder/map_stream.h"
#include "towndata/town_setup.h"
#include "towndata/transport.h"
#include "towndata/world.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using plat::RVData;
using plat::RVTable;

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

// Platforms 1 and 2 share the name "Площадь"; "Рынок" lies on no map object.
// The squared test map holds the objects of IDs 1 and 2 at positions 0 and 1.
townbuilder::TranspDb screenTransport() {
    townbuilder::TranspDb db;
    db.Types = {{1, u("Автобус")}, {2, u("Трамвай")}};
    // Route 10 has ID 1 and route 9 has ID 2, so an ID is never the number shown. Т2 is the one
    // tram, which keeps it out of a search for buses.
    db.Routes = {{1, "10", 0, 0, 1}, {2, "9", 0, 0, 1}, {3, u("Т2"), 0, 0, 2}};
    db.Stations = {{1, u("Площадь"), 1},
                   {2, u("Площадь"), 2},
                   {3, u("Вокзал"), 2},
                   {4, u("Рынок"), 999},
                   {5, u("Парк"), 1}};
    // The expected listings show how a row reads: route, platform, then a flag and position for
    // the forward way and the same pair for the way back. {1, 4, 1, 3, 1, 1} puts platform 4 third
    // on route 10's way out and first on its way back; {1, 2, 0, 0, 1, 2} puts platform 2 on the
    // way back alone.
    db.Stops = {{1, 1, 1, 1, 0, 0}, {1, 3, 1, 2, 0, 0}, {1, 4, 1, 3, 1, 1}, {1, 2, 0, 0, 1, 2},
                {2, 2, 1, 1, 0, 0}, {2, 5, 1, 2, 0, 0}, {3, 3, 1, 1, 0, 0}, {3, 5, 1, 2, 0, 0}};
    return db;
}

// "style|text|tag" of each item of a container, pictures as "picture #index".
QStringList items(const RVData& data) {
    QStringList out;
    // A nested table gives just its tag, so a test that cares about its cells has to call this
    // again on each of them.
    for (const plat::RVItem& i : data.Items()) {
        if (i.Type == plat::RVItemType::Table)
            out << QString("table %1").arg(i.Table->Tag);
        else if (i.Type == plat::RVItemType::Bullet)
            out << QString("picture #%1").arg(i.ImageIndex);
        else
            out << QString("%1|%2|%3").arg(i.StyleNo).arg(i.Text).arg(i.Tag);
    }
    return out;
}

// Types text as key presses and releases (QTest maps only ASCII characters to keys).
void typeText(QWidget* target, const QString& text) {
    for (const QChar ch : text) {
        // The character travels in the event's text, since the key code says nothing. Events go
        // straight to the target, whatever widget has the focus, and are handled before sendEvent
        // returns.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(target, &press);
        QCoreApplication::sendEvent(target, &release);
    }
}

RVTable* lastTable(RVData& data) {
    // Searches from the end because a heading may come before the table. The table belongs to the
    // document, so callers fetch it again after each new rendering.
    for (int i = data.ItemCount() - 1; i >= 0; --i)
        if (data.Item(i).Type == plat::RVItemType::Table) return data.Item(i).Table.get();
    return nullptr;
}

// Runs the document builder without a window: data comes from a real database file, and the result
// stays in root for inspection.
class TransportDocument : public ::testing::Test {
protected:
    void SetUp() override {
        // The file has to be there before the connection opens it. Stops of single routes are not
        // loaded here; a test that reads them calls LoadRouteStops itself.
        townbuilder::writeTranspDb(dir.filePath("transp.db"), screenTransport());
        connection.Open(dir.filePath("transp.db"));
        transport.LoadTransportTypes();
        transport.LoadRoutes();
        transport.LoadStations();
        // Three different values, so that a cell's colour tells which option it came from: CC and
        // CC2 alternate over the rows, CM colours the nested stop table.
        options.CC = 0x111111;
        options.CC2 = 0x222222;
        options.CM = 0x333333;
    }
    RVTable& build(int mode, const QString& header = {}) {
        // Without Clear the new document would be added after the last one. It also ends the use
        // of tables returned by earlier calls, so a test must finish with one before it builds the
        // next.
        root.Clear();
        BuildTransportDocument(root, &transport, options, header, mode);
        RVTable* t = lastTable(root);
        EXPECT_NE(t, nullptr);
        return *t;
    }

    // The order of these fields matters: the query points to the connection and the transport to
    // the query, and members are destroyed in reverse, so the folder goes after everything that
    // uses its file.
    QTemporaryDir dir;
    plat::db::Connection connection;
    plat::db::Query query{&connection};
    TTransport transport{nullptr, &query};
    TOptions options;
    RVData root;
};

} // namespace

// "Площадь" is platforms 1 and 2. Route 10 calls at both and route 9 at the second, so the listing
// has two rows, with route 10 given once; Т2 calls at neither and is left out.
TEST_F(TransportDocument, StopListingWithAnExpandedRoute) {
    TStations& square = *transport.StationByName(u("Площадь"));
    transport.RoutesThroughStops(square);
    TMarshrut& ten = *transport.RouteById(1);
    ten.Expanded = true;
    transport.LoadRouteStops(ten);
    RVTable& list = build(8, u("Остановка: Площадь"));
    EXPECT_EQ(items(root).front(), u("20|Остановка: Площадь|0"));
    EXPECT_EQ(root.Item(0).ParaNo, rvs::pHeading);
    EXPECT_EQ(list.Tag, 700);
    EXPECT_EQ(list.HRuleWidth, 1);
    EXPECT_EQ(list.HRuleColor, plat::clGray);
    ASSERT_EQ(list.RowCount(), 2); // in the order the stop's routes were found
    ASSERT_EQ(items(list.Cells(0, 0)), (QStringList{u("1|10, Автобус|1"), "table 710"}));
    EXPECT_EQ(items(list.Cells(1, 0)), QStringList{u("1|9, Автобус|2")});
    EXPECT_EQ(list.Cells(0, 0).Color, options.CC);
    EXPECT_EQ(list.Cells(1, 0).Color, options.CC2);
    EXPECT_EQ(list.Cells(1, 0).BestHeight, 19);
    RVTable& stops = *list.Cells(0, 0).Item(1).Table;
    EXPECT_EQ(stops.Cells(0, 0).Color, options.CM);
    // Stop links carry platform IDs, which keeps the two platforms of one name apart: "Площадь"
    // has tag 1 on the way out and 2 on the way back. A separator follows each stop, the last one
    // included.
    EXPECT_EQ(
        items(stops.Cells(0, 0)),
        (QStringList{u("19|Показать маршрут|1"), u("17|От Площадь до Рынок|0"), "0||0", u("18|Площадь|1"),
                     "0| > |0", u("18|Вокзал|3"), "0| > |0", u("18|Рынок|4"), "0| > |0"}));
    // The way back gets no link of its own to show the route; the one in the forward row serves
    // both.
    EXPECT_EQ(items(stops.Cells(1, 0)), (QStringList{u("17|От Рынок до Площадь|0"), "0||0", u("18|Рынок|4"),
                                                     "0| > |0", u("18|Площадь|2"), "0| > |0"}));
}

TEST_F(TransportDocument, EachShowRouteLinkCarriesItsOwnRoute) {
    for (TMarshrut* r : transport.Routes) {
        // Setting Found by hand stands in for a search: mode 11 then lists these routes.
        r->Found = r->Expanded = true;
        transport.LoadRouteStops(*r);
    }
    TMarshrut& nine = *transport.RouteById(2);
    RVTable& list = build(11, u("Маршруты: "));
    ASSERT_EQ(list.RowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        // The row's first item carries the route ID, so the link inside is compared with its own
        // row. One ID repeated in all the links would pass in one row and fail in the others.
        const int32_t routeId = list.Cells(row, 0).FirstItemTag();
        const RVTable& stops = *list.Cells(row, 0).Item(1).Table;
        EXPECT_EQ(stops.Cells(0, 0).Item(0).Text, u("Показать маршрут"));
        EXPECT_EQ(stops.Cells(0, 0).Item(0).Tag, routeId);
    }
    // The third row is back at the first colour, so the two colours alternate.
    EXPECT_EQ(list.Cells(2, 0).Color, options.CC);
    // Route 9 runs one way only: its backward row has no "От" line, just the empty paragraph.
    ASSERT_TRUE(nine.Backward.empty());
    const RVTable& nineStops = *list.Cells(1, 0).Item(1).Table;
    EXPECT_EQ(items(nineStops.Cells(1, 0)), QStringList{"0||0"});
}

TEST_F(TransportDocument, PlatformListingAndEmptyTripSearch) {
    // The second platform of the stop, ID 2, is served by route 10 on its way back and by route 9,
    // hence two rows. Mode 9 tags its tables 720 and 730, where the listing of a whole stop uses
    // 700 and 710.
    TOst_pl& platform = *transport.StationByName(u("Площадь"))->Platforms[1];
    transport.RoutesThroughPlatform(platform);
    transport.RouteById(2)->Expanded = true;
    RVTable& list = build(9);
    EXPECT_EQ(list.Tag, 720);
    ASSERT_EQ(list.RowCount(), 2);
    EXPECT_EQ(list.Cells(1, 0).Item(1).Table->Tag, 730);

    // No trip search runs here, the header is plain text. With no route to list, though route 9 is
    // still marked Expanded, the table keeps one row that holds the message.
    RVTable& none = build(11, u("Поиск проезда между остановками Парк и Рынок"));
    EXPECT_EQ(none.Tag, 700);
    ASSERT_EQ(none.RowCount(), 1);
    EXPECT_EQ(items(none.Cells(0, 0)),
              QStringList{u("10|Прямой проезд между выбранными остановками не найден.|0")});
    EXPECT_EQ(none.Cells(0, 0).Item(0).ParaNo, rvs::pHeading);
}

TEST_F(TransportDocument, HintShowsTheButtonPictureBetweenItsTexts) {
    root.Clear();
    // The hint needs no town data, so a null transport is a valid argument in mode 10.
    BuildTransportDocument(root, nullptr, options, QString(), 10);
    ASSERT_EQ(root.ItemCount(), 1);
    EXPECT_EQ(root.Item(0).Name, "empty");
    const RVTable& hint = *root.Item(0).Table;
    EXPECT_EQ(items(hint.Cells(0, 0)),
              (QStringList{u("10|Для поиска остановок и маршрутов городского транспорта нажите на кнопку "
                             "\"транспорт\" (|0"),
                           "picture #9", u("10|) на панели инструментов.|0")}));
    // Compared by address: the document points to the shared icon list and does not hold pictures
    // of its own.
    EXPECT_EQ(hint.Cells(0, 0).Item(1).ImageList, &ToolIcons());
    // The transport and real-estate pictures are drawn, not blank.
    for (int index : {kTransportIcon, kRealEstateIcon}) {
        const QImage image = ToolIcon(index);
        ASSERT_FALSE(image.isNull());
        int opaque = 0;
        // Adds one for each pixel that is not fully transparent. An image of the right size with
        // nothing drawn on it would pass the null check but count 0.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque += qAlpha(image.pixel(x, y)) > 0;
        EXPECT_GT(opaque, 60) << index;
    }
    // Indexes run from 0 to kToolIconCount - 1; the first one past the end gives a null image.
    EXPECT_TRUE(ToolIcon(kToolIconCount).isNull());
}

TEST(TransportFilters, NamesByLowerCasedText) {
    const QStringList names = {u("ОСТ. ЛЕСНАЯ"), u("ОСТ. ЁЛКИ"), u("ПЛ. ОСТ. ВОКЗАЛ")};
    struct Case {
        const char* text;
        QStringList passed;
    };
    // The text may stand anywhere in the name and letter case is ignored on both sides, Ё
    // included. "ост" passes all three names, as it is also inside "ПЛ. ОСТ. ВОКЗАЛ"; an empty
    // text filters nothing out.
    const std::vector<Case> cases = {
        {"", names},
        {"ост", names},
        {"xyz", {}},
        {"оСт. лЕс", {u("ОСТ. ЛЕСНАЯ")}},
        {"ёлки", {u("ОСТ. ЁЛКИ")}},
        {"вокзал", {u("ПЛ. ОСТ. ВОКЗАЛ")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FilterNames(names, u(c.text)), c.passed);
    }
    EXPECT_EQ(NothingFoundItem("xyz"), u("\"xyz\" нигде не встречается.."));
}

// ---- The panel in the main window, on an opened town -----------------------------------

class TransportPanel : public TownFixture {
protected:
    void SetUp() override {
        TownFixture::SetUp();
        installSetUp();
    }
    void TearDown() override {
        TownFixture::TearDown();
    }

    // Builds a town on disk, opens it in a shown window and returns it. The version decides which
    // of the two transport pages gets a tab, and mapField lets a test bring its own map. The files
    // must be complete before scan and LoadTown read them.
    TTown& openTown(int version = 2, const QByteArray& mapField = testtown::squareMapField()) {
        townbuilder::InfoDb db = townbuilder::sampleInfoDb();
        db.Town.File = mapField;
        db.Town.Trnsp = true;
        db.Town.VerTrnsp = version;
        const QString f = addTown("Alpha", db);
        testtown::writeTownExtras(f);
        townbuilder::writeTranspDb(QDir(f).filePath("transp.db"), screenTransport());
        scan();
        makeForm();
        // Replaces the form's pause with one that returns at once, so no test waits for it.
        form->FlightSleep = [](int) {};
        EXPECT_TRUE(LoadTown("Alpha", true));
        form->setEnabled(true); // as the start window does once the town is set up
        form->show();
        form->activateWindow();
        // Focus and key tests need an active window; without it setFocus gives no widget the
        // keyboard focus.
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        TTown& t = townNamed("Alpha");
        EXPECT_NE(t.Transport, nullptr);
        // Comes last, so that whatever the opening does to the map is not counted in views.
        countBalloonHides(t);
        return t;
    }

    void type(QComboBox* combo, const QString& text) {
        // Gaining the focus removes the placeholder, so the typed text starts from an empty box.
        // On a box that already has the focus this changes nothing and the text is appended: "о"
        // and then "бщ" make "общ".
        combo->setFocus();
        typeText(combo->lineEdit(), text);
    }
    void key(QComboBox* combo, Qt::Key k) {
        // An open list takes the keys in place of the edit, so the target depends on whether it is
        // visible at this moment.
        QWidget* target =
            combo->view()->isVisible() ? static_cast<QWidget*>(combo->view()) : combo->lineEdit();
        QTest::keyClick(target, k);
    }
    TTransportPage& page() const { return *form->Transport; }
    QStringList comboItems(const QComboBox* combo) {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
        return out;
    }

    // The window hides the map balloon before it moves the map to objects: the
    // count of those moves since the town opened.
    int views = 0;
    // The town's balloon comes back each time it is hidden, so each hide counts.
    void countBalloonHides(TTown& t) {
        auto* balloon = new TzAPIBalloon(form.get());
        balloon->TimeOut = -1;
        // Showing the balloon again right after it closes is what makes a second move countable;
        // hiding one already hidden would go unnoticed.
        balloon->AfterClose = [this, balloon] {
            ++views;
            balloon->ShowAt(0, 0);
        };
        balloon->ShowAt(0, 0);
        t.Base->Balloon = balloon;
    }
    // The objects the window showed on the town's map: they blink; taken off for the next look.
    static std::vector<int32_t> blinked(TTown& t) {
        // The numbers are positions on the map, not the IDs in the transport data: IDs 1 and 2
        // come out as 0 and 1. The set is copied before it is cleared, so each call reports what
        // was shown since the one before.
        if (t.Map == nullptr) return {};
        const std::vector<int32_t> shown = t.Map->BlinkSet;
        t.Map->ClearBlinkObjects();
        return shown;
    }
};

TEST_F(TransportPanel, TypingListsStopsAndEnterChoosesAnExactName) {
    TTown& t = openTown();
    QTabWidget* pages = form->sPageControl1;
    EXPECT_TRUE(pages->isTabVisible(pages->indexOf(form->TabTransp)));
    EXPECT_FALSE(pages->isTabVisible(pages->indexOf(form->TabTransp1)));
    QComboBox* a = page().scbStationA;
    type(a, u("о"));
    // Sorted, without blank padding, and the typed text stays.
    EXPECT_TRUE(a->view()->isVisible());
    // "о" occurs in three of the four names, "Парк" has none. The two platforms called "Площадь"
    // make one entry.
    EXPECT_EQ(comboItems(a), (QStringList{u("Вокзал"), u("Площадь"), u("Рынок")}));
    EXPECT_EQ(a->currentText(), u("о"));
    EXPECT_EQ(t.Find->StationText, u("о"));
    type(a, u("бщ"));
    EXPECT_EQ(comboItems(a), QStringList{u("\"общ\" нигде не встречается..")});
    key(a, Qt::Key_Escape);
    EXPECT_EQ(a->currentText(), QString()); // Esc empties, it does not put the text back
    EXPECT_FALSE(a->view()->isVisible());

    // A name in another letter case chooses nothing.
    type(a, u("ПЛОЩАДЬ"));
    key(a, Qt::Key_Escape);
    // Setting the text does not open the list, so the Enter below goes to the edit and tests the
    // name alone.
    a->setEditText(u("ПЛОЩАДЬ"));
    key(a, Qt::Key_Return);
    EXPECT_EQ(t.Transport->StationA, nullptr);
    EXPECT_TRUE(blinked(t).empty());
    EXPECT_EQ(views, 0);

    a->setEditText(u("Площадь"));
    key(a, Qt::Key_Return);
    ASSERT_NE(t.Transport->StationA, nullptr);
    EXPECT_EQ(t.Transport->StationA->Name, u("Площадь"));
    EXPECT_EQ(t.Base->TransportMode, 8);
    EXPECT_EQ(t.Base->TransportHeader, u("Остановка: Площадь"));
    EXPECT_EQ(form->spcNavigate->currentWidget(), form->stsTransp);
    // Both platforms of the stop, once.
    EXPECT_EQ(blinked(t), (std::vector<int32_t>{0, 1}));
    // Two platforms are shown with a single move of the map, not one move each.
    EXPECT_EQ(views, 1);
}

TEST_F(TransportPanel, ButtonsChooseByTagAndAStopOffTheMapMovesNothing) {
    TTown& t = openTown();
    page().scbStationB->setEditText(u("Рынок"));
    page().sbStationB->click();
    // The stop is chosen and its routes are listed even though the map has nothing to show for it.
    // Button B leaves the other end of the trip alone.
    EXPECT_EQ(t.Transport->StationB->Name, u("Рынок"));
    EXPECT_EQ(t.Transport->StationA, nullptr);
    EXPECT_EQ(t.Base->TransportMode, 8);
    EXPECT_TRUE(blinked(t).empty()); // its only platform is not on the map
    EXPECT_EQ(views, 0);
}

TEST_F(TransportPanel, TripSearchReadsCombosThatNameAStop) {
    TTown& t = openTown();
    page().scbStationA->setEditText(u("Площадь"));
    page().sbStationA->click();
    page().scbStationB->setEditText(u("Вокзал"));
    page().sbStationB->click();
    // This text names no stop, so the search keeps the stop chosen earlier, as the header below
    // shows.
    page().scbStationA->setEditText(u("не остановка"));
    page().sbFindMarshrut->click();
    EXPECT_EQ(t.Base->TransportMode, 11);
    EXPECT_EQ(t.Base->TransportHeader, u("Поиск проезда между остановками Площадь и Вокзал"));
    RVTable* list = lastTable(form->rvTransp->Data());
    ASSERT_NE(list, nullptr);
    // Route 10 is the one that calls at both: "Площадь" first and "Вокзал" second on its way out.
    // Route 9 misses "Вокзал" and Т2 misses "Площадь".
    ASSERT_EQ(list->RowCount(), 1);
    EXPECT_EQ(list->Cells(0, 0).FirstItemTag(), 1);

    // New names typed into the combos are searched without choosing them first.
    page().scbStationA->setEditText(u("Парк"));
    page().scbStationB->setEditText(u("Рынок"));
    page().sbFindMarshrut->click();
    // "Парк" is on route 9 and Т2, "Рынок" on route 10 alone, so no route joins them.
    EXPECT_EQ(t.Base->TransportHeader, u("Поиск проезда между остановками Парк и Рынок"));
    list = lastTable(form->rvTransp->Data());
    ASSERT_EQ(list->RowCount(), 1);
    EXPECT_EQ(list->Cells(0, 0).Item(0).Text, u("Прямой проезд между выбранными остановками не найден."));

    // The same stop twice lists all its routes.
    page().scbStationB->setEditText(u("Парк"));
    page().sbFindMarshrut->click();
    // Route 9 and Т2 both call at "Парк".
    EXPECT_EQ(lastTable(form->rvTransp->Data())->RowCount(), 2);
}

TEST_F(TransportPanel, RouteSearchListsFoundRoutesAndClicksExpandThem) {
    TTown& t = openTown();
    type(page().scbMarshrut, u("авто"));
    // The text is matched against number and type together. Route 9 comes before 10, so the order
    // follows the number; as plain text "10" would come first.
    EXPECT_EQ(comboItems(page().scbMarshrut), (QStringList{u("9, Автобус"), u("10, Автобус")}));
    EXPECT_EQ(t.Find->RouteText, u("авто"));
    key(page().scbMarshrut, Qt::Key_Return);
    EXPECT_EQ(t.Base->TransportMode, 11);
    EXPECT_EQ(t.Base->TransportHeader, u("Маршруты: "));
    RVTable* list = lastTable(form->rvTransp->Data());
    ASSERT_EQ(list->RowCount(), 2);

    // A click in the row of route 10 expands it and renders in the same mode.
    form->SelectCell(&list->Cells(1, 0));
    EXPECT_TRUE(t.Transport->RouteById(1)->Expanded);
    EXPECT_EQ(t.Base->TransportMode, 11);
    // The click rendered a new document, so the table has to be fetched again.
    list = lastTable(form->rvTransp->Data());
    ASSERT_EQ(list->Cells(1, 0).ItemCount(), 2);
    RVTable& stops = *list->Cells(1, 0).Item(1).Table;
    // A click in the nested table does nothing.
    form->SelectCell(&stops.Cells(0, 0));
    EXPECT_TRUE(t.Transport->RouteById(1)->Expanded);

    // A stop link shows its one platform once.
    page().TransportLink(t, rvs::sStationsOtstup, 2);
    EXPECT_EQ(blinked(t), std::vector<int32_t>{1});
    EXPECT_EQ(views, 1);

    // A route link marks the route's platforms the map holds in place of every other
    // marker, in its type's style, and moves the map over them.
    plat::RVTableCell& forward = stops.Cells(0, 0);
    ASSERT_EQ(forward.Item(0).StyleNo, rvs::sShowRoute);
    // Turns the link's place in the document into the number a click would deliver, so the handler
    // below takes the same path as a real click. A negative number would mean that the item is not
    // a link.
    const int routeLink = form->rvTransp->Rendering()->JumpIdOf(&forward, 0);
    ASSERT_GE(routeLink, 0);
    TCartorix& map = *t.Map;
    const auto markerTexts = [&] {
        QStringList out;
        for (int32_t at : t.Base->MarkerNoteIndexes) {
            // Loads the object as the map's current one; both the note and the layer read below
            // are those of the current object, so this has to come first.
            map.LoadObject(at);
            TZEVMapZametka note;
            map.GetZametka(note);
            out << QString::number(map.CurrentObject.Layer) + ' ' + note.Text;
        }
        return out;
    };
    form->rvFullJump(form->rvTransp, routeLink);
    // Route 10 uses platforms 1, 3, 4 and 2 with map IDs 1, 2, 999 and 2. The map has no 999, and
    // platforms 3 and 2 share one object, so two markers remain.
    EXPECT_EQ(t.Base->MarkerMapIds, (std::vector<int32_t>{0, 1}));
    // Platforms 1 over object 0, 3 and 2 over object 1: a bus's stop markers.
    EXPECT_EQ(markerTexts(), (QStringList{"57 1;", "57 3;2;"}));
    EXPECT_EQ(views, 2);
    // A type without markers clears them, and the cleared ones leave the screen.
    t.Transport->RouteById(1)->Kind = nullptr;
    form->rvFullJump(form->rvTransp, routeLink);
    EXPECT_TRUE(t.Base->MarkerMapIds.empty());
    EXPECT_TRUE(markerTexts().isEmpty());
    EXPECT_FALSE(map.Dirty);
    EXPECT_EQ(views, 2);
}

TEST_F(TransportPanel, ResultsTabShowsTheHintFirst) {
    TTown& t = openTown();
    testsupport::MapMarkersRecorder markers;
    page().SetMarkers(markers);
    std::vector<QString> log;
    markers.OnCall = [&](const QString& call, TTown&) {
        // Gives the two recorded calls clearer names, since what is checked is their order: the
        // logo notes come before the markers.
        log.push_back(call == "logo" ? "logo notes" : call == "org" ? "markers" : call);
    };
    // -1 means that no listing has been made yet; opening the results tab in this state brings up
    // the hint, mode 10.
    ASSERT_EQ(t.Base->TransportMode, -1);
    page().stsTranspShow();
    EXPECT_EQ(t.Base->TransportMode, 10);
    EXPECT_EQ(form->rvTransp->Data().Item(0).Name, "empty");
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "logo notes");
    EXPECT_EQ(log.back(), "markers");
    // The hint is the first thing shown, so there is nothing to go back to.
    EXPECT_FALSE(form->sBHistoryBack->isEnabled());

    // A hidden directory panel is shown again by its "Показать" button.
    int shows = 0;
    QObject::connect(form->sSpeedButton5, &QToolButton::clicked, [&] { ++shows; });
    // Tag 1 marks the panel as hidden. ShowTransport then clicks the button itself, once.
    form->sBannerPanel->setProperty("Tag", 1);
    page().ShowTransport(t, 10);
    EXPECT_EQ(shows, 1);
}

TEST_F(TransportPanel, ResetPutsPlaceholdersBackEvenAfterAFailure) {
    TTown& t = openTown();
    // Replaces the step that resets the town's data with one that throws, to show that the
    // controls are restored regardless.
    struct FailingReset : TransportReset {
        void ResetData(TTransport&) override { throw std::runtime_error("injected"); }
    } failingReset;
    // The failing pass comes first and leaves StationA chosen; the plain pass then has to clear
    // it.
    for (bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "failing" : "plain");
        page().SetReset(failing ? &failingReset : nullptr);
        page().scbStationA->setEditText(u("Площадь"));
        page().sbStationA->click();
        // Leaves typed text and list entries in a second combo, so the reset has more to undo than
        // the stop box.
        type(page().scbMarshrut, "9");
        page().scbMarshrut->hidePopup();
        ASSERT_EQ(t.Base->TransportMode, 8);
        page().ResetTransportPanel(t);
        EXPECT_EQ(t.Base->TransportMode, -1);
        for (QComboBox* c : {page().scbStationA, page().scbStationB, page().scbMarshrut}) {
            EXPECT_EQ(c->count(), 0);
            EXPECT_EQ(c->property("Tag").toInt(), 0);
            EXPECT_TRUE(c->currentText().startsWith(u("Введите ")));
        }
        // The stop is cleared exactly when the data step ran through: null after the plain pass,
        // still set after the failing one.
        EXPECT_EQ(t.Transport->StationA == nullptr, !failing);
    }
    page().SetReset(nullptr); // the failing step goes before the page does
}

TEST_F(TransportPanel, TownSwitchDuringRenderingMovesNoMap) {
    TTown& t = openTown();
    page().scbStationA->setEditText(u("Площадь"));
    const int32_t current = World->Current;
    // Fires when events are next processed. The click below is synchronous, so this can take
    // effect during it just because rendering processes events; from then on no town is current
    // and the map must stay where it is.
    QTimer::singleShot(0, [] { World->Current = -1; });
    page().sbStationA->click();
    // Puts the town back before the checks, so that the teardown finds it current again.
    World->Current = current;
    EXPECT_EQ(t.Transport->StationA->Name, u("Площадь"));
    EXPECT_TRUE(blinked(t).empty());
    EXPECT_EQ(views, 0);
}

TEST_F(TransportPanel, VersionOneListsTheTownsOwnStops) {
    // Stop names are the street names with "ОСТ." in capitals; the second object stands at one.
    townbuilder::MapStreamPlan plan = testtown::squareMap();
    // Two of the four names qualify. "УЛ. ЛЕСНАЯ" has no "ОСТ." and "Ост. нижняя" has it in mixed
    // case, which does not count.
    plan.Streets = {
        {u("ОСТ. ЛЕСНАЯ"), 0}, {u("УЛ. ЛЕСНАЯ"), 1}, {u("Ост. нижняя"), 2}, {u("ПЛ. ОСТ. ПАРК"), 3}};
    plan.NextStreetCode = 4;
    // Street 3 is "ПЛ. ОСТ. ПАРК", so clicking that stop must show the object at position 1.
    plan.Objects[1].Address = townbuilder::MapAddressSpec{.Street = 3};
    TTown& t = openTown(1, townbuilder::mapFieldBytes(townbuilder::mapStreamBytes(plan), 64, 7));
    // This version's page has its tab; the other version's has none.
    QTabWidget* pages = form->sPageControl1;
    EXPECT_TRUE(pages->isTabVisible(pages->indexOf(form->TabTransp1)));
    EXPECT_TRUE(pages->isTabEnabled(pages->indexOf(form->TabTransp1)));
    EXPECT_FALSE(pages->isTabVisible(pages->indexOf(form->TabTransp)));
    page().TranspButtonClick();
    EXPECT_EQ(form->sPageControl1->currentWidget(), form->TabTransp1);
    EXPECT_EQ(t.Base->StationNames, (QStringList{u("ОСТ. ЛЕСНАЯ"), u("ПЛ. ОСТ. ПАРК")}));
    ASSERT_EQ(page().slbStations->count(), 2);
    // A click on a stop shows the objects at its address.
    page().slbStations->setCurrentRow(1);
    // Changing the row in code is not a click, so the handler is called directly.
    page().slbStationsClick();
    EXPECT_EQ(blinked(t), std::vector<int32_t>{1});
    EXPECT_EQ(views, 1);
    QTest::mouseClick(page().seStationFind, Qt::LeftButton);
    EXPECT_EQ(page().seStationFind->text(), QString()); // the placeholder goes
    typeText(page().seStationFind, u("лес"));
    EXPECT_EQ(page().slbStations->count(), 1);
    EXPECT_EQ(t.Find->StationText, u("лес"));
    typeText(page().seStationFind, u("Z"));
    // The message quotes the search text in lower case, so the typed "Z" appears as "z".
    EXPECT_EQ(page().slbStations->item(0)->text(), u("\"лесz\" нигде не встречается.."));
    QTest::keyClick(page().seStationFind, Qt::Key_Escape);
    EXPECT_EQ(page().seStationFind->text(), QString());
    typeText(page().seStationFind, u("ПАРК"));
    // Down moves from the search box into the list and selects its first row, so a stop can be
    // reached without the mouse.
    QTest::keyClick(page().seStationFind, Qt::Key_Down);
    EXPECT_TRUE(page().slbStations->hasFocus());
    EXPECT_EQ(page().slbStations->currentRow(), 0);
    EXPECT_EQ(page().slbStations->currentItem()->text(), u("ПЛ. ОСТ. ПАРК"));

    // Another town's names never stay in the list.
    t.Base->StationNames = {u("ОСТ. ДРУГАЯ")};
    page().TranspButtonClick(); // hides
    page().TranspButtonClick(); // shows again
    ASSERT_EQ(page().slbStations->count(), 1);
    EXPECT_EQ(page().slbStations->item(0)->text(), u("ОСТ. ДРУГАЯ"));
}

TEST_F(TransportPanel, PickingFromTheOpenListChoosesOnceAndLeavingChoosesNothing) {
    TTown& t = openTown();
    QComboBox* b = page().scbStationB;
    type(b, u("вок"));
    ASSERT_TRUE(b->view()->isVisible());
    QTest::keyClick(b->view(), Qt::Key_Down);
    QTest::keyClick(b->view(), Qt::Key_Return);
    // Lets queued signals arrive before the count, so a second choice made by a late one would
    // show up in views.
    QCoreApplication::processEvents();
    ASSERT_NE(t.Transport->StationB, nullptr);
    EXPECT_EQ(t.Transport->StationB->Name, u("Вокзал"));
    EXPECT_EQ(b->currentText(), u("Вокзал"));
    // Reading the blinking objects also clears them, so the check after the focus moves sees just
    // what those moves caused.
    EXPECT_FALSE(blinked(t).empty());
    EXPECT_EQ(views, 1);
    // Moving the focus away from a combo that names a stop is no choice.
    page().scbStationA->setFocus();
    page().sbFindMarshrut->setFocus();
    QCoreApplication::processEvents();
    EXPECT_TRUE(blinked(t).empty());
    EXPECT_EQ(views, 1);
    EXPECT_EQ(t.Transport->StationA, nullptr);
}

// Keys go where a user's keys go, to the widget with the focus: Esc empties a
// stop box whether or not its list is open, and Enter with the list closed
// chooses the stop named.
TEST_F(TransportPanel, StopBoxKeysActWithTheListClosed) {
    TTown& t = openTown();
    for (QComboBox* combo : {page().scbStationA, page().scbStationB}) {
        SCOPED_TRACE(combo->objectName().toStdString());
        type(combo, u("рын"));
        ASSERT_TRUE(combo->view()->isVisible());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(combo->view()->isVisible());
        EXPECT_EQ(combo->currentText(), QString());

        // Set in code, the text leaves the list closed, which is the case the next Esc is for.
        combo->setEditText(u("Рынок"));
        ASSERT_FALSE(combo->view()->isVisible());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_EQ(combo->currentText(), QString());
        EXPECT_FALSE(combo->view()->isVisible());
    }
    for (QComboBox* combo : {page().scbStationA, page().scbStationB}) {
        SCOPED_TRACE(combo->objectName().toStdString());
        // The focus comes before the text, so that what the box does with its placeholder on
        // gaining it cannot touch the name.
        combo->setFocus();
        combo->setEditText(u("Рынок"));
        ASSERT_FALSE(combo->view()->isVisible());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Each box sets its own end of the trip, so the stop is looked up on the side that belongs
        // to the box.
        TStations* chosen = combo == page().scbStationA ? t.Transport->StationA : t.Transport->StationB;
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(chosen->Name, u("Рынок"));
    }
}
