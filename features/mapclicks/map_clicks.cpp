#include "features/mapclicks/map_clicks.h"

#include "map/cartorix.h"
#include "platform/rtl.h"

bool IsMapClick(int Tool, int Cursor, float StartXWind, float StartYWind, float XWind, float YWind) {
    if (Tool != iDragMap) return false;
    if (Cursor >= 1000 && Cursor <= 1007) return false;
    return XWind == StartXWind && YWind == StartYWind;
}

TBuildingQuery BuildingQuery(const TAdres& Adres) {
    TBuildingQuery q;
    const QString street = plat::Trim(Adres.Street), house = plat::Trim(Adres.House);
    const QString street1 = plat::Trim(Adres.Street1), house1 = plat::Trim(Adres.House1);
    if (street.isEmpty() || house.isEmpty()) return q;
    q.Valid = true;
    // Streets drives the join: the few streets of that name are found first and their
    // addresses through the Adr street index, instead of every address of the town
    // being joined to its street and compared.
    QString streets = QStringLiteral("Streets.Name = :street COLLATE RU");
    QString pairs = QStringLiteral("(Adr.Number = :house COLLATE RU AND Streets.Name = :street COLLATE RU)");
    q.Params = {{QStringLiteral("street"), street}, {QStringLiteral("house"), house}};
    q.Header = QStringLiteral("Выбрано здание: ") + street + QStringLiteral(", ") + house;
    // Only a complete second pair names a second address; half a pair is ignored.
    if (!street1.isEmpty() && !house1.isEmpty()) {
        streets = u'(' + streets + QStringLiteral(" OR Streets.Name = :street2 COLLATE RU)");
        pairs +=
            QStringLiteral(" OR (Adr.Number = :house2 COLLATE RU AND Streets.Name = :street2 COLLATE RU)");
        q.Params.emplace_back(QStringLiteral("street2"), street1);
        q.Params.emplace_back(QStringLiteral("house2"), house1);
        q.Header += u'/' + street1 + QStringLiteral(", ") + house1;
    }
    // CROSS JOIN keeps Streets the outer table; the IN list is a set, so the cards come
    // in the same order whichever way it was filled.
    q.Sql = QStringLiteral("SELECT * FROM Main WHERE Main.Id IN (SELECT Adr.Id_Main FROM Streets "
                           "CROSS JOIN Adr ON Adr.Id_Street = Streets.Id WHERE ") +
            streets + QStringLiteral(" AND (") + pairs + QStringLiteral(")) ORDER BY Main.Title COLLATE RU");
    return q;
}

bool IsStopAddress(const TAdres& Adres) {
    return Adres.Street.contains(QStringLiteral("ОСТ."));
}

namespace {
bool isStreetClass(int32_t c) {
    return (c >= 1 && c <= 3) || (c >= 100 && c <= 107);
}
QString withHouse(const QString& street, const QString& house) {
    return house.isEmpty() ? street : street + QStringLiteral(", ") + house;
}
} // namespace

TMapBalloonText MapBalloonText(const TAdres& Adres, int32_t Class) {
    TMapBalloonText t;
    if (Adres.Street.isEmpty()) return t;
    const bool stop = IsStopAddress(Adres);
    if (stop) t.Title = QStringLiteral("Остановка");
    else if (isStreetClass(Class)) t.Title = QStringLiteral("Улица");
    else {
        switch (Class) {
        case 10: break;
        case 11: t.Title = QStringLiteral("Детский сад\\ясли"); break;
        case 12: t.Title = QStringLiteral("Школа"); break;
        case 13: t.Title = QStringLiteral("Магазин\\Торговый центр"); break;
        case 15: t.Title = QStringLiteral("Не жилое здание"); break;
        case 24: t.Title = QStringLiteral("Строящееся здание"); break;
        case 30: t.Title = QStringLiteral("Район"); break;
        default: t.Title = QStringLiteral("Сооружение"); break;
        }
    }
    if (stop) t.Lines << QStringLiteral("Название: ") + Adres.Street;
    else if (isStreetClass(Class)) t.Lines << QStringLiteral("Улица: ") + Adres.Street;
    else if (Class == 30) t.Lines << QStringLiteral("Район: ") + Adres.Street;
    else {
        t.Lines << QStringLiteral("Адрес: ") + withHouse(Adres.Street, Adres.House);
        if (!Adres.Street1.isEmpty()) t.Lines << QStringLiteral("Адрес2: ") + withHouse(Adres.Street1, Adres.House1);
    }
    if (!Adres.Town.isEmpty()) t.Lines << QStringLiteral("Населенный пункт: ") + Adres.Town;
    return t;
}

QString RegionTownQuestion(const QString& Name) {
    return QStringLiteral("Открыть карту ") + Name + QStringLiteral(" в отдельной вкладке?");
}
