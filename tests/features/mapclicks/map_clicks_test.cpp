#include "features/mapclicks/map_clicks.h"
#include "map/cartorix.h"
#include "platform/db.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(MapClicks, ReleaseIsAClickOnlyWhenTheWindowStayed) {
    struct Case {
        int tool, cursor;
        float dx, dy;
        bool click;
    };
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
    EXPECT_EQ(titles({{}, lesnaya, "12а", mira, "3"}), (QStringList{"Аврора", "Буран", "Вега"}));
    EXPECT_EQ(titles({{}, lesnaya, " 12а ", {}, {}}), (QStringList{"Буран", "Вега"}));
    // Half a second pair is a single address.
    EXPECT_EQ(titles({{}, lesnaya, "12А", mira, {}}), (QStringList{"Буран", "Вега"}));
    EXPECT_EQ(BuildingQuery({{}, lesnaya, "12А", mira, {}}).Header, QStringLiteral("Выбрано здание: Лесная, 12А"));
    EXPECT_EQ(BuildingQuery({{}, lesnaya, "12а", mira, "3"}).Header,
              QStringLiteral("Выбрано здание: Лесная, 12а/Мира, 3"));
    EXPECT_FALSE(BuildingQuery({{}, lesnaya, {}, {}, {}}).Valid);
    // A quote in a house is a value, never SQL.
    EXPECT_TRUE(titles({{}, lesnaya, "1' OR '1'='1", {}, {}}).isEmpty());
}

TEST(MapClicks, BalloonTextsByClassAndKind) {
    struct Case {
        TAdres adres;
        int32_t cls;
        QString title;
        QStringList lines;
    };
    const QString s = QStringLiteral("Лесная");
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
    EXPECT_EQ(RegionTownQuestion(QStringLiteral("Озёрск")),
              QStringLiteral("Открыть карту Озёрск в отдельной вкладке?"));
}

} // namespace
