/*
 * Tests the rules that turn a mouse release on the map into a click, and a clicked object's
 * address into a card query, a header and balloon text. The query is checked twice: on a tiny
 * handmade database with known answers, then on a generated town, where a plain join over the same
 * data serves as the reference. Both helpers return id and title pairs in reading order, so a
 * comparison covers the order as well as the set of cards. Each database lives in a temporary
 * folder declared before its connection, so the connection is destroyed first.
 */
#include "features/mapclicks/map_clicks.h"
#include "map/cartorix.h"
#include "platform/db.h"
#include "platform/rtl.h"
#include "townbuilder/demo_town.h"

#include <QTemporaryDir>

#include <set>

#include <gtest/gtest.h>

namespace {

TEST(MapClicks, ReleaseIsAClickOnlyWhenTheWindowStayed) {
    struct Case {
        int tool, cursor;
        float dx, dy;
        bool click;
    };
    // Stillness alone is not enough: the tool must be iDragMap and the cursor outside 1000 to
    // 1007. The rows 999 and 1008 pin both ends of that range.
    const std::vector<Case> cases = {
        {iDragMap, 0, 0, 0, true},
        {iDragMap, 0, 5, 0, false}, // moved horizontally only: a pan, not a click
        {iDragMap, 0, 0, 5, false},
        {iDragMap, 0, 5, 5, false},
        {iLinza, 0, 0, 0, false},
        {iMeasure, 0, 0, 0, false},
        {iDragMap, 999, 0, 0, true},
        {iDragMap, 1000, 0, 0, false},
        {iDragMap, 1007, 0, 0, false},
        {iDragMap, 1008, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tool << " " << c.cursor << " " << c.dx << "," << c.dy);
        // The window starts at 10, 20 and the offsets are added to it, so dx 5 compares 10 with
        // 15. Such small whole numbers are exact in float, so an unmoved window compares equal.
        EXPECT_EQ(IsMapClick(c.tool, c.cursor, 10, 20, 10 + c.dx, 20 + c.dy), c.click);
    }
}

TEST(MapClicks, BuildingQueryListsEachCardOnce) {
    QTemporaryDir dir;
    plat::db::Connection c;
    c.Open(dir.filePath("t.db"), plat::db::OpenMode::Create);
    c.ExecSQL(QStringLiteral(
        "CREATE TABLE Main (Id INTEGER, Title TEXT);"
        "CREATE TABLE Streets (Id INTEGER, Name TEXT);"
        "CREATE TABLE Adr (Id INTEGER, Id_Main INTEGER, Id_Street INTEGER, Number TEXT);"
        "INSERT INTO Main VALUES (1, 'Вега'), (2, 'Аврора'), (3, 'Заря'), (4, 'Буран');"
        "INSERT INTO Streets VALUES (1, 'Лесная'), (2, 'Мира');"
        // Card 1 has both addresses of the corner building; 2 the second; 3 another house.
        "INSERT INTO Adr VALUES (1, 1, 1, '12А'), (2, 1, 2, '3'), (3, 2, 2, '3'), (4, 3, 1, '14'),"
        "(5, 4, 1, '12а');"));
    // An invalid query and a query without matches both give an empty list here, so validity needs
    // its own check on BuildingQuery.
    auto titles = [&](const TAdres& a) {
        const TBuildingQuery bq = BuildingQuery(a);
        QStringList out;
        if (!bq.Valid) return out;
        plat::db::Query q(&c);
        q.SQL = bq.Sql;
        q.Parameters = bq.Params;
        q.Open();
        for (; !q.Eof(); q.Next()) out << q.FieldByName("Title").AsString();
        return out;
    };
    const QString lesnaya = QStringLiteral("Лесная"), mira = QStringLiteral("Мира");
    // The address fields run town, street, house, second street, second house. Card 1 matches
    // through address rows 1 and 2 yet is listed once, card 2 comes through row 3, and card 4
    // through row 5, since letter case is ignored. The result follows the titles, not the ids 2,
    // 4, 1.
    EXPECT_EQ(titles({{}, lesnaya, "12а", mira, "3"}), (QStringList{"Аврора", "Буран", "Вега"}));
    EXPECT_EQ(titles({{}, lesnaya, " 12а ", {}, {}}), (QStringList{"Буран", "Вега"}));
    // Half a second pair is a single address.
    EXPECT_EQ(titles({{}, lesnaya, "12А", mira, {}}), (QStringList{"Буран", "Вега"}));
    // The header drops the half pair just as the query does, and keeps the house in the case it
    // was given.
    EXPECT_EQ(BuildingQuery({{}, lesnaya, "12А", mira, {}}).Header, QStringLiteral("Выбрано здание: Лесная, 12А"));
    EXPECT_EQ(BuildingQuery({{}, lesnaya, "12а", mira, "3"}).Header,
              QStringLiteral("Выбрано здание: Лесная, 12а/Мира, 3"));
    // A street without a house names no building, so there is no query to run.
    EXPECT_FALSE(BuildingQuery({{}, lesnaya, {}, {}, {}}).Valid);
    // A quote in a house is a value, never SQL.
    EXPECT_TRUE(titles({{}, lesnaya, "1' OR '1'='1", {}, {}}).isEmpty());
}

// The cards of a click on a building as the plain form finds them: every address of
// the town joined to its street and compared. The building query must list the same
// cards in the same order.
std::vector<std::pair<int, QString>> scanBuilding(plat::db::Connection& c, const TAdres& a) {
    const QString street = plat::Trim(a.Street), house = plat::Trim(a.House);
    const QString street1 = plat::Trim(a.Street1), house1 = plat::Trim(a.House1);
    QString where = "(Adr.Number = :house COLLATE RU AND Streets.Name = :street COLLATE RU)";
    plat::db::Params params = {{"street", street}, {"house", house}};
    // The second address counts only when both its parts have text after trimming; otherwise the
    // reference would look for an empty house or street.
    if (!street1.isEmpty() && !house1.isEmpty()) {
        where += " OR (Adr.Number = :house2 COLLATE RU AND Streets.Name = :street2 COLLATE RU)";
        params.emplace_back("street2", street1);
        params.emplace_back("house2", house1);
    }
    plat::db::Query q(&c);
    // IN keeps a card single even if both of its addresses match, where joining Main directly
    // would repeat it. Only the title is sorted on, so cards with equal titles keep the order in
    // which they are read.
    q.SQL = "SELECT * FROM Main WHERE Main.Id IN (SELECT Adr.Id_Main FROM Adr JOIN Streets ON Streets.Id = "
            "Adr.Id_Street WHERE " +
            where + ") ORDER BY Main.Title COLLATE RU";
    q.Parameters = params;
    q.Open();
    std::vector<std::pair<int, QString>> out;
    for (; !q.Eof(); q.Next())
        out.emplace_back(q.FieldByName("Id").AsInteger(), q.FieldByName("Title").AsString());
    return out;
}

// Runs the query as given, without looking at Valid, so callers must check that first.
std::vector<std::pair<int, QString>> queryBuilding(plat::db::Connection& c, const TBuildingQuery& bq) {
    plat::db::Query q(&c);
    q.SQL = bq.Sql;
    q.Parameters = bq.Params;
    q.Open();
    std::vector<std::pair<int, QString>> out;
    for (; !q.Eof(); q.Next())
        out.emplace_back(q.FieldByName("Id").AsInteger(), q.FieldByName("Title").AsString());
    return out;
}

TEST(MapClicks, BuildingQueryFindsWhatTheScanFindsInItsOrderThroughTheStreetIndex) {
    QTemporaryDir dir;
    townbuilder::DemoTownOptions options;
    options.Objects = townbuilder::kDemoMinObjects;
    options.Cards = 800;
    townbuilder::InfoDb info = townbuilder::BuildDemoTown(options).Info;
    // Namesakes at one building, whose ids run against the order of their rows: ties
    // of the title sort show any change in the order the cards are read.
    int nextId = 1000000;
    // Adds up to 20 twins, copies of cards 0, 2, 4 and so on up to 38, with ids falling from
    // 1000000. The twin is a copy, so growing the vector by push_back cannot leave it dangling.
    for (size_t k = 0; k < 40 && k < info.Cards.size(); k += 2) {
        townbuilder::Card twin = info.Cards[k];
        twin.Id = nextId--;
        twin.Rubrics.clear();
        info.Cards.push_back(twin);
    }
    townbuilder::writeInfoDb(dir.filePath("info.db"), info);
    plat::db::Connection c;
    c.Open(dir.filePath("info.db"), plat::db::OpenMode::ReadOnly);

    std::vector<std::pair<QString, QString>> buildings;
    {
        plat::db::Query q(&c);
        q.SQL =
            "SELECT DISTINCT Streets.Name, Adr.Number FROM Adr JOIN Streets ON Streets.Id = Adr.Id_Street "
            "WHERE Adr.Number <> '' ORDER BY Adr.Id";
        q.Open();
        for (; !q.Eof(); q.Next())
            buildings.emplace_back(q.FieldAt(0).AsString(), q.FieldAt(1).AsString());
    }
    // Later code indexes the first two buildings and takes a remainder by the size, so the test
    // stops here if the town is too small.
    ASSERT_GT(buildings.size(), 500u);
    int listed = 0, tied = 0, clicked = 0;
    // The first buildings hold the namesakes; a sample of the rest.
    for (size_t i = 0; i < buildings.size(); i += i < 60 ? 1 : 13) {
        const auto& [street, house] = buildings[i];
        // Picks a second building by a fixed rule, so runs are repeatable: building 0 is paired
        // with 3, building 1 with 10.
        const auto& [street2, house2] = buildings[(i * 7 + 3) % buildings.size()];
        const std::vector<TAdres> clicks = {
            {{}, street, house, {}, {}},
            // The map writes its streets in capitals, and a house in either case.
            {{}, plat::AnsiUpperCase(street), " " + house.toLower() + " ", {}, {}},
            {{}, street, house, street2, house2},
            {{}, street, house + "Я", {}, {}},
        };
        for (const TAdres& a : clicks) {
            SCOPED_TRACE(qPrintable(a.Street + ", " + a.House + " / " + a.Street1 + ", " + a.House1));
            const TBuildingQuery bq = BuildingQuery(a);
            ASSERT_TRUE(bq.Valid);
            // The ids are compared along with the titles, otherwise two namesakes in swapped order
            // would look equal.
            const auto found = queryBuilding(c, bq);
            ASSERT_EQ(found, scanBuilding(c, a));
            listed += found.empty() ? 0 : 1;
            ++clicked;
            // Counts the rows whose title already occurred in this result: titles A, A, B add one
            // to tied.
            std::set<QString> titles;
            for (const auto& row : found)
                tied += titles.insert(row.second).second ? 0 : 1;
        }
    }
    // Two empty results also compare equal, so more than half of the clicks must list a card for
    // the comparison to mean something. The next check likewise demands enough equal titles to
    // exercise their order.
    EXPECT_GT(listed, clicked / 2);
    EXPECT_GT(tied, 10);

    // Both forms look their addresses up by street: no pass over every address.
    for (const TAdres& a :
         {TAdres{{}, buildings[0].first, buildings[0].second, {}, {}},
          TAdres{{}, buildings[0].first, buildings[0].second, buildings[1].first, buildings[1].second}}) {
        const TBuildingQuery bq = BuildingQuery(a);
        plat::db::Query plan(&c);
        // With this prefix SQLite returns the steps of its plan, one per row with the text in
        // "detail", instead of the cards.
        plan.SQL = "EXPLAIN QUERY PLAN " + bq.Sql;
        plan.Parameters = bq.Params;
        plan.Open();
        QStringList steps;
        for (; !plan.Eof(); plan.Next())
            steps << plan.FieldByName("detail").AsString();
        // The list is searched for the whole step text, not for a part of it, so the index name
        // and its column must match exactly.
        EXPECT_TRUE(steps.contains("SEARCH Adr USING INDEX Adr_Id_Street (Id_Street=?)"))
            << qPrintable(steps.join('|'));
        EXPECT_FALSE(steps.contains("SCAN Adr")) << qPrintable(steps.join('|'));
    }
}

TEST(MapClicks, BalloonTextsByClassAndKind) {
    struct Case {
        TAdres adres;
        int32_t cls;
        QString title;
        QStringList lines;
    };
    const QString s = QStringLiteral("Лесная");
    // The class alone does not decide the title: 12 gives a stop for the "ОСТ." name without a
    // house, but a school for an address with one. Class 10 has a line and no title. Unlike the
    // building query, the balloon still shows a second street that has no house.
    const std::vector<Case> cases = {
        {{{}, "ОСТ. Рынок", {}, {}, {}}, 12, "Остановка", {"Название: ОСТ. Рынок"}},
        {{{}, s, {}, {}, {}}, 2, "Улица", {"Улица: Лесная"}},
        {{{}, s, {}, {}, {}}, 104, "Улица", {"Улица: Лесная"}},
        {{{}, "Заречный", {}, {}, {}}, 30, "Район", {"Район: Заречный"}},
        {{{}, s, "5", {}, {}}, 10, {}, {"Адрес: Лесная, 5"}},
        {{{}, s, "5", {}, {}}, 11, "Детский сад\\ясли", {"Адрес: Лесная, 5"}},
        {{{}, s, "5", {}, {}}, 12, "Школа", {"Адрес: Лесная, 5"}},
        {{{}, s, "5", {}, {}}, 13, "Магазин\\Торговый центр", {"Адрес: Лесная, 5"}},
        {{{}, s, "5", {}, {}}, 15, "Не жилое здание", {"Адрес: Лесная, 5"}},
        {{{}, s, {}, {}, {}}, 24, "Строящееся здание", {"Адрес: Лесная"}},
        {{"Озёрск", s, "5", "Мира", "3"}, 40, "Сооружение",
         {"Адрес: Лесная, 5", "Адрес2: Мира, 3", "Населенный пункт: Озёрск"}},
        {{{}, s, "5", "Мира", {}}, 40, "Сооружение", {"Адрес: Лесная, 5", "Адрес2: Мира"}},
        {{"Озёрск", {}, "5", {}, {}}, 40, {}, {}}, // no street: no balloon
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adres.Street.toStdString() + " " + std::to_string(c.cls));
        const TMapBalloonText t = MapBalloonText(c.adres, c.cls);
        EXPECT_EQ(t.Title, c.title);
        EXPECT_EQ(t.Lines, c.lines);
    }
    // The town's name goes into the question unchanged, without a case ending.
    EXPECT_EQ(RegionTownQuestion(QStringLiteral("Озёрск")),
              QStringLiteral("Открыть карту Озёрск в отдельной вкладке?"));
}

} // namespace
