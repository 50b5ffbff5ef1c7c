/*
 * Exercises the real-estate search page from the filter conditions through to the rendered
 * document and the map. Most tests describe a database in memory, write it as ndv.db into a town
 * folder, make that town current and connect it, then drive the page's controls and links. Results
 * are read back from the town's TBase (listings, header, display mode) and from the nested tables
 * of the rich view. The plain TEST cases need no window and call the condition, sort and document
 * functions directly. Town folders must be written before the scan that finds them, and cells of
 * the view have to be looked up again after a new rendering.
 */
#include "features/cards/card_list.h"
#include "features/cards/rv_styles.h"
#include "features/core/module_update_offer.h"
#include "features/mapclicks/map_clicks_feature.h"
#include "features/realty/realty.h"
#include "features/realty/realty_page.h"
#include "mainwindow/module_update_dialog.h"
#include "map/cartorix.h"
#include "platform/richview_render.h"
#include "platform/richview_view.h"
#include "platform/rtl.h"
#include "tests/mainwindow/town_fixture.h"
#include "tests/support/file_bytes.h"
#include "tests/support/focus_chain.h"
#include "tests/support/map_markers_recorder.h"
#include "tests/support/module_budget.h"
#include "tests/support/module_update_fake.h"
#include "townbuilder/hostile_module_db.h"
#include "townbuilder/map_stream.h"
#include "towndata/web_sites.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <optional>
#include <set>

using namespace rvs;
using plat::RVData;
using plat::RVItemType;
using plat::RVTable;
using plat::RVTableCell;
using townbuilder::NdvDb;

namespace {

// Encodes a plain image in memory, so an agency's picture column can be filled without an image
// file. The buffer must be open for writing before the save. The default 12 by 8 size is what the
// agency test expects back after decoding.
QByteArray pngBytes(QColor colour, int w = 12, int h = 8) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// An empty address is replaced by "street" and the id, so listing 1299 gets "street 1299" and rows
// can be told apart. A listing with a truly empty address therefore has to be changed after this
// call.
NdvDb::Listing listing(int id, int types, int area, int komnat, double price, const QString& adress = {}) {
    NdvDb::Listing l;
    l.Id = id;
    l.Types = types;
    l.Area = area;
    l.Komnat = komnat;
    l.Price = price;
    l.Adress = adress.isEmpty() ? QString("street %1").arg(id) : adress;
    return l;
}

// Deal types valued 0..2, districts valued 100 + n (stored out of order) and
// named "Район n" unless names are given, three agencies (a picture, none, a
// broken one) and listings over every room kind.
NdvDb fullNdv(int districts = 12, const QStringList& names = {}) {
    NdvDb db;
    // The first field is the row's Id, the third the ValueA the lists are ordered by, and the last
    // separates deal types (1) from districts (0). Exchange stands before rent here although its
    // ValueA is higher, so index 1 of Sprav is exchange and index 2 is rent. Tests that edit rows
    // by index depend on this.
    db.Sprav = {{1, QString::fromUtf8("Продажа"), 0, 1},
                {3, QString::fromUtf8("Обмен"), 2, 1},
                {2, QString::fromUtf8("Аренда"), 1, 1}};
    // Runs downwards so that the districts are stored in reverse and code that relied on row order
    // would show them reversed. District n takes names[n - 1] if the list is that long, so a short
    // list names the first districts and the rest keep the numbered name.
    for (int n = districts; n >= 1; --n)
        db.Sprav.push_back(
            {100 + n, n <= names.size() ? names[n - 1] : QString::fromUtf8("Район %1").arg(n), 100 + n, 0});
    // The fields are id, name, listing count and picture. The padding round the first name checks
    // trimming. The third picture starts with a PNG signature but has no valid body, so it is
    // present as bytes and yet can't be decoded.
    db.Agents = {{1, QString::fromUtf8(" Ключ "), 2, pngBytes(Qt::red)},
                 {2, QString::fromUtf8("Дом"), 1, {}},
                 {3, QString::fromUtf8("Битый"), 0, QByteArray("\x89PNG\r\n\x1a\nbroken")}};
    // Eleven listings, with id 11 left out so that ids and positions don't coincide. Eight are of
    // deal type 0, two of type 1 and one of type 2. Room counts below zero are single rooms, 0 is
    // a house, and 4 and 5 share one check box. Listing 9 lies in district 112, which gets no box
    // because the page has ten.
    db.Listings = {listing(1, 0, 101, 1, 1000),  listing(2, 0, 102, 2, 1.5),  listing(3, 0, 101, -1, 0),
                   listing(4, 0, 103, -4, 2000), listing(5, 0, 109, 0, 3000), listing(6, 0, 110, 4, 1200),
                   listing(7, 0, 101, 5, 5000),  listing(8, 1, 101, 3, 20),   listing(9, 2, 112, 1, 10),
                   listing(10, 0, 104, 3, 900),  listing(12, 1, 102, 2, 30)};
    // The two spellings of the first agency differ by a leading space and must count as one. The
    // agency with the broken picture gets no listing, which the link test uses to reach the
    // "nothing found" page.
    db.Listings[0].IdAgent = QString::fromUtf8("Ключ");
    db.Listings[1].IdAgent = QString::fromUtf8(" Ключ");
    db.Listings[2].IdAgent = QString::fromUtf8("Дом");
    return db;
}

// A set drops the order and any repetition, so comparisons made with it say which listings were
// found but not how they were sorted.
std::set<int> idsOf(const TBase& base) {
    std::set<int> ids;
    for (const auto& n : base.Nedv)
        ids.insert(n->Id);
    return ids;
}

// Returns item indexes, not texts, because the caller needs them to read a tag or to follow a
// link. It looks at the items of this one document or cell and doesn't descend into nested tables.
std::vector<int> itemsInStyle(const RVData& data, int style) {
    std::vector<int> out;
    for (int i = 0; i < data.ItemCount(); ++i)
        if (data.Item(i).Type == RVItemType::Text && data.Item(i).StyleNo == style) out.push_back(i);
    return out;
}

// Counts tables from 0 among the direct items. The counter moves only when the type test has
// passed, so text between tables doesn't shift n. Null means there are fewer tables, which is how
// a collapsed listing is recognised.
RVTable* tableAt(RVData& data, int n = 0) {
    int seen = 0;
    for (int i = 0; i < data.ItemCount(); ++i)
        if (data.Item(i).Type == RVItemType::Table && seen++ == n) return data.Item(i).Table.get();
    return nullptr;
}

// Flattens a document to one line with a bar at each new paragraph, so empty paragraphs appear as
// doubled bars. A table adds no text of its own, but still adds its bar if it starts a paragraph.
// Nothing is written before the first text, so leading empty paragraphs can't be seen in the
// result.
QString textOf(const RVData& data) {
    QString out;
    for (const auto& item : data.Items()) {
        if (item.StartsParagraph() && !out.isEmpty()) out += u'|';
        if (item.Type == RVItemType::Text) out += item.Text;
        if (item.Type == RVItemType::Picture) out += QStringLiteral("[pic]");
    }
    return out;
}

// Fixture with a visible main form and helpers for the three table levels of the page: an outer
// table with one row per shown listing, and in each row's cell a summary table followed, when the
// listing is expanded, by a details table.
class Realty : public TownFixture {
protected:
    void SetUp() override {
        // The base fixture has to be set up before the form is made. The view gets a fixed size
        // because its extent influences how much of a long list is laid out at first.
        TownFixture::SetUp();
        makeForm();
        form->setEnabled(true);
        form->show();
        page().rvNedvView->resize(400, 500);
    }

    // A town folder with info.db and, when given, ndv.db.
    void add(const QString& name, const std::optional<NdvDb>& ndv) {
        // Must run before the town list is scanned. With no value for ndv the folder is left
        // without ndv.db, which is the state of a town whose real-estate module was not installed.
        const QString f = addTown(name);
        if (ndv) townbuilder::writeNdvDb(QDir(f).filePath("ndv.db"), *ndv);
    }
    // The town made current and its real estate connected.
    TTown& activate(const QString& name) {
        // Scans just when no towns are known yet. A test with several towns therefore adds them
        // all first and scans itself; a town added after the first scan would not be picked up
        // here.
        if (World->Towns.empty()) scan();
        TTown& t = townNamed(name);
        World->Current = World->IndexOfTown(name);
        // Fresh base and options discard whatever an earlier activation of the same town loaded,
        // so the checks that follow see the result of this connection. The two colours are
        // arbitrary but different, which makes the alternating rows recognisable.
        t.Base = std::make_unique<TBase>();
        t.Options = std::make_unique<TOptions>();
        t.Options->CC = 0x111111;
        t.Options->CE = 0x222222;
        page().ConnectRealty(t);
        return t;
    }
    // The short way for tests with a single town: writes it, scans and connects. Passing
    // std::nullopt gives a town without the database.
    TTown& open(const std::optional<NdvDb>& ndv = fullNdv()) {
        add("Town", ndv);
        return activate("Town");
    }

    // Describes the shown district boxes as object name, caption and Tag, for example "sCheckBox6
    // Район 3 103". isHidden() asks about the box itself, so this works even while the surrounding
    // page is not on screen, where isVisible() would be false for all of them.
    QStringList shownAreas() const {
        QStringList out;
        for (QCheckBox* b : page().NedvAreaBoxes)
            if (!b->isHidden())
                out << QString("%1 %2 %3").arg(b->objectName(), b->text()).arg(b->property("Tag").toInt());
        return out;
    }
    // The six flags stand for single rooms, one, two, three, four and more rooms, and private
    // houses, in that order.
    void checkRooms(std::array<bool, 6> on) {
        for (size_t i = 0; i < on.size(); ++i)
            page().NedvRoomBoxes[i]->setChecked(on[i]);
    }
    // Clears the boxes first, hidden ones included, so the selection is exactly the given
    // positions. Positions count from 0 in page order and differ from the numbers in the object
    // names: position 2 is sCheckBox6.
    void checkAreas(std::initializer_list<int> positions) {
        for (QCheckBox* b : page().NedvAreaBoxes)
            b->setChecked(false);
        for (int p : positions)
            page().NedvAreaBoxes[size_t(p)]->setChecked(true);
    }

    // A map for the town, shown at once where the links move it.
    TCartorix& giveMap(TTown& t) {
        // The form is the map's parent and deletes it, so the town just holds a plain pointer. The
        // sleep of the flight animation is replaced by nothing, which lets a link move the map
        // without the test waiting.
        auto* map = new TCartorix(form.get());
        map->LoadMapStream(townbuilder::mapStreamBytes(testtown::squareMap()));
        t.Map = map;
        form->FlightSleep = [](int) {};
        return *map;
    }
    // The objects a link showed on the town's map: they blink; taken off for the next look.
    static std::vector<int32_t> blinked(TTown& t) {
        // Copies the set before clearing it, so that the next look reports only what the next link
        // showed. The numbers are indexes of map objects, not their ids.
        const std::vector<int32_t> shown = t.Map->BlinkSet;
        t.Map->ClearBlinkObjects();
        return shown;
    }

    TRealtyPage& page() const { return *form->Realty; }
    RVData& root() { return page().rvNedvView->Data(); }
    RVTable* outer() { return tableAt(root()); }
    // Goes through the outer table and needs a listing page with that row already built; there is
    // no null check, so tests assert outer() first where it may be absent.
    RVTableCell& summaryLeft(int row) { return tableAt(outer()->Cells(row, 0))->Cells(0, 0); }
    RVTableCell* details(int row) {
        // The details are the second table in the row's cell. A collapsed listing has the summary
        // alone, and then this returns null.
        RVTable* t = tableAt(outer()->Cells(row, 0), 1);
        return t != nullptr ? &t->Cells(0, 0) : nullptr;
    }
    // Follows a link without a mouse: the item's position is turned into the view's link id, which
    // is handed to the form's own handler. A failed assertion leaves this helper but not the
    // calling test, so the checks after it still run.
    void jump(RVData* data, int itemNo) {
        const int id = page().rvNedvView->Rendering()->JumpIdOf(data, itemNo);
        ASSERT_GE(id, 0) << "item " << itemNo << " is no link";
        form->rvFullJump(page().rvNedvView, id);
    }
};

} // namespace

// Checks the statement text and its parameters without a database. Prices are bound as numbers and
// don't appear in the text.
TEST(RealtyCondition, StatementAndBoundPrices) {
    TNedvFilter f;
    f.TypePosition = 2;
    f.Areas = {101, 109};
    // The first, fifth and sixth flags give the three room conditions joined by OR: the negative
    // codes, 4 and above, and 0. They need their own brackets, because AND binds tighter than OR
    // in SQL and the district and price limits would otherwise apply to a part of them.
    f.Rooms = {true, false, false, false, true, true};
    // Blanks are trimmed and the comma is read as the decimal point, giving 1.5. The lower price
    // is left empty and so adds neither a condition nor a parameter.
    f.PriceEnd = " 1,5 ";
    TNedvCondition c = NedvCondition(f);
    ASSERT_EQ(c.Error, TNedvCondition::None);
    EXPECT_EQ(c.SQL,
              "SELECT * FROM nedv WHERE types = 2 AND area IN (101, 109) AND (komnat IN (-1, -2, -3, -4) OR "
              "komnat >= 4 OR komnat = 0) AND price <= :pe");
    ASSERT_EQ(c.Params.size(), 1u);
    // Asserted before the value is read, since std::get throws if the variant holds another type.
    ASSERT_TRUE(c.Params[0].second.isFloat());
    EXPECT_DOUBLE_EQ(std::get<double>(c.Params[0].second.raw()), 1.5);

    // What stops a search, in the order it is checked.
    struct Case {
        // No value means no deal type is chosen, which differs from 0, the first type in the list.
        std::optional<int32_t> type;
        std::vector<int32_t> areas;
        bool rooms;
        const char* beg;
        const char* end;
        TNedvCondition::Fault fault;
    };
    // The first row lacks everything and still reports the deal type, so that check comes first. A
    // lone point is no number, and a bad upper price is reported after a valid lower one. In the
    // last row a price of blanks counts as not given.
    const Case cases[] = {
        {std::nullopt, {}, false, "", "", TNedvCondition::NoType},
        {0, {}, true, "", "", TNedvCondition::NoArea},
        {0, {101}, false, "", "", TNedvCondition::NoRooms},
        {0, {101}, true, ".", "", TNedvCondition::BadPriceBeg},
        {0, {101}, true, "10", "abc", TNedvCondition::BadPriceEnd},
        {0, {101}, true, "  ", "", TNedvCondition::None},
    };
    for (const Case& k : cases) {
        TNedvFilter g;
        g.TypePosition = k.type;
        g.Areas = k.areas;
        g.Rooms[3] = k.rooms;
        g.PriceBeg = k.beg;
        g.PriceEnd = k.end;
        const TNedvCondition r = NedvCondition(g);
        EXPECT_EQ(r.Error, k.fault) << k.beg << "/" << k.end;
        // A fault leaves the statement empty, so nothing half-built can be run.
        EXPECT_EQ(r.SQL.isEmpty(), k.fault != TNedvCondition::None);
        if (k.fault == TNedvCondition::None) {
            EXPECT_TRUE(r.Params.empty());
        }
    }
    EXPECT_EQ(NedvConditionMessage(TNedvCondition::NoArea),
              QString::fromUtf8("Небходимо выбрать хотя бы один район!"));
}

// Runs one page through a table of searches and compares the ids found. The expected sets follow
// from the listings and prices in fullNdv().
TEST_F(Realty, SearchFindsWhatThePageAsksFor) {
    TTown& t = open();
    // Deal types and districts share one table, so a count of 3 also shows that no district got
    // into this list.
    EXPECT_EQ(page().scbNedvTypes->count(), 3);
    EXPECT_EQ(page().scbNedvTypes->currentText(), QString::fromUtf8("Продажа"));
    struct Case {
        const char* what;
        int type;                         // position in scbNedvTypes
        std::initializer_list<int> areas; // box positions
        std::array<bool, 6> rooms;
        const char* beg;
        const char* end;
        std::set<int> ids;
    };
    const std::array<bool, 6> all = {true, true, true, true, true, true};
    const std::initializer_list<int> ten = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Both bounds are inclusive: 1000 to 2000 finds listings 1 (1000), 6 (1200) and 4 (2000). A
    // price of 0 passes an upper bound alone, which is why listing 3 appears under 1000 and under
    // 1,5. The last row asks for one-room flats in district 103, where the one listing has the
    // room code -4.
    const Case cases[] = {
        {"everything", 0, ten, all, "", "", {1, 2, 3, 4, 5, 6, 7, 10}},
        {"second deal type", 1, ten, all, "", "", {8, 12}},
        {"Комнаты", 0, ten, {true, false, false, false, false, false}, "", "", {3, 4}},
        {"1-комн.", 0, ten, {false, true, false, false, false, false}, "", "", {1}},
        {"2-комн.", 0, ten, {false, false, true, false, false, false}, "", "", {2}},
        {"3-комн.", 0, ten, {false, false, false, true, false, false}, "", "", {10}},
        {"4-комн. и более", 0, ten, {false, false, false, false, true, false}, "", "", {6, 7}},
        {"Частные дома", 0, ten, {false, false, false, false, false, true}, "", "", {5}},
        {"box 15 alone", 0, {8}, all, "", "", {5}},
        {"box 16 alone", 0, {9}, all, "", "", {6}},
        {"upper bound only", 0, ten, all, "", "1000", {1, 2, 3, 10}},
        {"both bounds", 0, ten, all, "1000", "2000", {1, 4, 6}},
        {"decimal comma", 0, ten, all, "", "1,5", {2, 3}},
        {"nothing found", 0, {2}, {false, true, false, false, false, false}, "", "", {}},
    };
    for (const Case& c : cases) {
        // Each round sets every control the search reads, so no choice is left over from the round
        // before and the rows can be reordered.
        page().scbNedvTypes->setCurrentIndex(c.type);
        checkAreas(c.areas);
        checkRooms(c.rooms);
        page().seNedvPriceBeg->setText(c.beg);
        page().seNedvPriceEnd->setText(c.end);
        page().sbNedvFindClick();
        EXPECT_EQ(idsOf(*t.Base), c.ids) << c.what;
        // An empty result switches the page to mode 1 with no header, while a hit gives mode 0 and
        // the count. Finding nothing is an ordinary outcome and opens no message, as the check
        // after the loop confirms.
        if (c.ids.empty()) {
            EXPECT_EQ(t.Base->NedvMode, 1) << c.what;
            EXPECT_TRUE(t.Base->NedvHeader.isEmpty());
        } else {
            EXPECT_EQ(t.Base->NedvMode, 0) << c.what;
            EXPECT_EQ(t.Base->NedvHeader, QString::fromUtf8("Найдено: %1").arg(c.ids.size())) << c.what;
        }
    }
    EXPECT_TRUE(messages.shown.empty());
    // The edits take numbers only.
    page().seNedvPriceBeg->clear();
    // Sends key events instead of setting the text, so the field's input filter takes part. The x
    // is dropped and the comma stays.
    QTest::keyClicks(page().seNedvPriceBeg, "1x2,5");
    EXPECT_EQ(page().seNedvPriceBeg->text(), "12,5");
}

// nedv.types and the summary count deal types by their place in the list (valueA
// order), whatever their values and ids: once with ids in the order of the values,
// once with ids against it (the order SQLite gives rows without ORDER BY).
TEST_F(Realty, DealTypesCountByTheirPlaceInTheList) {
    // In the first town the ids rise with the values. In the second they run 3, 2, 1 for sale,
    // rent and exchange, so reading by id would list the types backwards.
    const struct {
        const char* town;
        int ids[3]; // of Продажа (10), Обмен (30), Аренда (20)
    } orders[] = {{"InOrder", {1, 3, 2}}, {"Against", {3, 1, 2}}};
    for (const auto& o : orders) {
        NdvDb db = fullNdv();
        // The values 10, 30 and 20 match no listing's type number. A lookup by value would then
        // find nothing, while the places 0, 1 and 2 work.
        db.Sprav[0].ValueA = 10; // Продажа, first
        db.Sprav[1].ValueA = 30; // Обмен, third
        db.Sprav[2].ValueA = 20; // Аренда, second
        for (size_t i = 0; i < 3; ++i)
            db.Sprav[i].Id = o.ids[i];
        // Listing 9 normally lies in district 112, beyond the ten boxes, and a search by boxes
        // could not reach it.
        db.Listings[8].Area = 101; // the one exchange, in a district with a box
        add(o.town, db);
    }
    // Both towns are on disk by now, so one scan finds them and activate() doesn't need to scan
    // again.
    scan();
    for (const auto& o : orders) {
        SCOPED_TRACE(o.town);
        TTown& t = activate(o.town);
        ASSERT_EQ(page().scbNedvTypes->count(), 3);
        EXPECT_EQ(page().scbNedvTypes->itemText(0), QString::fromUtf8("Продажа"));
        EXPECT_EQ(page().scbNedvTypes->itemText(1), QString::fromUtf8("Аренда"));
        EXPECT_EQ(page().scbNedvTypes->itemText(2), QString::fromUtf8("Обмен"));
        checkAreas({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
        checkRooms({true, true, true, true, true, true});
        page().scbNedvTypes->setCurrentIndex(1);
        QTest::mouseClick(page().sbNedvFind, Qt::LeftButton);
        EXPECT_EQ(idsOf(*t.Base), (std::set<int>{8, 12}));
        // The summary helper below dereferences this table, so the test has to stop here if the
        // search produced no list.
        ASSERT_NE(outer(), nullptr);
        EXPECT_TRUE(textOf(summaryLeft(0)).startsWith(QString::fromUtf8("Аренда: ")))
            << textOf(summaryLeft(0)).toStdString();
        page().scbNedvTypes->setCurrentIndex(2);
        QTest::mouseClick(page().sbNedvFind, Qt::LeftButton);
        EXPECT_EQ(idsOf(*t.Base), std::set<int>{9});
        EXPECT_TRUE(textOf(summaryLeft(0)).startsWith(QString::fromUtf8("Обмен: ")));
    }
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join("|").toStdString();
}

// The choices are taken away one after another and not restored, so each later message also shows
// the order of the checks: with neither rooms nor districts the district is reported, and with no
// type either, the type.
TEST_F(Realty, SearchStopsWithAMessage) {
    TTown& t = open();
    const auto findShows = [&](const char* text) {
        // Old messages and listings are cleared first. The exact comparison then proves a single
        // message, and an empty list proves that the stopped search added nothing.
        messages.shown.clear();
        t.Base->Nedv.clear();
        page().sbNedvFindClick();
        EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8(text)});
        EXPECT_TRUE(t.Base->Nedv.empty());
    };
    checkRooms({false, false, false, false, false, false});
    findShows("Небходимо выбрать кол-во комнат!");
    checkAreas({});
    findShows("Небходимо выбрать хотя бы один район!");
    // Index -1 is how a combo box shows no selection.
    page().scbNedvTypes->setCurrentIndex(-1);
    findShows("Небходимо выбрать тип!");
}

// The districts are stored in reverse, so the expected rows show that they are sorted by value and
// laid into the boxes in page order, the third box being sCheckBox6.
TEST_F(Realty, DistrictsFillTheBoxesInTheirOrder) {
    add("Four", fullNdv(4));
    add("Ten", fullNdv(10));
    add("Twelve", fullNdv(12));
    scan();
    activate("Four");
    EXPECT_EQ(shownAreas(), (QStringList{QString::fromUtf8("sCheckBox1 Район 1 101"),
                                         QString::fromUtf8("sCheckBox2 Район 2 102"),
                                         QString::fromUtf8("sCheckBox6 Район 3 103"),
                                         QString::fromUtf8("sCheckBox4 Район 4 104")}));
    for (const QString& name : {QString("Ten"), QString("Twelve")}) {
        // With twelve districts the boxes show the first ten, while the base keeps all twelve.
        // Both towns therefore look the same on the page and differ in NedvAreas.
        TTown& t = activate(name);
        const QStringList shown = shownAreas();
        ASSERT_EQ(shown.size(), 10) << name.toStdString();
        EXPECT_EQ(shown.last(), QString::fromUtf8("sCheckBox16 Район 10 110"));
        EXPECT_EQ(t.Base->NedvAreas.size(), name == "Ten" ? 10u : 12u);
        for (QCheckBox* b : page().NedvAreaBoxes)
            EXPECT_TRUE(b->isChecked());
    }
}

// A box keeps its check mark when a smaller town hides it. The search must take the shown boxes
// alone, or districts of the previous town would slip into the condition.
TEST_F(Realty, AHiddenCheckedBoxIsNoDistrict) {
    add("Big", fullNdv(12));
    add("Small", fullNdv(4));
    scan();
    activate("Big");
    TTown& small = activate("Small");
    // Boxes 5 to 10 are hidden but still checked from the bigger town.
    EXPECT_TRUE(page().NedvAreaBoxes[9]->isChecked());
    EXPECT_TRUE(page().NedvAreaBoxes[9]->isHidden());
    // Each shown box filters by its own district.
    const std::set<int> byBox[] = {{1, 3, 7}, {2}, {4}, {10}};
    // The small town still has listings 5 and 6 in districts 109 and 110, whose boxes are hidden
    // but checked. They would turn up in every round if hidden boxes counted. Rooms and deal type
    // stay as the page set them up, with all rooms on.
    for (int box = 0; box < 4; ++box) {
        for (int other = 0; other < 4; ++other)
            page().NedvAreaBoxes[size_t(other)]->setChecked(other == box);
        page().sbNedvFindClick();
        EXPECT_EQ(idsOf(*small.Base), byBox[box]) << box;
    }
    // No shown box is checked now, though six hidden ones are, and the search has to refuse as if
    // nothing were chosen.
    for (int other = 0; other < 4; ++other)
        page().NedvAreaBoxes[size_t(other)]->setChecked(false);
    small.Base->Nedv.clear();
    page().sbNedvFindClick();
    EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8("Небходимо выбрать хотя бы один район!")});
    EXPECT_TRUE(small.Base->Nedv.empty());
}

// With a filled agency table the names, counts and pictures are taken from it. A picture is kept
// twice, as stored bytes and as a decoded image, and a null image with bytes present means the
// decoding failed.
TEST_F(Realty, AgenciesFromTheirTable) {
    TTown& t = open();
    const RefArray<TNedvAgent>& a = t.Base->NedvAgents;
    ASSERT_EQ(a.size(), 3u);
    EXPECT_EQ(a[0]->Name, QString::fromUtf8("Ключ"));
    EXPECT_EQ(a[0]->Count, 2);
    EXPECT_FALSE(a[0]->Image.isNull());
    EXPECT_EQ(a[0]->Image.size(), QSize(12, 8));
    EXPECT_TRUE(a[1]->Picture.isEmpty());
    EXPECT_TRUE(a[1]->Image.isNull());
    EXPECT_FALSE(a[2]->Picture.isEmpty());
    EXPECT_TRUE(a[2]->Image.isNull()); // broken: shown without a picture
    EXPECT_EQ(page().scbAgent->count(), 3);
    EXPECT_EQ(page().scbAgent->itemText(0), QString::fromUtf8("Ключ"));
    EXPECT_EQ(t.Base->NedvHeader, QString::fromUtf8("Недвижимость"));
    EXPECT_TRUE(page().scbNedvTypes->isEnabled());
    EXPECT_TRUE(page().sbNedvFind->isEnabled());
}

// With an empty agency table the agencies are gathered from the listings instead. This differs
// from a database that has no such table, which counts as a failed connection.
TEST_F(Realty, AgenciesFromTheListingsHaveStableIdsAndTrimmedCounts) {
    NdvDb db = fullNdv();
    db.Agents.clear();
    const char* agents[] = {"Ключ", " Ключ ", "ключ", "", "   ", "Альфа", "Ёлка", "Ключ"};
    // Listings 1, 2, 3 and 8 name one agency in different case and padding, 4 and 5 have a blank
    // name, and 6 and 7 name one agency each. Sorted, the blank name takes position 0 and is left
    // out, so the ids begin at 1.
    for (size_t i = 0; i < std::size(agents); ++i)
        db.Listings[i].IdAgent = QString::fromUtf8(agents[i]);
    TTown& t = open(db);
    QStringList got;
    for (const auto& a : t.Base->NedvAgents)
        got << QString("%1 %2 %3").arg(a->Id).arg(a->Name).arg(a->Count);
    // Positions count the empty name; "Ключ" in any case and padding is one agency.
    EXPECT_EQ(got, (QStringList{QString::fromUtf8("1 Альфа 1"), QString::fromUtf8("2 Ёлка 1"),
                                QString::fromUtf8("3 Ключ 4")}));
    // Its listings are found by the trimmed name too.
    page().ShowAgentNedv(t, QString::fromUtf8("Ключ"));
    // Listing 3 is written in lower case and is still found, so the search by name ignores case as
    // the counting does.
    EXPECT_EQ(idsOf(*t.Base), (std::set<int>{1, 2, 3, 8}));
    EXPECT_EQ(t.Base->NedvHeader, QString::fromUtf8("Ключ (4)"));
}

// Two ways to fail are told apart. A database without the agency table still fills the types and
// districts, loaded before it, whereas a town without the file disables the search controls and
// asks for the module.
TEST_F(Realty, FailuresLeaveHeadersAndControls) {
    // No agent table: types and districts are loaded, the header says it failed.
    NdvDb db = fullNdv(4);
    db.WithAgents = false;
    add("NoAgents", db);
    add("NoFile", std::nullopt);
    scan();
    TTown& noAgents = activate("NoAgents");
    EXPECT_EQ(noAgents.Base->NedvHeader, QString::fromUtf8("Невозможно подключиться к базе недвижимости"));
    EXPECT_EQ(page().scbNedvTypes->count(), 3);
    EXPECT_EQ(shownAreas().size(), 4);
    TTown& noFile = activate("NoFile");
    EXPECT_EQ(noFile.Base->NedvHeader, QString::fromUtf8("Загрузите с сайта модуль Недвижимость"));
    EXPECT_FALSE(page().scbNedvTypes->isEnabled());
    EXPECT_FALSE(page().sbNedvFind->isEnabled());
    // SQLite by default creates a database it can't find. An empty file left behind here would
    // look like an installed module the next time.
    EXPECT_FALSE(QFileInfo::exists(QDir(noFile.Folder).filePath("ndv.db")));
    // Mode 2 normally shows the hint with the agencies; without the module the request to download
    // it stands at the top.
    page().ShowRealty(noFile, 2);
    EXPECT_EQ(root().Item(0).Text, QString::fromUtf8("Загрузите с сайта модуль Недвижимость"));
    EXPECT_EQ(root().Item(0).StyleNo, sListHeader);
}

// A database without the second map column must still be readable. IdMap2 is then -1, and the
// address falls back to IdMap, or to plain text if that isn't set either.
TEST_F(Realty, ListingsWithoutTheSecondMapColumn) {
    NdvDb db = fullNdv();
    db.WithIdMap2 = false;
    db.Listings[0].IdMap = 1;
    TTown& t = open(db);
    page().ShowAllNedv(t);
    EXPECT_EQ(t.Base->NedvHeader, QString::fromUtf8("Найдено: (11)"));
    // Expands two listings in the data and renders again, since the address links stand in the
    // details table, which a collapsed listing doesn't have.
    t.Base->Nedv[0]->Expanded = true;
    t.Base->Nedv[1]->Expanded = true;
    page().ShowRealty(t, 0);
    EXPECT_EQ(t.Base->Nedv[0]->IdMap2, -1);
    RVTableCell* d0 = details(0);
    RVTableCell* d1 = details(1);
    ASSERT_TRUE(d0 != nullptr && d1 != nullptr);
    // The first listing has IdMap 1, so its address is a link in the style sAddr that carries this
    // number. The second has no map object, and its address takes the style without a jump.
    ASSERT_EQ(itemsInStyle(*d0, sAddr).size(), 1u);
    EXPECT_EQ(d0->Item(itemsInStyle(*d0, sAddr)[0]).Tag, 1);
    EXPECT_TRUE(itemsInStyle(*d1, sAddr).empty());
    EXPECT_EQ(itemsInStyle(*d1, sAddrNoJump).size(), 1u);
}

// A marker on the map passes the ids of its listings as text. The others are not removed from the
// base but made invisible, and the outer table then has rows for the visible ones.
TEST_F(Realty, MarkerIdsPickTheVisibleListings) {
    TTown& t = open();
    page().ShowAllNedv(t);
    // Empty parts and the letter give no id, and 0 belongs to no listing, which leaves 12 and 7.
    // The order of the ids doesn't matter.
    page().ShowNedvByIds(t, "12;;x;0;7;");
    std::set<int> visible;
    for (const auto& n : t.Base->Nedv)
        if (n->Visible) visible.insert(n->Id);
    EXPECT_EQ(visible, (std::set<int>{7, 12}));
    EXPECT_EQ(outer()->RowCount(), 2);
    // An empty text names nobody, and the two rows chosen before stay as they were.
    page().ShowNedvByIds(t, "");
    EXPECT_EQ(outer()->RowCount(), 2);
    // An id counts once a semicolon closes it: the 7 above is taken because one follows, while the
    // 4 at the end here is not. Negative ids are kept.
    EXPECT_EQ(NedvIdsOf("3;-2;abc;4"), (std::vector<int32_t>{3, -2}));
}

// Equal keys must keep their earlier order. Several listings share a room count, an address or a
// price so that an unstable sort would be noticed.
TEST(RealtySort, StableByEachKey) {
    const auto make = [](int id, int komnat, const char* adress, double price) {
        auto n = std::make_shared<TNedv>();
        n->Id = id;
        n->Komnat = komnat;
        n->Adress = QString::fromUtf8(adress);
        n->Price = price;
        return n;
    };
    const RefArray<TNedv> base = {make(1, 2, "аист", 5), make(2, 1, "ёж", 5), make(3, 2, "Яр", 1),
                                  make(4, 0, "аист", 5), make(5, 1, "Zeta", 0)};
    const auto order = [&](int kind) {
        // Starts each sort from a copy of the same order, so one result can't influence the next.
        // The listings themselves are shared and not changed.
        RefArray<TNedv> list = base;
        SortNedv(list, kind);
        std::vector<int> ids;
        for (const auto& n : list)
            ids.push_back(n->Id);
        return ids;
    };
    // By rooms: listing 4 has 0, then 2 and 5 have 1, then 1 and 3 have 2, and each pair stays in
    // its original order.
    EXPECT_EQ(order(0), (std::vector<int>{4, 2, 5, 1, 3}));
    // Code page 1251 bytes: Latin, then "ё" (0xB8), "Я" (0xDF), "а" (0xE0).
    EXPECT_EQ(order(1), (std::vector<int>{5, 2, 3, 1, 4}));
    // By price, 0 and 1 lead, and the three listings at 5 remain in the order 1, 2, 4. The kind
    // -1, no choice, leaves the list alone.
    EXPECT_EQ(order(2), (std::vector<int>{5, 3, 1, 2, 4}));
    EXPECT_EQ(order(-1), (std::vector<int>{1, 2, 3, 4, 5}));
}

// By address, an address comes before a longer one that starts with it, from
// whichever side the list holds them.
TEST(RealtySort, AnAddressBeforeALongerOneThatStartsWithIt) {
    // The first two rows hold the same pair in both orders. A comparison that stopped at the end
    // of the shorter address would call the two equal, and the stable sort would leave the first
    // row unsorted.
    const struct {
        std::vector<const char*> addresses;
        std::vector<const char*> sorted;
    } rows[] = {
        {{"Лесная, 10", "Лесная, 1"}, {"Лесная, 1", "Лесная, 10"}},
        {{"Лесная, 1", "Лесная, 10"}, {"Лесная, 1", "Лесная, 10"}},
        {{"Лесная, 1а", "Лесная", "Лесная, 1"}, {"Лесная", "Лесная, 1", "Лесная, 1а"}},
        {{"ab", "", "a"}, {"", "a", "ab"}},
    };
    for (const auto& r : rows) {
        RefArray<TNedv> list;
        for (const char* a : r.addresses) {
            list.push_back(std::make_shared<TNedv>());
            list.back()->Adress = QString::fromUtf8(a);
        }
        SortNedv(list, 1);
        QStringList got, want;
        for (const auto& n : list)
            got << n->Adress;
        for (const char* a : r.sorted)
            want << QString::fromUtf8(a);
        EXPECT_EQ(got, want) << r.addresses.front();
    }
}

// Choosing an entry re-sorts the listings already loaded, and a later query is sorted by the
// chosen entry as well. Entry 0 is the exception: it sorts when it is chosen, but a new query
// keeps its own order.
TEST_F(Realty, SortListFollowsTheChoice) {
    TTown& t = open();
    page().ShowAllNedv(t);
    const auto ids = [&] {
        std::vector<int> out;
        for (const auto& n : t.Base->Nedv)
            out.push_back(n->Id);
        return out;
    };
    // Taken before any choice is made. It begins with listing 1, a one-room flat, although listing
    // 4 has the lower room code -4, so the query's order and the order by rooms can be told apart.
    const std::vector<int> queryOrder = ids();
    EXPECT_EQ(queryOrder.front(), 1);
    page().scbNedvSort->setCurrentIndex(2);
    EXPECT_EQ(t.Base->Nedv.front()->Id, 3); // price 0
    EXPECT_EQ(t.Base->NedvMode, 0);
    // A new query is sorted by the chosen entry; by rooms only when chosen.
    page().ShowAllNedv(t);
    EXPECT_EQ(t.Base->Nedv.front()->Id, 3);
    page().scbNedvSort->setCurrentIndex(0);
    EXPECT_EQ(t.Base->Nedv.front()->Komnat, -4);
    page().ShowAllNedv(t);
    EXPECT_EQ(ids(), queryOrder);
}

// Builds the document from data made by hand, with no database or form, and checks texts, styles,
// tags and colours down to the details cells.
TEST(RealtyDocument, ListingRowsAndDetails) {
    TBase base;
    TOptions options;
    options.CC = 0x111111;
    options.CE = 0x222222;
    auto type = std::make_shared<TNedvType>();
    type->Name = QString::fromUtf8("Аренда");
    // The type has Value 7 but stands at position 0. The house below has Types 7, which a lookup
    // by value would match and a lookup by position does not, so its deal type stays blank.
    type->Value = 7;
    base.NedvTypes = {type};
    auto agent = std::make_shared<TNedvAgent>();
    agent->Name = QString::fromUtf8("Ключ");
    agent->Image = QImage(4, 4, QImage::Format_RGB32);
    base.NedvAgents = {agent};
    // Returns the listing after storing it, so the test can still fill in single fields; the base
    // shares the same object.
    const auto add = [&](int id, int types, int komnat, double price) {
        auto n = std::make_shared<TNedv>();
        n->Id = id;
        n->Types = types;
        n->Komnat = komnat;
        n->Price = price;
        n->S = "54";
        n->Adress = QString::fromUtf8("Мира, %1").arg(id);
        base.Nedv.push_back(n);
        return n;
    };
    // Types is the deal type's position in the list, not its Value.
    add(1, 0, 5, 2500.5);
    auto house = add(2, 7, 0, 0);
    auto hidden = add(3, 0, 1, 1);
    hidden->Visible = false;
    auto byIndex = add(4, 0, -2, 10);
    house->Expanded = byIndex->Expanded = true;
    add(5, 0, 1, 1)->Expanded = true;
    // With both map numbers set, IdMap2 decides: the address link carries 77 and not 5, in the
    // style sAddrIdMap.
    house->IdMap = 5;
    house->IdMap2 = 77;
    house->Comment = QString::fromUtf8("тёплый");
    house->Pl = QString::fromUtf8("кирпич");
    // The leading space must not prevent the match with the agency's picture, yet the text prints
    // the name as stored, hence the two blanks after the colon in the expected details.
    house->IdAgent = QString::fromUtf8(" Ключ");
    house->Tel = "123";
    house->DateAdd = plat::EncodeDate(2009, 7, 5);
    byIndex->IdMap = 4;
    // A phone number without an agency gets a caption of its own, while the house shows its number
    // on the agency's line.
    byIndex->Tel = "456";
    base.Nedv.back()->Source = QString::fromUtf8("газета");
    // A line break in the header starts a new paragraph, and just the first line is set as a
    // heading.
    base.NedvHeader = QString::fromUtf8("Найдено: 4\r\nвторая");

    plat::RVData root;
    // The last argument is the display mode, which is also recorded in the base. The third member
    // of the source is the button picture used by the hint page, so it can stay empty for a list.
    BuildRealtyDocument(root, {&base, &options, {}}, 0);
    EXPECT_EQ(base.NedvMode, 0);
    EXPECT_EQ(textOf(root), QString::fromUtf8("Найдено: 4|вторая|Показать агентства недвижимости|"));
    EXPECT_EQ(root.Item(0).ParaNo, pHeading);
    EXPECT_EQ(root.Item(1).ParaNo, pNormal);
    EXPECT_EQ(root.Item(2).StyleNo, sAllAgents);
    RVTable* outer = tableAt(root);
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->Tag, 801);
    ASSERT_EQ(outer->RowCount(), 4); // the hidden listing has no row
    // The colours alternate by shown row, not by position in the base. Listing 4 is at index 3 but
    // in row 2, because the hidden one is skipped, and so has the first colour.
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(outer->Cells(r, 0).Color, r % 2 == 0 ? 0x111111 : 0x222222) << r;

    RVTable* s0 = tableAt(outer->Cells(0, 0));
    EXPECT_EQ(s0->Tag, 800);
    EXPECT_EQ(s0->Cells(0, 0).Color, 0x111111);
    // A collapsed listing ends with the link for more, which the expanded one in the next row
    // doesn't have. The price in the other cell is printed with a decimal comma.
    EXPECT_EQ(textOf(s0->Cells(0, 0)), QString::fromUtf8("Аренда: 5к  (54)|Мира, 1|Подробнее.. "));
    EXPECT_EQ(s0->Cells(0, 0).FirstItemTag(), 1);
    EXPECT_EQ(textOf(s0->Cells(0, 1)), QString::fromUtf8("Цена: |2500,5 т.р."));
    EXPECT_EQ(s0->Cells(0, 1).FirstItemTag(), 1);
    EXPECT_EQ(s0->Cells(0, 1).BestWidth.Value, 30);
    EXPECT_EQ(tableAt(outer->Cells(0, 0), 1), nullptr); // collapsed

    // An unknown deal type shows a blank; a house its kind; price 0 is negotiable.
    RVTable* s1 = tableAt(outer->Cells(1, 0));
    EXPECT_EQ(textOf(s1->Cells(0, 0)), QString::fromUtf8(" Дом (54)|Мира, 2"));
    EXPECT_EQ(s1->Cells(0, 0).Item(1).StyleNo, sGreen);
    EXPECT_EQ(textOf(s1->Cells(0, 1)), QString::fromUtf8("Цена: |дог."));
    RVTable* d1 = tableAt(outer->Cells(1, 0), 1);
    ASSERT_NE(d1, nullptr);
    EXPECT_EQ(d1->Tag, 810);
    RVTableCell& house1 = d1->Cells(0, 0);
    EXPECT_EQ(textOf(house1),
              QString::fromUtf8("тёплый|Здание: |Тип: кирпич|Адрес: Мира, 2|Помещение: |Комнат: Дом|"
                                "Площадь: 54|Агентство:  Ключ, телефон: 123|[pic]|"
                                "Дата добавления: 05.07.2009"));
    ASSERT_EQ(itemsInStyle(house1, sAddrIdMap).size(), 1u);
    EXPECT_EQ(house1.Item(itemsInStyle(house1, sAddrIdMap)[0]).Tag, 77);
    EXPECT_EQ(itemsInStyle(house1, sAgentShow).size(), 1u);

    // Row 2 is listing 4. It has just the first map number, so the address link carries 4, and the
    // room code -2 is written as its abbreviation.
    RVTableCell& index1 = tableAt(outer->Cells(2, 0), 1)->Cells(0, 0);
    EXPECT_EQ(index1.Item(itemsInStyle(index1, sAddr)[0]).Tag, 4);
    EXPECT_TRUE(textOf(index1).contains(QString::fromUtf8("Комнат: СРТ")));
    EXPECT_TRUE(textOf(index1).contains(QString::fromUtf8("|Контактный телефон: 456")));
    // The last listing has no map number, agency or phone. Its address is plain text, and the
    // source is what closes its details.
    RVTableCell& last = tableAt(outer->Cells(3, 0), 1)->Cells(0, 0);
    EXPECT_EQ(itemsInStyle(last, sAddrNoJump).size(), 1u);
    EXPECT_TRUE(textOf(last).contains(QString::fromUtf8("|Комнат: 1|")));
    EXPECT_TRUE(textOf(last).endsWith(QString::fromUtf8("|Источник: газета")));
}

// Guards two shortcuts of the document code: printing whole prices quickly, and showing the
// captions for rows that repeat a deal type and room count.
TEST(RealtyDocument, PriceTextsAndCaptionsOfRepeatedKeys) {
    // Whole prices take a shortcut that must print as the general notation does.
    for (double price : {1.0, 1500.0, 9999.0, 123456789012345.0, 999999999999999.0, 1e15, 2.5e15, 0.25, 2500.5})
        EXPECT_EQ(NedvPriceText(price), plat::FloatToStr(price) + QString::fromUtf8(" т.р.")) << price;
    for (double price : {0.0, -0.0, -5.0, std::nan("")})
        EXPECT_EQ(NedvPriceText(price), QString::fromUtf8("дог.")) << price;

    // Listings of one deal type and room count each show their captions.
    TBase base;
    TOptions options;
    auto type = std::make_shared<TNedvType>();
    type->Name = QString::fromUtf8("Продажа");
    type->Value = 3;
    base.NedvTypes = {type};
    // Listing 3 breaks the run of equal keys on purpose: the row after it must show its deal type
    // again, not the blank of its neighbour.
    for (int id = 1; id <= 4; ++id) {
        auto n = std::make_shared<TNedv>();
        n->Id = id;
        n->Types = id == 3 ? 3 : 0; // positions; position 3 has no type, whatever the Values
        n->Komnat = 2;
        n->S = QString::number(id);
        n->Adress = "A";
        base.Nedv.push_back(n);
    }
    plat::RVData root;
    BuildRealtyDocument(root, {&base, &options, {}}, 0);
    RVTable* outer = tableAt(root);
    ASSERT_NE(outer, nullptr);
    ASSERT_EQ(outer->RowCount(), 4);
    const char* expected[] = {"Продажа: 2к  (1)|A|Подробнее.. ", "Продажа: 2к  (2)|A|Подробнее.. ",
                              " 2к  (3)|A|Подробнее.. ", "Продажа: 2к  (4)|A|Подробнее.. "};
    for (int r = 0; r < 4; ++r)
        EXPECT_EQ(textOf(tableAt(outer->Cells(r, 0))->Cells(0, 0)), QString::fromUtf8(expected[r])) << r;
}

// Covers the two pages without listings, the hint with the agencies (mode 2) and the notice that
// nothing was found (mode 1).
TEST(RealtyDocument, HintAndNothingFound) {
    TBase base;
    TOptions options;
    const auto agent = [](int id, const char* name, int count, bool picture) {
        auto a = std::make_shared<TNedvAgent>();
        a->Id = id;
        a->Name = QString::fromUtf8(name);
        a->Count = count;
        if (picture) a->Image = QImage(4, 4, QImage::Format_RGB32);
        return a;
    };
    // The ids 3 and 5 differ from the positions 0 and 1, so the tags checked below prove that an
    // agency link carries the id. One agency has no picture, and its line starts directly with the
    // name.
    base.NedvAgents = {agent(3, "Ключ", 2, true), agent(5, "Дом", 0, false)};
    QImage button(16, 16, QImage::Format_RGB32);
    button.fill(Qt::blue);
    plat::RVData root;
    BuildRealtyDocument(root, {&base, &options, button}, 2);
    EXPECT_EQ(base.NedvMode, 2);
    RVTableCell& cell = tableAt(root)->Cells(0, 0);
    EXPECT_EQ(textOf(cell),
              QString::fromUtf8(
                  "Для поиска недвижимости нажмите соответсвующую кнопку на панели инструментов ([pic])|"
                  "|Агентства недвижимости:|[pic]Ключ (2)||Дом (0)|||Показать все объявления"));
    // Item 0 is the sentence up to the bracket and item 1 the picture inside it. The blue fill
    // identifies it as the button that was passed in.
    EXPECT_EQ(cell.Item(1).Picture.pixel(0, 0), button.pixel(0, 0));
    const std::vector<int> links = itemsInStyle(cell, sAgentLoad);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(cell.Item(links[0]).Tag, 3);
    EXPECT_EQ(cell.Item(links[1]).Tag, 5);
    EXPECT_EQ(itemsInStyle(cell, sAllListings).size(), 1u);

    plat::RVData none;
    BuildRealtyDocument(none, {&base, &options, {}}, 1);
    EXPECT_EQ(base.NedvMode, 1);
    EXPECT_EQ(textOf(tableAt(none)->Cells(0, 0)), QString::fromUtf8("Не найдено ни одного объявления"));
}

// Follows the links a user would click, one page leading to the next. The references to cells
// belong to the page they were taken from, so they are fetched anew after each jump that shows
// another page.
TEST_F(Realty, ClicksAndLinksOfTheView) {
    NdvDb db = fullNdv();
    db.Listings[0].IdMap2 = 2;
    TTown& t = open(db);
    giveMap(t);
    page().ShowAllNedv(t);
    // A click in the summary table expands that listing.
    RVTableCell& left = summaryLeft(0);
    // Expanding renders the list again, and the details table that was absent before can be found
    // afterwards.
    form->SelectCell(&left);
    EXPECT_TRUE(t.Base->Nedv[0]->Expanded);
    ASSERT_NE(details(0), nullptr);
    form->SelectCell(&outer()->Cells(1, 0)); // the outer table: nothing
    EXPECT_FALSE(t.Base->Nedv[1]->Expanded);

    // The address by map object ID (object 2 is at index 1); an unknown ID shows nothing.
    RVTableCell* d = details(0);
    const int adr = itemsInStyle(*d, sAddrIdMap).at(0);
    d->Item(adr).Tag = 2;
    // The tag was changed in the document behind the view's back, so the view is formatted again
    // before the link is looked up.
    page().rvNedvView->Format();
    jump(d, adr);
    EXPECT_EQ(blinked(t), std::vector<int32_t>{1});
    d->Item(adr).Tag = 999;
    page().rvNedvView->Format();
    jump(d, adr);
    EXPECT_TRUE(blinked(t).empty());

    // The agency of the listing: its listings, without a second rendering.
    jump(d, itemsInStyle(*d, sAgentShow).at(0));
    // Listing 2 stores the agency with a leading space and is found as well.
    EXPECT_EQ(idsOf(*t.Base), (std::set<int>{1, 2}));
    EXPECT_EQ(t.Base->NedvHeader, QString::fromUtf8("Ключ (2)"));
    // The agencies and their links.
    jump(&root(), itemsInStyle(root(), sAllAgents).at(0));
    EXPECT_EQ(t.Base->NedvMode, 2);
    // Coming through this link the page has no header, unlike the first opening of the tab, where
    // the header from connecting remains.
    EXPECT_TRUE(t.Base->NedvHeader.isEmpty());
    RVTableCell& hint = outer()->Cells(0, 0);
    jump(&hint, itemsInStyle(hint, sAgentLoad).at(1)); // "Дом"
    EXPECT_EQ(idsOf(*t.Base), (std::set<int>{3}));
    jump(&root(), itemsInStyle(root(), sAllAgents).at(0));
    RVTableCell& hint2 = outer()->Cells(0, 0);
    jump(&hint2, itemsInStyle(hint2, sAgentLoad).at(2)); // "Битый": no listings
    EXPECT_EQ(t.Base->NedvMode, 1);
    EXPECT_EQ(textOf(outer()->Cells(0, 0)), QString::fromUtf8("Не найдено ни одного объявления"));
    page().ShowRealty(t, 2);
    RVTableCell& hint3 = outer()->Cells(0, 0);
    jump(&hint3, itemsInStyle(hint3, sAllListings).at(0));
    EXPECT_EQ(t.Base->Nedv.size(), 11u);
    EXPECT_EQ(t.Base->NedvHeader, QString::fromUtf8("Найдено: (11)"));
    // Wherever the links led, the results tab of the real estate is the one in front.
    EXPECT_EQ(form->spcNavigate->currentWidget(), form->stsNedv);
}

// Rows of a long list are built in portions. TotalRows() gives the full length from the start,
// while RowCount() grows as the view is scrolled.
TEST_F(Realty, ALongListBuildsItsListingsAsTheViewScrollsToThem) {
    NdvDb db = fullNdv();
    // Adds 300 listings to the eleven of the standard set, 311 in all, with ids 1000 to 1299. The
    // last one gets a map object so that its link can be followed at the end.
    for (int i = 0; i < 300; ++i)
        db.Listings.push_back(listing(1000 + i, 0, 101, 2, 100 + i));
    db.Listings.back().IdMap2 = 2;
    TTown& t = open(db);
    giveMap(t);
    page().ShowAllNedv(t);
    const int total = static_cast<int>(t.Base->Nedv.size());
    ASSERT_EQ(total, 311);
    EXPECT_EQ(outer()->TotalRows(), total);
    EXPECT_LT(outer()->RowCount(), total);

    plat::RichView& view = *page().rvNedvView;
    // Each jump to the end asks for more rows and so moves the end further down. The limit of 40
    // steps turns a list that never completes into a failed assertion instead of an endless loop.
    for (int step = 0; step < 40 && !view.Rendering()->Complete(); ++step)
        view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    ASSERT_TRUE(view.Rendering()->Complete());
    ASSERT_EQ(outer()->RowCount(), total);
    // The last portion may have lengthened the page once more, so the view is moved to the final
    // end.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->maximum());
    const int last = total - 1;
    TNedv& n = *t.Base->Nedv.back();
    EXPECT_TRUE(textOf(summaryLeft(last)).contains(n.Adress));

    // Its summary expands it where it stands, and its address shows its map object.
    form->SelectCell(&summaryLeft(last));
    EXPECT_TRUE(n.Expanded);
    RVTableCell* d = details(last);
    ASSERT_NE(d, nullptr);
    jump(d, itemsInStyle(*d, sAddrIdMap).at(0));
    EXPECT_EQ(blinked(t), std::vector<int32_t>{1});
}

// Three marker sets are updated in a fixed order: logo, organisations, then real estate. The
// real-estate call comes when the listings are already loaded, as the count of 11 in its record
// shows.
TEST_F(Realty, MarkersGoAfterTheLogoNotesAreCleared) {
    TTown& t = open();
    QStringList calls;
    // The markers are only recorded; the redraw is the map's own, recorded as it paints.
    testsupport::MapMarkersRecorder markers;
    // A redraw request is passed on to the map and not noted here. The word "redraw" is written
    // when the map has painted, so the record shows an actual painting and its place among the
    // calls.
    markers.OnCall = [&](const QString& call, TTown& town) {
        if (call == "nedv")
            calls << QString("nedv %1").arg(town.Base->Nedv.size());
        else if (call == "redraw")
            form->MapClicks->redrawMap(town);
        else
            calls << call;
    };
    page().SetMarkers(markers);
    giveMap(t).OnAfterRisovan = [&](QPainter&) { calls << "redraw"; };
    page().ShowAllNedv(t);
    // At least three, because painting may add further entries; the first three are compared
    // exactly.
    ASSERT_GE(calls.size(), 3);
    EXPECT_EQ(calls.mid(0, 3), (QStringList{"logo", "org", "nedv 11"}));
    // The results tab shown again: the current mode, then markers and a redraw.
    form->spcNavigate->setCurrentWidget(form->stsSprav);
    calls.clear();
    form->spcNavigate->setCurrentWidget(form->stsNedv);
    // The first three calls belong to rendering the current mode again, the other three and the
    // redraw to the tab being shown.
    EXPECT_EQ(calls, (QStringList{"logo", "org", "nedv 11", "logo", "org", "nedv 11", "redraw"}));
    EXPECT_FALSE(form->sBHistoryBack->isEnabled());
    EXPECT_FALSE(form->SpeedButton2->isEnabled());
    EXPECT_EQ(t.Base->NedvMode, 0);
}

// Prepares the town by hand instead of through activate(), which would connect the database. Mode
// -1 marks a town whose page was not shown yet, and opening the tab has to connect it and choose
// the hint.
TEST_F(Realty, FirstShowOfTheTabConnectsAndShowsTheHint) {
    add("Town", fullNdv());
    scan();
    TTown& t = townNamed("Town");
    World->Current = World->IndexOfTown("Town");
    t.Base = std::make_unique<TBase>();
    t.Options = std::make_unique<TOptions>();
    ASSERT_EQ(t.Base->NedvMode, -1);
    form->spcNavigate->setCurrentWidget(form->stsNedv);
    EXPECT_EQ(t.Base->NedvMode, 2);
    EXPECT_EQ(t.Base->NedvAgents.size(), 3u);
    EXPECT_EQ(itemsInStyle(outer()->Cells(0, 0), sAgentLoad).size(), 3u);
    EXPECT_EQ(root().Item(0).Text, QString::fromUtf8("Недвижимость"));
}

// A rendering lets events through while it runs, so a second request can arrive in the middle. The
// flag NedvRendering makes that one return at once, or two renderings would change the same
// document.
TEST_F(Realty, ARenderingAskedForDuringOneReturnsAtOnce) {
    TTown& t = open();
    page().ShowAllNedv(t);
    int nested = 0;
    // A timer of 0 fires as soon as events are handled. Nothing else handles them between here and
    // the count check, so a count of 1 proves the call came from inside the rendering.
    QTimer::singleShot(0, form.get(), [&] {
        EXPECT_TRUE(t.Base->NedvRendering);
        page().ShowRealty(t, 1);
        ++nested;
    });
    page().ShowRealty(t, 0);
    EXPECT_EQ(nested, 1);
    EXPECT_FALSE(t.Base->NedvRendering);
    // The nested call asked for mode 1, "nothing found". Mode 0 and eleven rows show that it was
    // dropped and not carried out later.
    EXPECT_EQ(t.Base->NedvMode, 0);
    EXPECT_EQ(outer()->RowCount(), 11);
}

// The button is a toggle: the first click opens the search page in the tool panel and stores its
// number, the second closes the panel and stores -1.
TEST_F(Realty, ModuleButtonOpensAndClosesThePage) {
    TTown& t = open();
    // Closed on purpose, so that the later check can't pass on the connection made by open().
    DataModule1->ADONedvConnect.Close();
    form->NedvBtn->click();
    EXPECT_TRUE(form->sToolPanel->isVisible());
    EXPECT_EQ(form->sPageControl1->currentWidget(), form->sTabSheet3);
    EXPECT_EQ(form->sToolPanel->height(), 300);
    EXPECT_EQ(t.Options->ToolPage, 4);
    // The button connects the real-estate database itself.
    EXPECT_TRUE(DataModule1->ADONedvConnect.Connected());
    form->NedvBtn->click();
    EXPECT_FALSE(form->sToolPanel->isVisible());
    EXPECT_EQ(t.Options->ToolPage, -1);
}

// Tab goes through the search page as it reads: deal type and update, the
// districts, the rooms, the prices, then "Найти"; the hidden agency list last.
TEST_F(Realty, TabWalksTheSearchPageInItsOrder) {
    // Tab follows the layout, and the numbers in the object names don't: the ten district boxes
    // come first, then the room boxes 8 to 13.
    const std::vector<std::string> order = {
        "scbNedvTypes",   "sbNedvUpdate",   "sCheckBox1",  "sCheckBox2",  "sCheckBox6",  "sCheckBox4",
        "sCheckBox5",     "sCheckBox3",     "sCheckBox7",  "sCheckBox14", "sCheckBox15", "sCheckBox16",
        "sCheckBox8",     "sCheckBox9",     "sCheckBox10", "sCheckBox11", "sCheckBox12", "sCheckBox13",
        "seNedvPriceBeg", "seNedvPriceEnd", "sbNedvFind",  "scbAgent"};
    EXPECT_EQ(testsupport::FocusOrderBelow(form->sTabSheet3), order);
}

// The update replaces ndv.db on disk, so the connection has to be closed before the dialog runs
// and opened again afterwards, whatever the answer.
TEST_F(Realty, ModuleUpdateClosesTheDatabaseWhileItRuns) {
    TTown& t = open();
    t.Options->VerNdv = 3;
    // Without an update check nothing is offered.
    page().SetUpdate(nullptr);
    page().sbNedvUpdate->click();
    EXPECT_TRUE(messages.shown.empty());

    testsupport::ModuleUpdateFake update;
    page().SetUpdate(&update);
    update.check = ModuleUpdateOffer::Check::Latest;
    // When the installed version is the latest, the user gets a message and the dialog isn't
    // shown.
    page().sbNedvUpdate->click();
    EXPECT_EQ(update.shows, 0);
    EXPECT_EQ(messages.texts(),
              QStringList{QString::fromUtf8(
                  "Вы имеете последнюю версию базы Недвижимости. \n\rОбновление не требуется. ")});

    update.check = ModuleUpdateOffer::Check::Offered;
    struct Answer {
        bool ok;
        const char* version;
        int expected;
    };
    // The version carries over from one round to the next. The first answer sets 7; "x" is no
    // number and "9" comes with a refusal, so both leave 7 in place.
    for (const Answer& a : {Answer{true, "7", 7}, Answer{true, "x", 7}, Answer{false, "9", 7}}) {
        // Starts as true, so a dialog that was not shown at all also fails the check below.
        bool connectedDuring = true;
        update.show = [&](QString& version) {
            connectedDuring = DataModule1->ADONedvConnect.Connected();
            // The new module arrives with a fourth deal type.
            NdvDb db = fullNdv();
            db.Sprav.push_back({4, QString::fromUtf8("Новое"), 3, 1});
            townbuilder::writeNdvDb(QDir(t.Folder).filePath("ndv.db"), db);
            version = a.version;
            return a.ok;
        };
        page().sbNedvUpdate->click();
        EXPECT_FALSE(connectedDuring);
        EXPECT_TRUE(DataModule1->ADONedvConnect.Connected());
        // The fourth type appears in all three rounds, the refused one included, so the page is
        // filled again from the file each time.
        EXPECT_EQ(page().scbNedvTypes->count(), 4);
        EXPECT_EQ(t.Options->VerNdv, a.expected) << a.version;
    }
    EXPECT_EQ(update.shows, 3);
    // Four checks were made, one for the latest version and three for offers. The click without an
    // update check is not among them.
    EXPECT_EQ(update.checks, std::vector<ModuleUpdateOffer::Module>(4, ModuleUpdateOffer::Module::Realty));
    // The fake lives on this test's stack, so the page must be given the form's own object again
    // before it goes away.
    page().SetUpdate(form->ModuleUpdates.get());
}

// A site that cannot be reached says so, and nothing more: the installed
// module is not called the latest when nobody could tell.
TEST_F(Realty, AnUnreachableUpdateSiteShowsOnlyTheFailure) {
    TTown& t = open();
    // Uses the real update dialog instead of the fake, with each download site pointed to a local
    // address where the download fails, so the test depends on no outside network.
    t.Options->TownKey = "alpha";
    for (QString& s : WebSites().Modules)
        s = "http://127.0.0.1:1/";
    TfUpdate dialog;
    form->SetModuleUpdateDialog(&dialog);
    page().sbNedvUpdate->click();
    // Detached before the local dialog is destroyed. The list of sites is shared by the whole
    // program, so it is restored too, or later tests would use the changed addresses.
    form->SetModuleUpdateDialog(nullptr);
    ResetWebSites();
    // An exact comparison: a second message, such as the one about the latest version, would fail
    // it.
    EXPECT_EQ(messages.texts(), QStringList{QString::fromUtf8("Ошибка при скачивании")});
    EXPECT_TRUE(DataModule1->ADONedvConnect.Connected());
}

// The Tag of the banner panel records whether the directory panel is hidden. Showing the
// real-estate page presses the button that brings it back, but just in that state, because
// otherwise nothing needs showing.
TEST_F(Realty, AHiddenDirectoryPanelIsShownAgain) {
    TTown& t = open();
    int shows = 0;
    QObject::connect(form->sSpeedButton5, &QToolButton::clicked, [&] { ++shows; });
    page().ShowRealty(t, 2);
    EXPECT_EQ(shows, 0);
    form->sBannerPanel->setProperty("Tag", 1);
    page().ShowRealty(t, 2);
    EXPECT_EQ(shows, 1);
}

// A check box laid out at least as large as it asks, with room for its whole caption.
static void expectWholeCaption(QCheckBox* box, const std::string& what) {
    // The size hints cover the whole box with its frame. The check further down measures the part
    // left for the caption, as the style itself computes it, against the width of the text in the
    // box's font.
    EXPECT_GE(box->height(), box->minimumSizeHint().height()) << what;
    EXPECT_GE(box->width(), box->sizeHint().width()) << what;
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    const QRect caption = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
    EXPECT_GE(caption.width(), QFontMetrics(box->font()).horizontalAdvance(box->text())) << what;
}

// The page is only 300 pixels high and the panel 355 wide: every count of districts,
// short names or long, lays its boxes apart, inside the page, each caption whole; so
// are the room boxes.
TEST_F(Realty, SearchPageBoxesNeverOverlapOrCutTheirCaptions) {
    // Ten long names, as many as there are boxes, so with 3, 9 or 10 districts each shown box gets
    // one.
    const QStringList longNames = {"Северо-Западный",  "Центральный",      "Железнодорожный", "Октябрьский",
                                   "Северо-Восточный", "Заречный",         "Индустриальный",  "Юго-Западный",
                                   "Вокзальный",       "Орджоникидзевский"};
    struct Case {
        QString town;
        int districts;
        QStringList names;
    };
    std::vector<Case> cases;
    for (int districts : {4, 7, 10, 12})
        cases.push_back({QString("Town%1").arg(districts), districts, {}});
    for (int districts : {3, 9, 10})
        cases.push_back({QString("Long%1").arg(districts), districts, longNames});
    for (const Case& c : cases)
        add(c.town, fullNdv(c.districts, c.names));
    scan();
    for (const Case& c : cases) {
        const std::string name = c.town.toStdString();
        activate(c.town);
        // The button toggles the page, so it is pressed only if the search page isn't already
        // open; pressing it for every town would close the page each second time.
        if (!form->sToolPanel->isVisible() || form->sPageControl1->currentWidget() != form->sTabSheet3)
            form->NedvBtn->click();
        ASSERT_TRUE(page().sgbNedvArea->isVisible());
        // The new captions lay out the boxes, then their area, then the page.
        for (int pass = 0; pass < 5; ++pass)
            QApplication::processEvents();
        QGroupBox* areaGroup = page().sgbNedvArea;
        auto* scroll = areaGroup->findChild<QScrollArea*>();
        ASSERT_NE(scroll, nullptr);
        // The short names all show at once; the long ones may need the scroll bar.
        if (c.names.isEmpty()) {
            // A maximum of 0 means there is nothing to scroll.
            EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0) << name;
        }
        // The page is open here, so isVisible() tells the boxes in use from the hidden ones. A box
        // scrolled out of sight still counts as visible to Qt.
        std::vector<QRect> boxes;
        for (QCheckBox* b : page().NedvAreaBoxes)
            if (b->isVisible()) boxes.push_back(b->geometry());
        ASSERT_EQ(boxes.size(), size_t(std::min(c.districts, 10)));
        const QRect group = areaGroup->contentsRect();
        for (size_t i = 0; i < boxes.size(); ++i) {
            // The shown boxes are the first ones of the list, so index i means the same box here
            // and in the rectangles collected above.
            QCheckBox* box = page().NedvAreaBoxes[i];
            // Scrolled to, each box lies whole inside the group.
            scroll->ensureWidgetVisible(box, 0, 0);
            QApplication::processEvents();
            EXPECT_TRUE(group.contains(QRect(box->mapTo(areaGroup, QPoint(0, 0)), box->size())))
                << name << " box " << i;
            EXPECT_TRUE(scroll->viewport()->rect().contains(
                QRect(box->mapTo(scroll->viewport(), QPoint(0, 0)), box->size())))
                << name << " box " << i;
            expectWholeCaption(box, name + " box " + std::to_string(i));
            // Compares each pair once. The rectangles were taken before scrolling and are relative
            // to the scrolled content, so moving the view doesn't change how they lie to each
            // other.
            for (size_t j = i + 1; j < boxes.size(); ++j)
                EXPECT_FALSE(boxes[i].intersects(boxes[j])) << name << " boxes " << i << " and " << j;
        }
        // The groups keep apart and inside the page.
        const QRect sheet = form->sTabSheet3->rect();
        const QRect area = page().sgbNedvArea->geometry();
        // The casts give the different widgets one common type, which a braced list in a
        // range-based loop needs.
        for (QWidget* other :
             {static_cast<QWidget*>(page().sGroupBox2), static_cast<QWidget*>(page().sgbNedvKomn),
              static_cast<QWidget*>(page().sGroupBox1), static_cast<QWidget*>(page().sbNedvFind),
              static_cast<QWidget*>(page().sbNedvUpdate)}) {
            EXPECT_TRUE(sheet.contains(other->geometry()))
                << name << " " << other->objectName().toStdString();
            EXPECT_FALSE(area.intersects(other->geometry()))
                << name << " " << other->objectName().toStdString();
        }
        EXPECT_TRUE(sheet.contains(area)) << name;
        // The room boxes beside the price keep their captions whole too.
        const QRect rooms = page().sgbNedvKomn->contentsRect();
        for (QCheckBox* box : page().NedvRoomBoxes) {
            const std::string which = name + " " + box->text().toStdString();
            expectWholeCaption(box, which);
            EXPECT_TRUE(rooms.contains(QRect(box->mapTo(page().sgbNedvKomn, QPoint(0, 0)), box->size())))
                << which;
        }
        EXPECT_FALSE(page().sgbNedvKomn->geometry().intersects(page().sGroupBox1->geometry())) << name;
    }
}

// A damaged ndv.db in the town folder: the page says so instead of running for
// ever or filling memory, and the file stays as it is.
TEST_F(Realty, ADamagedListingsDatabaseSaysSoInsteadOfBlocking) {
    // Low limits make the damaged databases fail quickly: 100 rows, 1 MiB in all and per cell, and
    // two million steps. The step limit is what ends a query that would yield rows without end.
    const testsupport::ModuleBudgetScope budget({.maxRows = 100, .maxBytes = 1 << 20, .maxSteps = 2000000,
                                                 .maxCellBytes = 1 << 20});
    using townbuilder::HostileModuleDb;
    const QString damaged = QString::fromUtf8("База данных недвижимости повреждена. Загрузите обновление модуля.");
    // Each entry passes one limit, for example a 3 MiB cell against 1 MiB allowed. The flag tells
    // when it shows: the first already fails while the page is being connected, the others connect
    // and fail once the listings are read.
    const struct {
        const char* what;
        HostileModuleDb db;
        bool connects; // the search page fills before the listings are asked for
    } cases[] = {
        {"rows past the budget", {HostileModuleDb::KeylessJoin, 300}, false},
        {"an endless view", {HostileModuleDb::EndlessView}, true},
        {"a huge text cell", {.kind = HostileModuleDb::HugeCell, .CellBytes = 3 << 20}, true},
        {"a generated blob", {.kind = HostileModuleDb::GeneratedBlob, .GeneratedBytes = 900000000}, true},
    };
    // The town starts without a database, and each round writes its own file into the same folder.
    // Activating the town again replaces the base, so no header or listing is left from the round
    // before.
    add("Town", std::nullopt);
    scan();
    const QString file = QDir(townNamed("Town").Folder).filePath("ndv.db");
    for (const auto& c : cases) {
        townbuilder::writeHostileNdvDb(file, c.db);
        // Read before the page opens the file, to compare it byte for byte afterwards: a failed
        // reading must not alter the database.
        const QByteArray bytes = testsupport::fileBytes(file);
        TTown& t = activate("Town");
        EXPECT_EQ(t.Base->NedvHeader, c.connects ? QString::fromUtf8("Недвижимость") : damaged) << c.what;
        page().ShowAllNedv(t);
        EXPECT_EQ(t.Base->NedvHeader, damaged) << c.what;
        // Rows read before the limit was reached are dropped as well, so no partial list is shown
        // as if it were complete.
        EXPECT_TRUE(t.Base->Nedv.empty()) << c.what;
        EXPECT_EQ(root().Item(0).Text, damaged) << c.what;
        EXPECT_EQ(testsupport::fileBytes(file), bytes) << c.what;
    }
    // The notice stands in the page itself, and no message box interrupts the user.
    EXPECT_TRUE(messages.shown.empty());
}
