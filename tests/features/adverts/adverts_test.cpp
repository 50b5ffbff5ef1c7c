/*
 * Tests the advertising of an opened town: banners that take turns, the two panel pictures, the
 * discount entry and the logos placed on the map. Each test writes a small town database, loads it
 * through the real form, then drives the feature by timer calls, clicks or menu triggers and reads
 * the result back from the labels, the town's base and the map objects. Pictures are plain single
 * colours, so one pixel tells which of them is on display. The database must be complete before
 * the load, because banners, panels and permanent logos are checked as they stand right after it.
 * Later steps within a test build on the state left by earlier ones.
 */
#include "features/adverts/adverts.h"

#include "features/mapclicks/map_clicks_feature.h"
#include "features/mapclicks/map_markers.h"
#include "features/userdata/user_data_feature.h"
#include "features/cards/card_list.h"
#include "features/mapclicks/map_markers.h"
#include "mainwindow/form1.h"
#include "map/cartorix.h"
#include "platform/richview_view.h"
#include "tests/mainwindow/town_fixture.h"
#include "towndata/town_setup.h"
#include "towndata/world.h"

#include <QBuffer>
#include <QFrame>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Encodes a single-colour picture in memory as BMP bytes, the form in which the banner and panel
// rows take their images.
QByteArray bmp(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bytes;
}

// Opens a town from a database that each test adjusts, and offers readers for what the form then
// shows. The public members serve the free check functions below, which are not derived from the
// fixture and cannot reach the protected ones.
class Adverts : public TownFixture {
protected:
    void SetUp() override {
        TownFixture::SetUp();
        installSetUp();
    }

    // Builds and loads the town "Alpha". The change is applied to the sample data before the files
    // are written; extraSql then runs on the finished info.db, for states the row lists cannot
    // express, such as a dropped table. The returned reference is the world's current town.
    TTown& open(const std::function<void(townbuilder::InfoDb&)>& change,
                const QString& extraSql = QString()) {
        townbuilder::InfoDb db = townbuilder::sampleInfoDb();
        db.Town.File = testtown::squareMapField();
        // The sample's own banners and panels go before the change runs, so a test sees just the
        // rows it adds and can count on their indexes.
        db.Banners.clear();
        db.Panels.clear();
        change(db);
        const QString f = addTown("Alpha", db);
        testtown::writeTownExtras(f);
        if (!extraSql.isEmpty()) {
            plat::db::Connection c;
            c.Open(QDir(f).filePath("info.db"));
            c.ExecSQL(extraSql);
        }
        scan();
        makeForm();
        // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
        // function that returns a reference.
        EXPECT_TRUE(LoadTown("Alpha", true));
        return *World->currentTown();
    }

public:
    TTown& openTown(const std::function<void(townbuilder::InfoDb&)>& change, const QString& extraSql) {
        return open(change, extraSql);
    }
    // The texts of the card list, tables included, one line each.
    static void collect(const plat::RVData& data, QStringList& lines) {
        // Depth first: an item's own text comes before the texts of its table cells, and a cell
        // may itself hold tables.
        for (const plat::RVItem& item : data.Items()) {
            lines << item.Text;
            if (!item.Table) continue;
            for (int r = 0; r < item.Table->RowCount(); ++r)
                for (int c = 0; c < item.Table->ColCount(); ++c) collect(item.Table->Cells(r, c), lines);
        }
    }
    QString listText() const {
        QStringList lines;
        collect(form->rvFull->Data(), lines);
        return lines.join(u'\n');
    }
    AdvertsFeature& adverts() const { return *form->Adverts; }
    // Coordinates are those of the label's pixmap, not of the source bitmap, so a point beyond a
    // small banner can still be read.
    QColor bannerAt(int x, int y) const { return form->BannerImage->pixmap().toImage().pixelColor(x, y); }
};

TEST_F(Adverts, BannersTakeTurns) {
    TTown& town = open([](townbuilder::InfoDb& db) {
        db.Banners = {{0, 11, bmp(300, 60, Qt::red)}, {0, 0, bmp(300, 60, Qt::green)}, {0, 0, bmp(100, 20, Qt::blue)}};
    });
    ASSERT_EQ(town.Base->BannerCount, 3);
    EXPECT_EQ(town.Base->Banners[0]->IdMain, 11);
    EXPECT_EQ(form->BannerTimer->interval(), 5000);
    EXPECT_TRUE(form->BannerTimer->isActive());
    // The load has already put a banner up. Its index is read back rather than assumed, and the
    // label is compared with that banner's own colour.
    const int first = town.Base->BannerIndex;
    EXPECT_EQ(bannerAt(10, 10), QColor(town.Base->Banners[static_cast<size_t>(first)]->Bitmap.pixelColor(0, 0)));
    EXPECT_EQ(form->BannerImage->pixmap().size(), QSize(281, 57)) << "the top-left part, not scaled";

    // From the first banner on, in turn, and round again.
    town.Base->BannerIndex = -1;
    // Each tick moves the index on by one before drawing: -1 gives 0 (red), then 1 (green), 2
    // (blue), and the fourth tick wraps to 0.
    form->Adverts->BannerTimerTimer();
    EXPECT_EQ(bannerAt(10, 10), QColor(Qt::red));
    form->Adverts->BannerTimerTimer();
    EXPECT_EQ(bannerAt(10, 10), QColor(Qt::green));
    form->Adverts->BannerTimerTimer();
    EXPECT_EQ(bannerAt(10, 10), QColor(Qt::blue));
    // The point (200, 40) lies outside the 100 x 20 blue banner but inside the 281 x 57 area that
    // the green one had filled.
    EXPECT_EQ(bannerAt(200, 40), QColor(Qt::white)) << "nothing of the larger previous banner stays";
    form->Adverts->BannerTimerTimer();
    EXPECT_EQ(bannerAt(10, 10), QColor(Qt::red));
    // A right click advances at once; a left one does not.
    QTest::mouseClick(form->BannerImage, Qt::LeftButton);
    EXPECT_EQ(bannerAt(10, 10), QColor(Qt::red));
    QTest::mouseClick(form->BannerImage, Qt::RightButton);
    EXPECT_EQ(bannerAt(10, 10), QColor(Qt::green));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(Adverts, NoBannersDoNothing) {
    TTown& town = open([](townbuilder::InfoDb&) {});
    EXPECT_EQ(town.Base->BannerCount, 0);
    // -1 means that no banner is selected; neither a tick nor a right click may move it while the
    // list is empty.
    EXPECT_EQ(town.Base->BannerIndex, -1);
    form->Adverts->BannerTimerTimer();
    QTest::mouseClick(form->BannerImage, Qt::RightButton);
    EXPECT_EQ(town.Base->BannerIndex, -1);
    EXPECT_TRUE(form->BannerImage->pixmap().isNull());
}

// A banner that cannot be read stays in the turn as an empty image; Error#22
// only while errors are shown.
void checkDamagedBanner(Adverts& f, TTown& town, testsupport::MessageRecorder& messages, bool showErrors) {
    ASSERT_EQ(town.Base->BannerCount, 2);
    EXPECT_TRUE(town.Base->Banners[1]->Bitmap.isNull());
    // Counted before any tick, so the message comes from loading the town, not from showing the
    // banner.
    EXPECT_EQ(messages.texts().filter(QStringLiteral("Error#22")).size(), showErrors ? 1 : 0);
    // From index 0 the next tick reaches the damaged banner at 1, which draws as white; the one
    // after wraps to the red banner.
    town.Base->BannerIndex = 0;
    f.adverts().BannerTimerTimer();
    EXPECT_EQ(f.bannerAt(10, 10), QColor(Qt::white));
    f.adverts().BannerTimerTimer();
    EXPECT_EQ(f.bannerAt(10, 10), QColor(Qt::red));
}

// The readable banner comes first, so index 1 is the damaged one.
const auto damaged = [](townbuilder::InfoDb& db) {
    db.Banners = {{0, 0, bmp(50, 50, Qt::red)}, {0, 0, QByteArray("not a picture")}};
};

TEST_F(Adverts, DamagedBannerWithErrorsShown) {
    // Must be set before open() runs, because the load itself reports the unreadable picture.
    ShowErrorMessages = true;
    checkDamagedBanner(*this, open(damaged), messages, true);
}

TEST_F(Adverts, DamagedBannerQuietly) {
    ShowErrorMessages = false;
    checkDamagedBanner(*this, open(damaged), messages, false);
}

TEST_F(Adverts, PanelWithOneRow) {
    TTown& town = open([](townbuilder::InfoDb& db) { db.Panels = {{5, 21, bmp(60, 30, Qt::red)}}; });
    ASSERT_EQ(town.Base->Panels.size(), 1u);
    EXPECT_EQ(town.Base->Panels[0]->Id, 5);
    form->Adverts->ShowPanelImages(town);
    EXPECT_EQ(form->ImPanel->pixmap().size(), QSize(60, 30));
    // The Tag carries the second value of the row, the card to open on a click, while the first is
    // the panel's own Id.
    EXPECT_EQ(form->ImPanel->property("Tag").toInt(), 21);
    EXPECT_EQ(form->ImPanel->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(form->imPanel2->pixmap().isNull());
    // The picture's width plus 3: 60 + 3 = 63. A second panel adds its own width, as the next test
    // shows with 60 + 3 + 40 = 103.
    EXPECT_EQ(form->sRecBtnPanel->width(), 63);
}

TEST_F(Adverts, PanelsWithTwoOfThreeRows) {
    TTown& town = open([](townbuilder::InfoDb& db) {
        db.Panels = {{5, 21, bmp(60, 30, Qt::red)}, {6, 22, bmp(40, 30, Qt::blue)}, {7, 23, bmp(40, 30, Qt::green)}};
    });
    ASSERT_EQ(town.Base->Panels.size(), 2u) << "only the first two rows";
    form->Adverts->ShowPanelImages(town);
    EXPECT_EQ(form->imPanel2->pixmap().size(), QSize(40, 30));
    EXPECT_EQ(form->imPanel2->property("Tag").toInt(), 22);
    EXPECT_EQ(form->sRecBtnPanel->width(), 60 + 3 + 40);
}

// ---- Clicks on advertisements

TEST_F(Adverts, BannerAndPanelClicksShowTheirCard) {
    // Three kinds of target: cards 102 and 103 exist, 0 stands for no card, and 999 is absent from
    // the directory.
    TTown& town = open([](townbuilder::InfoDb& db) {
        db.Banners = {{0, 102, bmp(50, 20, Qt::red)}, {0, 0, bmp(50, 20, Qt::green)}, {0, 999, bmp(50, 20, Qt::blue)}};
        db.Panels = {{5, 103, bmp(60, 30, Qt::red)}, {6, 0, bmp(40, 30, Qt::blue)}};
    });
    form->Adverts->ShowPanelImages(town);
    TBase& base = *town.Base;
    const QString tree = QString::fromUtf8("Выбрано: Ёлка");

    // The banner shown names the card; a left click lists it alone.
    base.BannerIndex = 0;
    QTest::mouseClick(form->BannerImage, Qt::LeftButton);
    EXPECT_EQ(base.Header, tree);
    ASSERT_EQ(base.Mains.size(), 1u);
    EXPECT_EQ(base.Mains[0]->Id, 102);
    EXPECT_EQ(base.BannerIndex, 0) << "a left click does not turn the banners";

    // A banner of no card (0) does nothing; one of a card the directory lacks: mode 5.
    base.BannerIndex = 1;
    // The handler is called directly here. The header still naming the previous card shows that
    // this call left the result alone.
    form->Adverts->BannerImageClick();
    EXPECT_EQ(base.Header, tree);
    base.BannerIndex = 2;
    form->Adverts->BannerImageClick();
    EXPECT_TRUE(base.Mains.empty());
    EXPECT_TRUE(listText().contains(CardListMessages(5).value(0))) << listText().toStdString();

    // Panels by their Tag; Tag 0 leaves the previous result and its title alone.
    QTest::mouseClick(form->ImPanel, Qt::LeftButton);
    EXPECT_EQ(base.Header, QString::fromUtf8("Выбрано: Аптека"));
    ASSERT_EQ(base.Mains.size(), 1u);
    // The handler takes the clicked label as its argument and reads the Tag from it; this second
    // panel was given card 0.
    form->Adverts->ImPanelClick(form->imPanel2);
    EXPECT_EQ(base.Header, QString::fromUtf8("Выбрано: Аптека"));
    ASSERT_EQ(base.Mains.size(), 1u);
    EXPECT_EQ(base.Mains[0]->Id, 103);
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(u'|').toStdString();
}

TEST_F(Adverts, NoBannerShownClickDoesNothing) {
    TTown& town = open([](townbuilder::InfoDb&) {});
    // A marker text that would be overwritten if the click started a search.
    town.Base->Header = QStringLiteral("before");
    QTest::mouseClick(form->BannerImage, Qt::LeftButton);
    EXPECT_EQ(town.Base->Header, QStringLiteral("before"));
}

// The discount entry shows its rubric as the rubric list does, under the rubric's
// own header; an empty one keeps "% Скидки %" and is not asked again.
TEST_F(Adverts, DiscountEntryShowsItsRubric) {
    TTown& town = open([](townbuilder::InfoDb&) {});
    TBase& base = *town.Base;
    const std::optional<int32_t> shops = RubricIdByName(base, QString::fromUtf8("Магазины"));
    ASSERT_TRUE(shops);
    town.Options->DTop = *shops;
    // The tool page, the pressed button and the hidden list are put into the opposite of the
    // expected state, so each later check proves a change.
    town.Options->ToolPage = 4;
    form->NedvBtn->setChecked(true);
    form->rvFull->setVisible(false);
    form->nDiscont->trigger();
    EXPECT_EQ(base.Header, QString::fromUtf8("Рубрика: Магазины"));
    EXPECT_EQ(base.Mains.size(), 2u);
    EXPECT_EQ(town.Options->ToolPage, -1);
    EXPECT_FALSE(form->NedvBtn->isChecked());
    // isHidden() looks at the widget's own flag; isVisible() would also need its parent windows to
    // be on screen.
    EXPECT_FALSE(form->rvFull->isHidden());
    // Under the rubric's header the entry asks again.
    base.Mains.clear();
    // The result was emptied by hand, so finding two cards again proves that the rubric was really
    // read a second time.
    form->nDiscont->trigger();
    EXPECT_EQ(base.Mains.size(), 2u);
    // A discount rubric without cards: the empty list under "% Скидки %", asked once.
    town.Options->DTop = 9999;
    form->nDiscont->trigger();
    EXPECT_EQ(base.Header, QString::fromUtf8("% Скидки %"));
    EXPECT_EQ(base.CardMode, 3);
    // The emptied SQL text serves as a probe: a new query would fill it again.
    DataModule1->QMain.SQL.clear();
    form->nDiscont->trigger();
    EXPECT_TRUE(DataModule1->QMain.SQL.isEmpty()); // no query ran
}

// ---- Logos on the map

TZEVMapZametka noteOf(TCartorix& map, int index) {
    TZEVMapZametka note;
    map.GetZametkaOf(map.Objects().at(size_t(index)), note);
    return note;
}

// Loading makes the object current for GetNode, which then delivers its nodes by number until it
// returns false. The call therefore changes which object the map has loaded.
std::vector<TMapPoint> nodesOf(TCartorix& map, int index) {
    map.LoadObject(index);
    std::vector<TMapPoint> out;
    float x = 0, y = 0;
    for (int i = 0; map.GetNode(i, x, y); ++i) out.push_back({x, y});
    return out;
}

// The expected outline of a point's small ellipse, one unit wide and centred on it: (10, 20) gives
// corners from (9.5, 19.5) to (10.5, 20.5). Halves are exact in float, so the nodes can be
// compared for equality.
std::vector<TMapPoint> square(float x, float y) {
    return {{x - 0.5f, y - 0.5f}, {x + 0.5f, y - 0.5f}, {x + 0.5f, y + 0.5f}, {x - 0.5f, y + 0.5f}};
}

// One placed logo with a picture, one permanent logo, and four card logo places. Card 101 has two
// places and card 12 is not in the rubric shown later, which covers repeated and unused places.
const auto withLogos = [](townbuilder::InfoDb& db) {
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(QColor(255, 0, 255));
    QByteArray file;
    QBuffer buffer(&file);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "BMP");
    // Id, card, picture, x0, y0, x1, y1, x2, y2, x4, y4.
    db.Logos = {{1, 101, file, 10, 20, 100, 200, 150, 260, 30, 40}};
    db.PermanentLogos = {{7, 5, 6, 50, 60}};
    db.CardLogos = {{101, 0, 0, 300, 400}, {102, 0, 0, 500, 600}, {101, 0, 0, 310, 410}, {12, 0, 0, 1, 1}};
};

TEST_F(Adverts, PermanentLogosAfterTheMapLoad) {
    // A placement whose logo row is missing places nothing.
    TTown& town = open(withLogos, QStringLiteral("INSERT INTO logo_kord (id_logo, x0, y0, x1, y1, x2, y2, x4, y4) "
                                                 "VALUES (55, 1, 1, 2, 2, 3, 3, 4, 4)"));
    TCartorix& map = *town.Map;
    const TBase& base = *town.Base;
    // The map's own two objects come first, then bitmap, line and ellipse for the placed logo,
    // then note, line and ellipse for the permanent one. Hence the table below starts at index 2.
    ASSERT_EQ(map.ObjectCount(), 2 + 3 + 3);
    const struct {
        int index;
        uint8_t kind;
        int32_t cls, layer;
    } objects[] = {{2, cBitmap, 99, 49}, {3, cLine, 99, 48},    {4, cEllipse, 99, 48},
                   {5, cZametka, 98, 48}, {6, cLine, 0, 47}, {7, cEllipse, 0, 47}};
    for (const auto& o : objects) {
        SCOPED_TRACE(o.index);
        const TZEVMapObjectMem& m = map.Objects()[size_t(o.index)];
        EXPECT_EQ(m.Kind, o.kind);
        EXPECT_EQ(m.Class, o.cls);
        EXPECT_EQ(m.Layer, o.layer);
        EXPECT_EQ(m.Alpha, 255);
        if (o.kind != cBitmap && o.kind != cZametka) {
            EXPECT_EQ(m.PenColor, 0);
            EXPECT_EQ(m.Width, 0);
        }
        if (o.kind == cEllipse) {
            EXPECT_EQ(m.BrushColor, 0);
            EXPECT_EQ(m.BrushStyle, 0) << "solid";
        }
    }
    TBitmapBlock block;
    map.GetBitmapBlockOf(map.Objects()[2], block);
    // The four corners are spanned from two opposite points of the row, (100, 200) and (150, 260).
    EXPECT_EQ(block.Corners, (std::array<TMapPoint, 4>{TMapPoint{100, 200}, {150, 200}, {150, 260}, {100, 260}}));
    EXPECT_EQ(block.Format, 0);
    EXPECT_EQ(block.Transparent, 1);
    // The transparent colour equals the picture's fill, 255, 0, 255.
    EXPECT_EQ(block.TransparentColor, 0xFF00FFu);
    EXPECT_FALSE(QImage::fromData(block.Image, "BMP").isNull());
    // The line runs from the row's first point to its last, and the ellipse sits on the first.
    EXPECT_EQ(nodesOf(map, 3), (std::vector<TMapPoint>{{10, 20}, {30, 40}}));
    EXPECT_EQ(nodesOf(map, 4), square(10, 20));
    const TZEVMapZametka note = noteOf(map, 5);
    EXPECT_EQ(note.X, 50);
    EXPECT_EQ(note.Y, 60);
    EXPECT_EQ(note.Library, QStringLiteral("tar-vin"));
    EXPECT_EQ(note.Picture, QStringLiteral("logo_7"));
    EXPECT_EQ(note.Text, QStringLiteral("7;"));
    // Here the ellipse sits at the far end: the line leaves the note at (50, 60) and ends at (5,
    // 6).
    EXPECT_EQ(nodesOf(map, 6), (std::vector<TMapPoint>{{50, 60}, {5, 6}}));
    EXPECT_EQ(nodesOf(map, 7), square(5, 6));

    // Each recorded index is the object count before its posting.
    ASSERT_EQ(base.LogoNotes.size(), 2u);
    EXPECT_EQ(base.LogoNotes[0].NoteIndex, 2);
    EXPECT_EQ(base.LogoNotes[0].Id, 101);
    EXPECT_EQ(base.LogoNotes[1].NoteIndex, 5);
    EXPECT_EQ(base.LogoNotes[1].Id, 7);
    // The icon list keeps row order and repeats card 101, whereas the places below are grouped
    // under their card.
    EXPECT_EQ(base.LogoIconIds, QStringLiteral("101;102;101;12;"));
    EXPECT_EQ(base.CardLogoPlaces.at(101), (std::vector<std::pair<int32_t, int32_t>>{{300, 400}, {310, 410}}));
    EXPECT_TRUE(messages.shown.empty());
}

// Opens the town with the permanent logo table dropped. The placed logo is posted before that
// table is read, so one of the usual two logo notes survives. The flag has to be set first, as the
// error arises during the load.
void checkBrokenLogoTable(Adverts& f, testsupport::MessageRecorder& messages, bool show) {
    ShowErrorMessages = show;
    TTown& town = f.openTown(withLogos, QStringLiteral("DROP TABLE logo_p"));
    EXPECT_EQ(messages.texts().filter(QStringLiteral("Error#17")).size(), show ? 1 : 0);
    // What came before the failure stays, and the town opens.
    EXPECT_EQ(town.Base->LogoNotes.size(), 1u);
    EXPECT_TRUE(town.Opened);
}

TEST_F(Adverts, BrokenLogoTableWithErrorsShown) {
    checkBrokenLogoTable(*this, messages, true);
}

TEST_F(Adverts, BrokenLogoTableQuietly) {
    checkBrokenLogoTable(*this, messages, false);
}

// The card logo notes of the map: identities of every other object.
std::vector<int32_t> staticIds(const TCartorix& map) {
    // Route markers are left out as well as card logo notes, since both come and go. Comparing the
    // ordered identities then reveals a deleted or shifted object.
    std::vector<int32_t> ids;
    for (const auto& o : map.Objects())
        if (!(o.Kind == cZametka && (o.Class == kCardLogoClass || o.Class == kMarkerClass))) ids.push_back(o.ID);
    return ids;
}

// Finds the notes by walking the map itself, independently of the list kept in the base, so the
// two can be checked against each other. Yields each note's x and text.
std::vector<std::pair<int32_t, QString>> cardLogoNotes(TCartorix& map) {
    std::vector<std::pair<int32_t, QString>> out;
    for (int i = 0; i < map.ObjectCount(); ++i) {
        const TZEVMapObjectMem& o = map.Objects()[size_t(i)];
        if (o.Kind == cZametka && o.Class == kCardLogoClass) {
            const TZEVMapZametka n = noteOf(map, i);
            EXPECT_EQ(o.Layer, 56);
            // The picture name is built from the text without its closing semicolon: "101;" gives
            // "logo_101".
            EXPECT_EQ(n.Picture, QStringLiteral("logo_") + n.Text.chopped(1));
            out.emplace_back(int32_t(n.X), n.Text);
        }
    }
    return out;
}

TEST_F(Adverts, OneSetOfCardLogoNotesThroughEveryFlow) {
    TTown& town = open(withLogos);
    TCartorix& map = *town.Map;
    TBase& base = *town.Base;
    // Taken before any card list is drawn, as the reference for every later step.
    const std::vector<int32_t> before = staticIds(map);
    const std::vector<std::pair<int32_t, QString>> expected = {
        {300, QStringLiteral("101;")}, {310, QStringLiteral("101;")}, {500, QStringLiteral("102;")}};
    // Run after each flow: the map must hold exactly the expected notes, and the base must list
    // three references that still point at them. An index left over from an earlier set would hit
    // another object or text.
    const auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        std::vector<std::pair<int32_t, QString>> notes = cardLogoNotes(map);
        // Sorted because the order in which the notes were posted does not matter here.
        std::sort(notes.begin(), notes.end());
        EXPECT_EQ(notes, expected);
        EXPECT_EQ(base.CardLogoNotes.size(), 3u);
        for (const TNoteRef& r : base.CardLogoNotes) {
            EXPECT_EQ(map.Objects()[size_t(r.NoteIndex)].Class, kCardLogoClass);
            EXPECT_EQ(noteOf(map, r.NoteIndex).Text, QString::number(r.Id) + u';');
        }
        EXPECT_EQ(staticIds(map), before) << "no map object deleted or moved";
    };
    // Cards 101 and 102 (two notes for 101), rendered twice.
    form->UserData->rubrics().ShowRubric(*RubricIdByName(base, QString::fromUtf8("Магазины")));
    check("first rendering");
    form->ShowCardList(1);
    check("second rendering");
    // What a map click does at its end, twice.
    form->MapClicks->PutLogoNotes(town);
    // The second call has to replace the first set; adding to it would give six notes instead of
    // three.
    form->MapClicks->PutLogoNotes(town);
    check("map clicks");
    // The real-estate tab and a route take the notes and markers off.
    form->MapClicks->clearLogoNotes(town);
    form->MapClicks->clearOrgMarkers(town);
    // This marker stays on the map when the directory tab returns, so the card notes must come
    // back correctly beside an extra note.
    PutMarkerNote(base, map, 0, 5, 4); // a route stop
    EXPECT_TRUE(cardLogoNotes(map).empty());
    EXPECT_TRUE(base.CardLogoNotes.empty());
    form->stsSpravShow();
    check("directory tab again");
    // Cards without logo notes place none; an empty result none.
    base.Mains.erase(base.Mains.begin(), base.Mains.end());
    // The cards were removed by hand, so this rendering must take the old notes off without
    // placing new ones.
    form->ShowCardList(4);
    EXPECT_TRUE(cardLogoNotes(map).empty());
    EXPECT_EQ(staticIds(map), before);
}

} // namespace
