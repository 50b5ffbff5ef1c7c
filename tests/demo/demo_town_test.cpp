/*
 * Checks that the generated demo town is repeatable, has the promised sizes and is consistent
 * across its databases, map and icon library. Some tests build the town in memory and look at its
 * specifications; others write it to a temporary folder and read it back through the database,
 * map, icon and help classes. The two fixtures build their town once and share it between their
 * tests, which therefore must not change it. Tests that need other options build their own. Many
 * checks come in pairs: one that nothing is wrong, and one that enough rows or objects were there
 * to be checked.
 */
#include "features/mapclicks/map_clicks.h"
#include "features/mapclicks/map_markers.h"
#include "features/mapcoupling/map_coupling.h"
#include "map/cartorix.h"
#include "map/icon_library.h"
#include "platform/cp1251.h"
#include "platform/db.h"
#include "platform/fonts.h"
#include "platform/help_viewer.h"
#include "platform/rtl.h"
#include "tests/support/recorders.h"
#include "townbuilder/demo_town.h"
#include "townbuilder/demo_town_internal.h"
#include "townbuilder/icon_art.h"
#include "towndata/map_blob.h"
#include "towndata/model.h"
#include "towndata/town_setup.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>

using plat::db::Connection;
using plat::db::OpenMode;
using plat::db::Query;

namespace {

// The files the repeatability test compares byte by byte. A file added to the town's output is
// compared only once it is listed here.
const QStringList kTownFiles = {"info.dat", "info.db", "transp.db", "ndv.db", "afisha.db", "pict.lib"};

// A file that cannot be opened gives an empty array, so two missing files would compare equal. The
// repeatability test therefore first checks that the bytes are not empty.
QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs sql on an open connection and calls row for every row.
template <class F> void eachRow(Connection& c, const QString& sql, F row) {
    // The callback gets the query itself, standing on the current row, and must not move it. An
    // ASSERT inside a callback returns from that callback only: the failure is recorded and the
    // loop goes on with the next row.
    Query q(&c);
    q.SQL = sql;
    q.Open();
    for (q.First(); !q.Eof(); q.Next()) row(q);
}

// Gives the first column of the last row, or 0 when there are no rows. Nearly all callers select
// count(*), which yields exactly one row, so there a 0 is a real count.
int scalar(Connection& c, const QString& sql) {
    int v = 0;
    eachRow(c, sql, [&](Query& q) { v = q.FieldAt(0).AsInteger(); });
    return v;
}

// The default demo town, written once for the tests that only read it.
class DemoTownFiles : public ::testing::Test {
protected:
    // Runs once before the suite's first test, when no fixture object exists yet, hence the static
    // pointers. The fixed date makes the contents independent of the day of the run; the settings
    // test expects year 2026 and month 12 from it, and the events test counts its 60 days from it.
    static void SetUpTestSuite() {
        dir_ = new QTemporaryDir;
        options_ = new townbuilder::DemoTownOptions;
        options_->Today = QDate(2026, 12, 1);
        folder_ = new QString(townbuilder::WriteDemoTown(dir_->path(), *options_));
    }
    // Deleting the QTemporaryDir removes the written files from the disk, so this may happen only
    // after the last test of the suite.
    static void TearDownTestSuite() {
        delete folder_;
        delete options_;
        delete dir_;
    }

    static QString path(const QString& name) { return QDir(*folder_).filePath(name); }
    static void open(Connection& c, const QString& name) { c.Open(path(name), OpenMode::ReadOnly); }

    // The map of info.db, loaded as the town set-up loads it.
    std::unique_ptr<TCartorix> loadMap() {
        // Each call gives a map of its own. Tests change its scale, class visibility and found
        // list, and with a shared map those changes would leak from one test into the next. The
        // connection can close on return, since the field's bytes have been handed over by then.
        Connection c;
        open(c, "info.db");
        QByteArray field;
        eachRow(c, "SELECT file FROM Town", [&](Query& q) { field = q.FieldAt(0).AsBytes(); });
        auto map = std::make_unique<TCartorix>();
        map->LoadMapStream(DecodeMapField(field));
        return map;
    }

    static inline QTemporaryDir* dir_ = nullptr;
    static inline townbuilder::DemoTownOptions* options_ = nullptr;
    static inline QString* folder_ = nullptr;
};

} // namespace

// Writes the same options to two folders and compares file against file, then writes once more
// over the first folder. Time stamps, unordered containers or thread timing leaking into the
// output would show up here as differing bytes.
TEST(DemoTown, SameArgumentsGiveTheSameBytesAndTheSeedChangesThem) {
    townbuilder::DemoTownOptions o;
    o.Objects = 4000;
    o.Cards = 300;
    QTemporaryDir a, b, c;
    const QString fa = townbuilder::WriteDemoTown(a.path(), o);
    const QString fb = townbuilder::WriteDemoTown(b.path(), o);
    EXPECT_EQ(fa, QDir(a.path()).filePath("demograd"));
    for (const QString& name : kTownFiles) {
        const QByteArray x = fileBytes(QDir(fa).filePath(name));
        EXPECT_FALSE(x.isEmpty()) << qPrintable(name);
        EXPECT_EQ(x, fileBytes(QDir(fb).filePath(name))) << qPrintable(name);
    }
    EXPECT_FALSE(QFile::exists(QDir(fa).filePath("user.db")));

    // Written again over itself: still the same bytes.
    townbuilder::WriteDemoTown(a.path(), o);
    EXPECT_EQ(fileBytes(QDir(fa).filePath("info.db")), fileBytes(QDir(fb).filePath("info.db")));

    // Only the seed changes, so a difference in these two databases must come from it. The other
    // files are not compared.
    o.Seed = 2;
    const QString fc = townbuilder::WriteDemoTown(c.path(), o);
    EXPECT_NE(fileBytes(QDir(fa).filePath("info.db")), fileBytes(QDir(fc).filePath("info.db")));
    EXPECT_NE(fileBytes(QDir(fa).filePath("ndv.db")), fileBytes(QDir(fc).filePath("ndv.db")));
}

// A big directory keeps a few hundred articles, spread over its rubrics, each compiled
// for its own card (the compiler runs on several threads), and every banner is its card's.
TEST(DemoTown, BigDirectoriesKeepAFewHundredArticlesEachItsCardsOwn) {
    // The map is kept at its smallest size while the directory is large, since only the cards
    // matter here. The town stays in memory and no file is written.
    townbuilder::DemoTownOptions o;
    o.Objects = townbuilder::kDemoMinObjects;
    o.Cards = 60000;
    const townbuilder::DemoTown t = townbuilder::BuildDemoTown(o);
    int articles = 0, banners = 0;
    QSet<QString> rubrics;
    for (const townbuilder::Card& c : t.Info.Cards) {
        if (!c.Header.isEmpty()) {
            ++banners;
            // Redraws the 1st, 501st, 1001st banner and so on from the card's id and compares the
            // bytes. The check at the end asks for more than 60000 / 20 = 3000 banners, so at
            // least seven are compared: 1, 501, 1001, 1501, 2001, 2501 and 3001.
            if (banners % 500 == 1) {
                const int id = int(std::get<int64_t>(c.Id.raw()));
                EXPECT_EQ(c.HeaderB, townbuilder::demo::imageGif(townbuilder::drawCardBanner(id))) << id;
            }
        }
        // Cards without an article and the help card, whose file is not an article of its own,
        // stay out of the count. "ITSF" below is the signature that opens a compiled HTML help
        // file.
        if (c.File.isEmpty() || c.File == "help.chm") continue;
        ++articles;
        rubrics << c.Rubrics.front();
        ASSERT_TRUE(c.FileB.startsWith("ITSF")) << qPrintable(c.File);
        // The title stands uncompressed in the file's system record.
        EXPECT_TRUE(c.FileB.contains(plat::toCp1251(c.Title))) << qPrintable(c.File);
    }
    // The limit must hold and also be nearly used: at least three quarters of it. Were it 400,
    // then 300 to 400 articles would pass. The rubric count then shows that the articles are not
    // bunched in a few rubrics.
    EXPECT_LE(articles, townbuilder::demo::kMaxArticles);
    EXPECT_GE(articles, townbuilder::demo::kMaxArticles * 3 / 4);
    EXPECT_GT(rubrics.size(), 20);
    EXPECT_GT(banners, o.Cards / 20);
}

TEST(DemoTown, SizesAreMetExactlyAndBadFolderNamesRefused) {
    townbuilder::DemoTownOptions o;
    o.Objects = 12345;
    o.Cards = 777;
    const townbuilder::DemoTown t = townbuilder::BuildDemoTown(o);
    EXPECT_EQ(t.Map.Objects.size(), 12345u);
    EXPECT_EQ(t.Info.Cards.size(), 777u);
    o.Objects = 10; // raised to the minimum
    o.Cards = 1;
    const townbuilder::DemoTown small = townbuilder::BuildDemoTown(o);
    EXPECT_EQ(small.Map.Objects.size(), size_t(townbuilder::kDemoMinObjects));
    EXPECT_EQ(small.Info.Cards.size(), size_t(townbuilder::kDemoMinCards));

    QTemporaryDir d;
    // An empty name, the parent folder and a name with a separator would each put the town
    // somewhere other than in a new folder directly under the target, so each must throw.
    for (const char* bad : {"", "..", "a/b"}) {
        o.FolderName = bad;
        EXPECT_THROW(townbuilder::WriteDemoTown(d.path(), o), std::invalid_argument) << bad;
    }
}

// Follows each address row of info.db to its map object and compares the two ways of naming the
// building. The rows come ordered by card and then by Range, because the list of object numbers
// gathered for a card is later compared with Main.ids in that order.
TEST_F(DemoTownFiles, MapLoadsAndEveryCardAddressNamesItsBuilding) {
    const auto map = loadMap();
    ASSERT_EQ(map->ObjectCount(), options_->Objects);
    ASSERT_EQ(int(map->Objects().size()), options_->Objects);

    Connection c;
    open(c, "info.db");
    std::map<int, QStringList> mapIdsOfCard;
    int checked = 0, corners = 0;
    eachRow(c,
            "SELECT Adr.Id_Main, Adr.Number, Adr.id_Map, Streets.Name FROM Adr "
            "JOIN Streets ON Streets.Id = Adr.Id_Street ORDER BY Adr.Id_Main, Adr.Range",
            [&](Query& q) {
                const int card = q.FieldAt(0).AsInteger();
                const QString number = q.FieldAt(1).AsString();
                const int at = q.FieldAt(2).AsInteger();
                const QString street = q.FieldAt(3).AsString();
                // id_Map is a position in Objects(), not an object's ID. The range is asserted
                // first, as the value is used as an index right after.
                ASSERT_GE(at, 0);
                ASSERT_LT(at, map->ObjectCount());
                const TZEVMapObjectMem& o = map->Objects()[size_t(at)];
                ASSERT_EQ(o.HasAddress, 1) << card;
                TAdres a;
                map->AddressStringsOf(o, a);
                // A corner building carries two addresses, and a card may use either. Street names
                // are compared without letter case, since the map holds them in capitals; house
                // numbers must match exactly.
                const bool first = a.Street.compare(street, Qt::CaseInsensitive) == 0 && a.House == number;
                const bool second = a.Street1.compare(street, Qt::CaseInsensitive) == 0 && a.House1 == number;
                EXPECT_TRUE(first || second) << card << " " << qPrintable(street) << " " << qPrintable(number)
                                             << " vs " << qPrintable(a.Street) << " " << qPrintable(a.House);
                // The street's code is checked against the same side of the address that matched
                // by name, so on a corner building the second street has to lead to StreetCode2.
                EXPECT_EQ(map->FindStreetCode(street), second ? o.Address->StreetCode2 : o.Address->StreetCode);
                corners += second;
                mapIdsOfCard[card] << QString::number(at);
                ++checked;
            });
    // More address rows than cards proves that some cards have several addresses; otherwise the
    // order of the joined lists would never be put to the test.
    EXPECT_GT(checked, options_->Cards);
    EXPECT_GT(corners, 0); // corner buildings answer to both streets
    // A card's map objects are the objects of its addresses.
    eachRow(c, "SELECT Id, ids FROM Main", [&](Query& q) {
        const int id = q.FieldAt(0).AsInteger();
        if (!mapIdsOfCard.count(id)) return; // the help card has no address
        // Main.ids ends each number with a semicolon, the last one too: a card at objects 12 and
        // 40 holds "12;40;". join() puts semicolons only between the numbers, so one is added.
        EXPECT_EQ(q.FieldAt(1).AsString(), mapIdsOfCard[id].join(';') + ';') << id;
    });
}

// The balloon reads the map's street string: it carries the street's kind, as the
// street's label and the card's address do.
TEST_F(DemoTownFiles, BalloonAddressesNameTheStreetWithItsKind) {
    const auto map = loadMap();
    const QString prefix = QString::fromUtf8("Адрес: ");
    const QStringList kinds = QString::fromUtf8("УЛ. |ПР-Т |НАБ. ").split(u'|');
    QStringList bare;
    int houses = 0;
    for (const TZEVMapObjectMem& o : map->Objects()) {
        TAdres a;
        map->AddressStringsOf(o, a);
        // Objects without a house number and transport stops are left out, as the test is about
        // the balloons of buildings.
        if (a.House.isEmpty() || IsStopAddress(a)) continue;
        ++houses;
        // value(0) yields an empty string when the balloon has no lines, so the check below fails
        // with a message instead of reading past the list.
        const QString line = MapBalloonText(a, o.Class).Lines.value(0);
        ASSERT_TRUE(line.startsWith(prefix)) << qPrintable(line);
        const QString street = line.mid(prefix.size());
        // Collects the offenders instead of failing at each one. The final comparison then prints
        // the first five and the total, where a systematic mistake would otherwise print a message
        // for each of more than a thousand houses.
        if (std::none_of(kinds.begin(), kinds.end(), [&](const QString& k) { return street.startsWith(k); }))
            bare << street;
    }
    EXPECT_GT(houses, 1000);
    EXPECT_EQ(bare.mid(0, 5).join(u'|').toStdString(), "") << bare.size() << " houses without a street kind";

    // A card on an avenue and the balloon of its building name the same avenue, and a click
    // on that building lists the card.
    Connection c;
    open(c, "info.db");
    int avenues = 0;
    std::vector<std::pair<TAdres, int>> clicks;
    eachRow(c,
            "SELECT Streets.Name, Adr.Number, Adr.id_Map, Adr.Id_Main FROM Adr "
            "JOIN Streets ON Streets.Id = Adr.Id_Street",
            [&](Query& q) {
                const QString street = q.FieldAt(0).AsString(), number = q.FieldAt(1).AsString();
                if (!street.startsWith(QString::fromUtf8("пр-т "))) return;
                const TZEVMapObjectMem& o = map->Objects()[size_t(q.FieldAt(2).AsInteger())];
                TAdres a;
                map->AddressStringsOf(o, a);
                const QStringList lines = MapBalloonText(a, o.Class).Lines;
                const QString address = street + ", " + number;
                // If the avenue is the second street of a corner building, the balloon names it on
                // the "Адрес2: " line, so either line will do. The whole line has to match, house
                // number included.
                EXPECT_TRUE(lines.contains(prefix + address, Qt::CaseInsensitive) ||
                            lines.contains(QString::fromUtf8("Адрес2: ") + address, Qt::CaseInsensitive))
                    << qPrintable(address) << " vs " << qPrintable(lines.join(u'|'));
                // Keeps the 1st, 11th, 21st avenue address and so on for the click check. The
                // count is tested before it is raised, so the first one is taken, and more than 20
                // addresses give at least three clicks.
                if (avenues++ % 10 == 0) clicks.emplace_back(a, q.FieldAt(3).AsInteger());
            });
    EXPECT_GT(avenues, 20);
    for (const auto& [a, card] : clicks) {
        // Replays a click: the building's address becomes a query with its parameters, which is
        // run on the directory. Several cards may share the building, so the card only has to be
        // among the rows.
        const TBuildingQuery bq = BuildingQuery(a);
        ASSERT_TRUE(bq.Valid);
        Query q(&c);
        q.SQL = bq.Sql;
        q.Parameters = bq.Params;
        q.Open();
        bool listed = false;
        for (q.First(); !q.Eof(); q.Next()) listed = listed || q.FieldByName("Id").AsInteger() == card;
        EXPECT_TRUE(listed) << qPrintable(bq.Header) << " " << card;
    }
}

TEST_F(DemoTownFiles, MapHasAVillageWithItsOwnTownCode) {
    const auto map = loadMap();
    TNamedCodes towns;
    map->GetTowns(towns);
    // The whole list is compared, so a third town, a changed code or another order fails as well.
    // The main town has code 0 and the village code 1.
    ASSERT_EQ(towns, (TNamedCodes{{QString::fromUtf8("ДЕМОГРАД"), 0}, {QString::fromUtf8("ЛИПОВКА"), 1}}));
    map->FindByAddress(-1, QString::fromUtf8("ЛИПОВКА"), QString(), QString());
    QStringList houses;
    // FoundList holds positions in Objects(). The search also returns objects without a house
    // number; they must name the village street too but add nothing to the list of houses.
    for (int32_t i : map->FoundList) {
        TAdres a;
        map->AddressStringsOf(map->Objects()[size_t(i)], a);
        EXPECT_EQ(a.Street, QString::fromUtf8("УЛ. ДЕРЕВЕНСКАЯ"));
        if (!a.House.isEmpty()) houses << a.House;
    }
    // Sorted as text, which agrees with the numeric order only because the numbers have one digit
    // each: "4а" falls between "4" and "5", but a "10" would land right after "1".
    houses.sort();
    EXPECT_EQ(houses, QString::fromUtf8("1 2 3 4 4а 5 6 7").split(' '));
    // The town's own addresses keep town code 0.
    map->FindByAddress(-1, QString::fromUtf8("ДЕМОГРАД"), QString(), QString());
    EXPECT_GT(map->FoundList.size(), 100u);
}

// Tallies the whole map in one pass and then checks the totals. The tallies add up comparisons,
// each worth 0 or 1.
TEST_F(DemoTownFiles, MapHasTheLayersAndClassesTheScaleRulesSwitch) {
    const auto map = loadMap();
    std::map<int32_t, int> classes;
    int extruded = 0, houses = 0, buildings = 0, texts = 0, lShaped = 0, streetsWithoutHouse = 0;
    // Holds classes rather than single objects, so a failure prints the few classes at fault and
    // not thousands of labels.
    std::set<int32_t> notStreets;
    QSet<int32_t> ids;
    for (const TZEVMapObjectMem& o : map->Objects()) {
        ASSERT_GE(o.Layer, -64);
        ASSERT_LE(o.Layer, 64);
        ++classes[o.Class];
        extruded += o.Kind == cPolygon && o.Height > 0;
        TAdres a;
        map->AddressStringsOf(o, a);
        houses += !a.House.isEmpty();
        buildings += o.Class == 11 || o.Class == 12 || o.Class == 13;
        // Street lines and labels name their street without a house.
        if (o.Class == 1 || o.Class == 107) streetsWithoutHouse += !a.Street.isEmpty() && a.House.isEmpty();
        // What carries a street at street scale is called a street by the balloon.
        if (!a.Street.isEmpty() && a.House.isEmpty() && o.Class != 33 && !IsStopAddress(a) &&
            MapBalloonText(a, o.Class).Title != "Улица")
            notStreets.insert(o.Class);
        texts += o.Kind == cText;
        // An L-shaped outline has six corners where a plain rectangle has four, so the point count
        // tells the two apart.
        lShaped += o.Kind == cPolygon && o.HasAddress && o.Count == 6;
        ids.insert(o.ID);
    }
    // The set drops repeated ids, so its size equals the number of objects only when no id occurs
    // twice. The station check relies on this when it looks objects up by ID.
    EXPECT_EQ(ids.size(), options_->Objects); // object ids are unique
    // Detail and its overview stand-ins on both sides of ScaleSCND.
    for (int32_t cls : {0, 1, 2, 3, 4, 7, 10, 13, 15, 16, 17, 31, 32, 33, 105, 106, 107})
        EXPECT_GT(classes[cls], 0) << cls;
    EXPECT_EQ(houses, buildings);
    // Street lines alone can add at most classes[1] to this count, so a larger value proves that
    // labels of class 107 carry their street too.
    EXPECT_GT(streetsWithoutHouse, classes[1]);
    EXPECT_EQ(notStreets, std::set<int32_t>{}) << "classes of street objects the balloon calls otherwise";
    EXPECT_GT(extruded, options_->Objects / 3);
    EXPECT_GT(lShaped, 100);
    EXPECT_GT(texts, 200);
    EXPECT_GT(map->StreetDictionary().Count(), 50);
    // The whole town lies on the grid index's 128,000-unit square.
    EXPECT_GT(map->MapExtents.MinX, -64000);
    EXPECT_LT(map->MapExtents.MaxX, 64000);
    EXPECT_GT(map->MapExtents.MinY, -64000);
    EXPECT_LT(map->MapExtents.MaxY, 64000);
}

TEST_F(DemoTownFiles, SettingsSwitchEveryModuleOn) {
    Connection c;
    open(c, "info.db");
    Query q(&c);
    q.SQL = "SELECT * FROM Town";
    q.Open();
    // Exactly one settings row is expected. The lambda below reads fields of the current row,
    // which after Open() is that one, so no First() is called.
    ASSERT_EQ(q.RecordCount(), 1);
    const auto i = [&](const char* f) { return q.FieldByName(f).AsInteger(); };
    EXPECT_EQ(q.FieldByName("Name").AsString(), QString::fromUtf8("Демоград"));
    EXPECT_EQ(q.FieldByName("Town").AsString(), "demograd");
    EXPECT_EQ(i("Year"), 2026);
    EXPECT_EQ(i("Month"), 12);
    for (const char* on : {"3d", "tips", "afs", "ndv", "trnsp", "rasp", "tvshow", "Discont"}) EXPECT_EQ(i(on), 1) << on;
    EXPECT_EQ(i("VerTrnsp"), 2);
    EXPECT_GT(i("font"), 0);
    EXPECT_FALSE(q.FieldByName("raspB").AsBytes().isEmpty());
    // Thresholds in the order that makes each rule visible.
    EXPECT_LT(i("ScaleFNT"), i("ScaleMA"));
    // Together these comparisons form one rising chain: ScaleFNT, ScaleMA, ScaleSCND, min_3,
    // min_adr, maxscale. If two of them were equal or swapped, one rule would set in together with
    // another or in the wrong order. The start scale M1 is only required to lie above minscale.
    EXPECT_LT(i("ScaleMA"), i("ScaleSCND"));
    EXPECT_LT(i("ScaleSCND"), i("min_3"));
    EXPECT_LT(i("min_3"), i("min_adr"));
    EXPECT_LT(q.FieldByName("minscale").AsFloat(), q.FieldByName("M1").AsFloat());
    EXPECT_GT(q.FieldByName("maxscale").AsFloat(), double(i("min_adr")));

    // The discount rubric holds the cards with coupons; the help card has its article.
    EXPECT_GT(scalar(c, QStringLiteral("SELECT count(*) FROM Jumps WHERE Id_Topic = %1").arg(i("dtop"))), 0);
    // Compares the rubric's entries with the discount rows. The check before it asks for more than
    // zero, so two empty tables cannot pass as equal.
    EXPECT_EQ(scalar(c, QStringLiteral("SELECT count(*) FROM Jumps WHERE Id_Topic = %1").arg(i("dtop"))),
              scalar(c, "SELECT count(*) FROM discont"));
    EXPECT_EQ(scalar(c, QStringLiteral("SELECT count(*) FROM Main WHERE Id = %1 AND length(fileB) > 0").arg(i("help"))),
              1);
    // Cards is the total with the help card included, so the help card takes one place of the
    // requested number instead of being added on top.
    EXPECT_EQ(scalar(c, "SELECT count(*) FROM Main"), options_->Cards);
    EXPECT_GE(scalar(c, "SELECT count(*) FROM Tips"), 5);
    EXPECT_GE(scalar(c, "SELECT count(*) FROM worktime"), 5);
    EXPECT_GE(scalar(c, "SELECT count(*) FROM banner"), 1);
    EXPECT_EQ(scalar(c, "SELECT count(*) FROM panel"), 2);
    // The inner join drops a logo without coordinates, which lowers the left count, and a second
    // coordinate row for a logo raises it. Equal counts are what one coordinate row per logo
    // gives.
    EXPECT_EQ(scalar(c, "SELECT count(*) FROM logo JOIN logo_kord ON logo_kord.id_logo = logo.id"),
              scalar(c, "SELECT count(*) FROM logo"));

    // Pictures decode as the program reads them.
    int logos = 0;
    eachRow(c, "SELECT HeaderB FROM Main WHERE Header <> ''", [&](Query& r) {
        QImage logo;
        // The format is named, so data in another picture format fails even if Qt could recognise
        // it by its content. The PNG and BMP pictures below are checked in the same way.
        ASSERT_TRUE(logo.loadFromData(r.FieldAt(0).AsBytes(), "GIF"));
        EXPECT_EQ(logo.size(), QSize(96, 20)); // one low banner size: card rows with a logo keep one height
        ++logos;
    });
    EXPECT_GT(logos, 10);
    eachRow(c, "SELECT File FROM splash", [&](Query& r) {
        EXPECT_FALSE(QImage::fromData(r.FieldAt(0).AsBytes(), "PNG").isNull());
    });
    eachRow(c, "SELECT file FROM banner", [&](Query& r) {
        EXPECT_FALSE(QImage::fromData(r.FieldAt(0).AsBytes(), "BMP").isNull());
    });
}

TEST_F(DemoTownFiles, IconLibraryHoldsTheMarkersAndEveryLogoTheMapAsksFor) {
    TZevIcon icons;
    icons.AddLibraryFile(path("pict.lib"));
    ASSERT_EQ(icons.LibraryCount(), 1);
    EXPECT_EQ(icons.GetLibraryName(0).toUpper(), "TAR-VIN");
    // The wanted names are the fixed markers plus "logo_" and the icon of each logo row: icon 7
    // asks for "logo_7". UNION removes icons that stand in both tables.
    QStringList wanted = townbuilder::townMarkerNames();
    Connection c;
    open(c, "info.db");
    eachRow(c, "SELECT icon FROM logo_p UNION SELECT icon FROM logo_r",
            [&](Query& q) { wanted << "logo_" + q.FieldAt(0).AsString(); });
    // Makes sure that more than ten logo names joined the markers; with empty logo tables the loop
    // below would check only the markers and still pass.
    EXPECT_GT(wanted.size(), townbuilder::townMarkerNames().size() + 10);
    for (const QString& name : wanted) EXPECT_FALSE(icons.GetIconBitmap("tar-vin", name).isNull()) << qPrintable(name);
}

// Every picture the main window's markers and the map's own notes use is drawn
// art of its own: the route stops of each kind look different, and no name of
// the library stands in for a picture.
TEST_F(DemoTownFiles, IconLibraryHoldsEveryPictureTheMarkersAndNotesUse) {
    // Takes the picture names from their users, the marker looks and the notes stored in the map,
    // and not from the builder's own list. A name that is used but was never drawn is found this
    // way.
    TZevIcon icons;
    icons.AddLibraryFile(path("pict.lib"));
    QStringList used;
    for (int kind = 0; kind <= 6; ++kind)
        used << MarkerLookOfKind(kind).Picture;
    for (int kind = 0; kind <= 2; ++kind)
        used << MarkerLookOfKind(kind).Picture + "-B";
    const auto map = loadMap();
    for (const auto& o : map->Objects()) {
        // DecodeZametka() fills note, so it must come before the library name is read. Notes that
        // name another library are skipped, because their pictures are not expected in pict.lib.
        TZEVMapZametka note;
        if (o.Kind == cZametka && DecodeZametka(o, note) &&
            note.Library.compare("tar-vin", Qt::CaseInsensitive) == 0)
            used << note.Picture;
    }
    used.removeDuplicates();
    for (const QString& name : used)
        EXPECT_FALSE(icons.GetIconBitmap("tar-vin", name).isNull()) << qPrintable(name);
    // The stops of a trolleybus, a tram and a bus route.
    const QImage stops[] = {icons.GetIconBitmap("tar-vin", MarkerLookOfKind(5).Picture),
                            icons.GetIconBitmap("tar-vin", MarkerLookOfKind(4).Picture),
                            icons.GetIconBitmap("tar-vin", MarkerLookOfKind(6).Picture)};
    // All three pairs are compared, because two pictures can each differ from a third and still
    // equal one another.
    EXPECT_NE(stops[0], stops[1]);
    EXPECT_NE(stops[0], stops[2]);
    EXPECT_NE(stops[1], stops[2]);
    EXPECT_THROW(townbuilder::drawTownMarker("39"), std::out_of_range);
}

TEST_F(DemoTownFiles, TransportRealEstateAndEventsPointAtTheMapAndTheDirectory) {
    const auto map = loadMap();
    // Maps an object's ID to its position. The databases use both: stations.id_map holds IDs and
    // needs this lookup, while nedv.id_map is a position and id_map2 an ID.
    std::map<int32_t, int> byId;
    for (size_t k = 0; k < map->Objects().size(); ++k) byId[map->Objects()[k].ID] = int(k);

    Connection t;
    open(t, "transp.db");
    eachRow(t, "SELECT id_map FROM stations", [&](Query& q) {
        const auto it = byId.find(q.FieldAt(0).AsInteger());
        ASSERT_NE(it, byId.end());
        const TZEVMapObjectMem& o = map->Objects()[size_t(it->second)];
        EXPECT_EQ(o.Kind, cZametka);
        EXPECT_EQ(o.Class, 101); // street-level detail class
        TAdres a;
        map->AddressStringsOf(o, a);
        EXPECT_TRUE(a.Street.contains(QString::fromUtf8("ОСТ."))) << qPrintable(a.Street); // how a click tells a stop
    });
    eachRow(t, "SELECT id, typetransp FROM marshrut", [&](Query& q) {
        const int id = q.FieldAt(0).AsInteger();
        // Each route must name a known transport type. The counts after it ask for at least two
        // stops on the way out and as many on the way back, so a route with only one direction
        // fails.
        EXPECT_GE(scalar(t, QStringLiteral("SELECT count(*) FROM sprav WHERE type = '0' AND id = %1")
                                .arg(q.FieldAt(1).AsInteger())),
                  1);
        const int there = scalar(t, QStringLiteral("SELECT count(*) FROM marhr_ost WHERE id_marshrut = %1 AND "
                                                   "napr_tuda = 1").arg(id));
        const int back = scalar(t, QStringLiteral("SELECT count(*) FROM marhr_ost WHERE id_marshrut = %1 AND "
                                                  "napr_obr = 1").arg(id));
        EXPECT_GE(there, 2) << id;
        EXPECT_EQ(there, back) << id;
    });
    // Stops shared by routes: some platforms serve more than one route.
    EXPECT_GT(scalar(t, "SELECT count(*) FROM (SELECT id_stations FROM marhr_ost GROUP BY id_stations "
                        "HAVING count(DISTINCT id_marshrut) > 1)"),
              0);

    Connection n;
    open(n, "ndv.db");
    QSet<int> districts;
    eachRow(n, "SELECT valueA FROM sprav WHERE typeA = 0", [&](Query& q) { districts.insert(q.FieldAt(0).AsInteger()); });
    // The deal kinds are counted here because the types column is checked as a number below that
    // count: with three kinds, 0, 1 and 2 pass and 3 fails.
    const int deals = scalar(n, "SELECT count(*) FROM sprav WHERE typeA = 1");
    eachRow(n, "SELECT id_map, id_map2, adress, area, types, id_agent FROM nedv", [&](Query& q) {
        const int at = q.FieldAt(0).AsInteger();
        ASSERT_GE(at, 0);
        ASSERT_LT(at, map->ObjectCount());
        const TZEVMapObjectMem& o = map->Objects()[size_t(at)];
        const int id2 = q.FieldAt(1).AsInteger();
        // An id_map2 of -1 stands for no ID and is accepted. Otherwise it must name the very
        // object that id_map points to by position.
        if (id2 != -1) {
            EXPECT_EQ(id2, o.ID);
        }
        TAdres a;
        map->AddressStringsOf(o, a);
        EXPECT_TRUE(q.FieldAt(2).AsString().endsWith(", " + a.House)) << qPrintable(q.FieldAt(2).AsString());
        EXPECT_TRUE(districts.contains(q.FieldAt(3).AsInteger()));
        EXPECT_LT(q.FieldAt(4).AsInteger(), deals);
        const QString agent = q.FieldAt(5).AsString();
        // An offer may have no agent. When one is named, the agent table must hold the name
        // exactly once, so neither an unknown nor a doubled agent passes.
        if (!agent.isEmpty()) {
            EXPECT_EQ(scalar(n, QStringLiteral("SELECT count(*) FROM agent WHERE name = '%1'").arg(agent)), 1);
        }
    });

    Connection e;
    open(e, "afisha.db");
    // Attaching info.db makes its tables visible on this connection, so one statement can compare
    // the venues of the events with the cards of the directory.
    e.ExecSQL(QStringLiteral("ATTACH DATABASE '%1' AS info").arg(path("info.db")));
    // Counts the venues whose card does not exist. An empty place table would give 0 as well, so
    // the next check asks for more than five rows.
    EXPECT_EQ(scalar(e, "SELECT count(*) FROM place WHERE Id_main NOT IN (SELECT Id FROM info.Main)"), 0);
    EXPECT_GT(scalar(e, "SELECT count(*) FROM place"), 5);
    EXPECT_EQ(scalar(e, "SELECT count(*) FROM seans WHERE ID_measure NOT IN (SELECT id FROM measure_place)"), 0);
    const double today = plat::EncodeDate(2026, 12, 1);
    EXPECT_EQ(scalar(e, QStringLiteral("SELECT count(*) FROM measure_place WHERE DateStart < %1 OR DateEnd > %2 "
                                       "OR DateEnd < DateStart").arg(today).arg(today + 60)),
              0);
    // Every event type has events, so every tab shows.
    EXPECT_EQ(scalar(e, "SELECT count(*) FROM sprav WHERE id NOT IN (SELECT type FROM measure)"), 0);
    // The events window test expects the same version number from its reader, so a change here has
    // to be made there too.
    EXPECT_EQ(scalar(e, "SELECT Version FROM Options"), 1);
    EXPECT_EQ(scalar(e, "SELECT count(*) FROM tv WHERE length(file) > 0"), 1);
}

// Writes each compiled help file stored in the databases to disk and opens it in the help viewer.
// Articles, the help card's file and the schedule share one layout, an index page with a picture
// and a second page, so one loop can check them all.
TEST_F(DemoTownFiles, ArticlesHelpAndScheduleAreCompiledHelpFiles) {
    Connection c;
    open(c, "info.db");
    std::vector<QByteArray> files;
    eachRow(c, "SELECT fileB FROM Main WHERE length(fileB) > 0", [&](Query& r) { files.push_back(r.FieldAt(0).AsBytes()); });
    eachRow(c, "SELECT raspB FROM Town", [&](Query& r) { files.push_back(r.FieldAt(0).AsBytes()); });
    ASSERT_GE(files.size(), 3u);
    QTemporaryDir tmp;
    testsupport::MessageRecorder messages;
    for (size_t k = 0; k < files.size(); ++k) {
        // Each file gets a name of its own by its position, so no viewer can be shown the contents
        // of the one before. It is closed before the viewer opens it, as written data may still
        // sit in the buffer until then.
        const QString path = tmp.filePath(QStringLiteral("%1.chm").arg(k));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(files[k]);
        f.close();
        // The test owns the viewer it gets back, so each one is destroyed at the end of its round
        // and does not pile up until the test is over.
        std::unique_ptr<plat::HelpViewer> v(plat::ShowHelpFile(path));
        ASSERT_NE(v, nullptr) << k;
        // The first page with its picture, the second page by its link, the contents list.
        EXPECT_EQ(v->Browser->source().path(), "/index.html");
        EXPECT_TRUE(v->Browser->document()->resource(QTextDocument::ImageResource, QUrl("picture.png")).isValid());
        EXPECT_EQ(v->Contents->topLevelItemCount(), 2);
        v->followLink(QUrl("more.html"));
        EXPECT_TRUE(v->Browser->toPlainText().startsWith(QString::fromUtf8("Подробнее"))) << k;
    }
    // The recorder has lived through all the viewers above, so a message shown for any of the
    // files is caught here, even if its pages looked right.
    EXPECT_TRUE(messages.shown.empty());
    // The TV programme of afisha.db: the week, and a day by its link.
    Connection e;
    open(e, "afisha.db");
    QByteArray tv;
    eachRow(e, "SELECT file FROM tv", [&](Query& r) { tv = r.FieldAt(0).AsBytes(); });
    const QString tvPath = tmp.filePath("tv.chm");
    QFile tvFile(tvPath);
    ASSERT_TRUE(tvFile.open(QIODevice::WriteOnly));
    tvFile.write(tv);
    tvFile.close();
    std::unique_ptr<plat::HelpViewer> programme(plat::ShowHelpFile(tvPath));
    ASSERT_NE(programme, nullptr);
    EXPECT_TRUE(programme->Browser->toPlainText().startsWith(QString::fromUtf8("Телепрограмма на неделю")));
    EXPECT_EQ(programme->Contents->topLevelItemCount(), 8);
    programme->followLink(QUrl("day1.html"));
    EXPECT_TRUE(programme->Browser->toPlainText().contains(QString::fromUtf8("Вечерний выпуск")));
    EXPECT_TRUE(messages.shown.empty());
    // Memos in both markups.
    EXPECT_GT(scalar(c, "SELECT count(*) FROM Main WHERE Memo LIKE '%<b>%'"), 0);
    // The doubled backslash is C++ escaping; the statement itself holds a single one. The check
    // before looks for the tag markup and this one for the backslash markup, so both kinds of memo
    // must occur.
    EXPECT_GT(scalar(c, "SELECT count(*) FROM Main WHERE Memo LIKE '%\\cB00000%'"), 0);
    EXPECT_GE(scalar(c, "SELECT count(*) FROM Main WHERE AutoLoad <> 0"), 3);
}

TEST(DemoTown, AddressesSayWhereInTheBuildingAndCardColoursStayLight) {
    const townbuilder::DemoTown t = townbuilder::BuildDemoTown(townbuilder::DemoTownOptions{});
    int pre = 0, post = 0, total = 0;
    for (const townbuilder::Card& c : t.Info.Cards)
        for (const townbuilder::Address& a : c.Addresses) {
            ++total;
            // A street prefix here would print as "(ул. )" after the address.
            for (const char* street : {"ул.", "пр-т", "наб.", "пер.", "пл."})
                EXPECT_FALSE(a.Pre.startsWith(QString::fromUtf8(street))) << a.Pre.toStdString();
            EXPECT_FALSE(a.Post.startsWith(u',')) << a.Post.toStdString();
            pre += !a.Pre.isEmpty();
            post += !a.Post.isEmpty();
        }
    // Both parts should be common but not on every address: Pre on more than a twentieth and fewer
    // than half of them, Post on more than a twentieth. With 1000 addresses, 51 to 499 with Pre
    // would pass.
    EXPECT_GT(pre, total / 20);
    EXPECT_LT(pre, total / 2);
    EXPECT_GT(post, total / 20);
    // Rows behind dark links and green phones: each colour channel light.
    const townbuilder::TownRow& row = t.Info.Town;
    // The three shifts pick out the three colour bytes, so the check does not depend on which of
    // them is red. 0xFFF0E0 passes, while 0xFFD0E0 fails because of its middle byte.
    for (const int colour : {row.CC, row.CC2, row.CE, row.CEV, row.CO, row.CM})
        for (const int shift : {0, 8, 16}) EXPECT_GE((colour >> shift) & 0xFF, 0xE0) << std::hex << colour;
    // The map keys logo pictures on magenta: any other border shows as a frame round the logo.
    ASSERT_FALSE(t.Info.Logos.empty());
    for (const townbuilder::MapLogo& logo : t.Info.Logos) {
        const QImage picture = QImage::fromData(logo.File);
        ASSERT_FALSE(picture.isNull());
        // pixel() returns the opacity in the top byte, and the mask removes it: an opaque magenta
        // 0xFFFF00FF becomes 0xFF00FF. The top left corner stands for the whole border.
        EXPECT_EQ(picture.pixel(0, 0) & 0xFFFFFF, 0xFF00FFu) << logo.Id;
    }
}

namespace {

using townbuilder::MapObjectSpec;

// An upright rectangle in map units with x0 below x1 and y0 below y1. The comparisons are strict,
// so boxes that only touch do not meet: 0 to 10 and 10 to 20 are apart, 0 to 10 and 9 to 20
// overlap.
struct Box {
    double x0, y0, x1, y1;
    bool meets(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// A text as the map draws it: from its top-left anchor along its angle, the advance of the
// map's font long and its cell high; the four corners and the middle of the base line's axis.
struct Placed {
    QPointF corners[4];
    QPointF axis[3]; // start, middle, end of the line through the text's middle
    // The smallest upright box round the four corners. It starts inside out, so the first corner
    // sets all four sides. For slanted text it is larger than the text itself, which makes the
    // overlap checks stricter.
    Box box() const {
        Box b{1e300, 1e300, -1e300, -1e300};
        for (const QPointF& p : corners)
            b = {std::min(b.x0, p.x()), std::min(b.y0, p.y()), std::max(b.x1, p.x()), std::max(b.y1, p.y())};
        return b;
    }
};

// The width is measured once at size 100 and scaled: an advance of 250 at text size 20 gives 50.
// Angles are tenths of a degree, and a positive one turns the text towards smaller Y. At 900, or
// 90 degrees, the text runs along (0, -w) and its height along (h, 0).
Placed placeText(const MapObjectSpec& o) {
    static const plat::FontRef font = plat::GdiFont("Arial Cyr", 100, 0);
    const double w = font->advance(o.Text.Text) / 100 * o.Text.Size, h = o.Text.Size;
    const double rad = o.Text.Angle / 10.0 * M_PI / 180;
    const QPointF a(o.Text.X, o.Text.Y), along(std::cos(rad) * w, -std::sin(rad) * w),
        down(std::sin(rad) * h, std::cos(rad) * h);
    return {{a, a + along, a + down, a + along + down},
            {a + down / 2, a + down / 2 + along / 2, a + down / 2 + along}};
}

// Takes the nearest point on each segment and keeps the smallest distance. For the segment (0,0)
// to (10,0) and the point (13,4), t is 1.3 and is cut to 1, which leaves (3,4) and the distance 5.
// A segment of no length uses its start point, avoiding a division by zero, and a line with fewer
// than two points gives 1e300.
double distanceToLine(const QPointF& p, const MapObjectSpec& line) {
    double best = 1e300;
    for (size_t k = 0; k + 1 < line.Points.size(); ++k) {
        const QPointF a(line.Points[k].X, line.Points[k].Y), b(line.Points[k + 1].X, line.Points[k + 1].Y);
        const QPointF d = b - a;
        const double l2 = QPointF::dotProduct(d, d);
        const double t = l2 > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / l2, 0.0, 1.0) : 0.0;
        const QPointF q = p - a - t * d;
        best = std::min(best, std::hypot(q.x(), q.y()));
    }
    return best;
}

// Holds the default town as built, before anything is written, so its tests can read label texts,
// line widths and angles straight from the specifications. In these, Kind 1 is read through
// Points, 3 through Text and 7 through Note.
class DemoTownMap : public ::testing::Test {
protected:
    static void SetUpTestSuite() { town_ = new townbuilder::DemoTown(townbuilder::BuildDemoTown({})); }
    static void TearDownTestSuite() { delete town_; }
    static const std::vector<MapObjectSpec>& objects() { return town_->Map.Objects; }
    static inline townbuilder::DemoTown* town_ = nullptr;
};

} // namespace

TEST_F(DemoTownMap, StreetNamesLieInTheirStreetsCorridors) {
    std::map<int16_t, std::vector<const MapObjectSpec*>> lines;
    std::map<int16_t, double> length;
    // Gathers the lines of each street by its code and adds up their lengths. Only town code 0
    // counts, here and for the labels below, so the village's streets stay out of this test.
    for (const MapObjectSpec& o : objects())
        if (o.Kind == 1 && o.Class == 1 && o.Address && o.Address->Town == 0) {
            lines[o.Address->Street].push_back(&o);
            for (size_t k = 0; k + 1 < o.Points.size(); ++k)
                length[o.Address->Street] +=
                    std::hypot(o.Points[k + 1].X - o.Points[k].X, o.Points[k + 1].Y - o.Points[k].Y);
        }
    std::map<int16_t, int> named;
    int streetLevel = 0, overview = 0;
    QStringList outside;
    for (const MapObjectSpec& o : objects()) {
        if (o.Kind != 3 || !o.Address || o.Address->Town != 0 || (o.Class != 107 && o.Class != 33)) continue;
        const auto it = lines.find(o.Address->Street);
        ASSERT_NE(it, lines.end()) << o.Text.Text.toStdString();
        // The room of the street: its drawn width and the casing on both sides.
        auto within = [&](const QPointF& p, double slack) {
            for (const MapObjectSpec* l : it->second)
                if (distanceToLine(p, *l) <= (l->Width + 6) / 2 + slack) return true;
            return false;
        };
        const Placed t = placeText(o);
        bool inside = true;
        if (o.Class == 107) {
            // At street scale the whole label stays between the blocks.
            ++streetLevel;
            // Only labels of class 107 are counted here. A long street that has nothing but an
            // overview name is therefore still reported as unnamed at the end.
            ++named[o.Address->Street];
            for (const QPointF& p : t.corners)
                inside = inside && within(p, 0.5);
        } else {
            // The overview's larger names follow their street through its middle.
            ++overview;
            for (const QPointF& p : t.axis)
                inside = inside && within(p, 2);
        }
        if (!inside)
            outside << QString("%1 (%2) at %3,%4").arg(o.Text.Text).arg(o.Class).arg(o.Text.X).arg(o.Text.Y);
    }
    EXPECT_EQ(outside.mid(0, 10).join(u'|').toStdString(), "")
        << outside.size() << " labels leave their street";
    // An empty list of strays would also result from a map without labels, so both kinds must be
    // there in number.
    EXPECT_GT(streetLevel, 500);
    EXPECT_GT(overview, 30);
    // Every street of some length is named somewhere along it.
    QStringList unnamed;
    // Looks at streets whose lines add up to more than 1500 units. Indexing named with a street
    // that has no label gives 0, which is just the case wanted.
    for (const auto& [street, metres] : length)
        if (metres > 1500 && named[street] == 0) unnamed << QString::number(street);
    EXPECT_EQ(unnamed.join(u' ').toStdString(), "");
}

TEST_F(DemoTownMap, DistrictNamesKeepOffAvenuesAndPicturesAtTheStartScale) {
    const townbuilder::TownRow& row = town_->Info.Town;
    std::map<int, bool> visible;
    for (const auto& [cls, on] : LayersAtLoad(row.M1, row.ScaleMA, row.ScaleFNT, row.ScaleSCND))
        visible[cls] = on;
    // A class that the layer rules do not mention counts as shown. Reading visible[cls] directly
    // would give false for it and drop its objects from the obstacles.
    auto shown = [&](int32_t cls) { return !visible.count(cls) || visible[cls]; };
    // Pictures of 32 pixels at the start scale's pixels a metre.
    const double half = 16 / (row.M1 * 0.01);
    std::vector<Box> obstacles;
    std::vector<QPointF> avenues;
    for (const MapObjectSpec& o : objects()) {
        if (!shown(o.Class)) continue;
        // A picture keeps its size on the screen, so the ground it covers depends on the scale.
        // With M1 at 50 there is half a pixel to a metre, and 16 pixels to each side become 32
        // metres.
        if (o.Kind == 7)
            obstacles.push_back({o.Note.X - half, o.Note.Y - half, o.Note.X + half, o.Note.Y + half});
        if (o.Kind == 3 && o.Class == 33 && !o.Address) obstacles.push_back(placeText(o).box());
        // Wide streets are turned into points, a tenth of a segment apart, instead of boxes. The
        // upright box of a slanted avenue would cover the blocks beside it and report clashes that
        // are not there.
        if (o.Kind == 1 && o.Class == 1 && o.Width >= 20)
            for (size_t k = 0; k + 1 < o.Points.size(); ++k)
                for (double t = 0; t < 1; t += 0.1)
                    avenues.emplace_back(o.Points[k].X + (o.Points[k + 1].X - o.Points[k].X) * t,
                                         o.Points[k].Y + (o.Points[k + 1].Y - o.Points[k].Y) * t);
    }
    int districts = 0;
    for (const MapObjectSpec& o : objects()) {
        // The village's name has the same class as the district names but is no district, so it is
        // left out by its text.
        if (o.Kind != 3 || o.Class != 31 || o.Text.Text == QString::fromUtf8("ЛИПОВКА")) continue;
        ++districts;
        EXPECT_TRUE(shown(o.Class));
        const Box b = placeText(o).box();
        for (const Box& x : obstacles)
            EXPECT_FALSE(b.meets(x)) << o.Text.Text.toStdString();
        for (const QPointF& p : avenues)
            EXPECT_FALSE(p.x() > b.x0 && p.x() < b.x1 && p.y() > b.y0 && p.y() < b.y1)
                << o.Text.Text.toStdString();
    }
    // The exact number guards the loop above: if the class or kind of these labels changed, no
    // label would be checked and the test would pass without this line.
    EXPECT_EQ(districts, 9);
}

TEST_F(DemoTownFiles, StopsAndParkPicturesAreStreetDetail) {
    const auto map = loadMap();
    Connection c;
    open(c, "info.db");
    TOptions o;
    eachRow(c, "SELECT M1, ScaleMA, ScaleFNT, ScaleSCND FROM Town", [&](Query& q) {
        o.M1 = q.FieldAt(0).AsFloat();
        o.ScaleMA = q.FieldAt(1).AsInteger();
        o.ScaleFNT = q.FieldAt(2).AsInteger();
        o.ScaleSCND = q.FieldAt(3).AsInteger();
    });
    // The classes of the stop and park pictures, as the builder wrote them into the map.
    QSet<int32_t> stopClasses, parkClasses;
    // The map read from disk does not say which notes are stops or parks, so the town is built
    // again from the fixture's options, which gives the same objects, and the classes are taken
    // from the specifications.
    for (const townbuilder::MapObjectSpec& obj : townbuilder::BuildDemoTown(*options_).Map.Objects) {
        if (obj.Kind != 7) continue;
        if (obj.Note.Library == "tar-vin") stopClasses.insert(obj.Class);
        if (obj.Note.Library == "Default" && (obj.Note.Picture == "22" || obj.Note.Picture == "47"))
            parkClasses.insert(obj.Class);
    }
    ASSERT_FALSE(stopClasses.isEmpty());
    ASSERT_FALSE(parkClasses.isEmpty());
    // True as soon as one class of the set is visible. A false answer therefore means that every
    // class is hidden, which is the stronger claim made for the start scale and the first two
    // steps.
    auto anyShown = [&](const QSet<int32_t>& classes) {
        for (int32_t cls : classes)
            if (map->IsClassVisible(cls)) return true;
        return false;
    };
    // The town opens at its start scale; the user zooms in by half a scale a step.
    map->SetScale(o.M1);
    // Repeats the opening of a town: the start scale first, then the visibility of each class the
    // load rules list. The zoom steps below go through ApplyLayersByScale() instead.
    for (const auto& [cls, on] : LayersAtLoad(o.M1, o.ScaleMA, o.ScaleFNT, o.ScaleSCND))
        map->SetClassVisible(cls, on);
    EXPECT_FALSE(anyShown(stopClasses));
    EXPECT_FALSE(anyShown(parkClasses));
    double scale = o.M1;
    // After two steps the scale is 1.5 * 1.5 = 2.25 times the start scale, and the pictures must
    // still be hidden.
    for (int step = 1; step <= 2; ++step) {
        scale *= 1.5;
        ApplyLayersByScale(*map, o, scale);
        EXPECT_FALSE(anyShown(stopClasses)) << step;
    }
    // Three more steps reach about 7.6 times the start scale. Only the end is checked, so the
    // pictures may appear at any of these steps. The rules are applied after each step, as they
    // would be for a user zooming in. The comma keeps both actions in the loop's single statement.
    for (int step = 3; step <= 5; ++step)
        scale *= 1.5, ApplyLayersByScale(*map, o, scale);
    EXPECT_TRUE(anyShown(stopClasses));
    EXPECT_TRUE(anyShown(parkClasses));
}
