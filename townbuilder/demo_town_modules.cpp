// The demo town's modules: public transport over the map's stops, real-estate
// listings in the map's buildings and events at the directory's venues.
#include "townbuilder/demo_town_internal.h"

#include "platform/rtl.h"
#include "townbuilder/help_file.h"

#include <algorithm>

namespace townbuilder::demo {

namespace {

// Three builders turn the town model into the rows of the transport, real-estate and events
// databases, with dayOf converting Qt dates plus a day offset. Row ids are one-based and usually
// come from a row's position, and rows in other tables refer back to them. The real-estate and
// events builders draw from the caller's Random, so adding, removing or reordering a draw changes
// everything generated after it. Pictures don't disturb that sequence, because posterPicture seeds
// a generator of its own.
plat::TDateTime dayOf(const QDate& date, int offset) {
    const QDate d = date.addDays(offset);
    return plat::EncodeDate(d.year(), d.month(), d.day());
}

} // namespace

// Uses no random draws, so the result follows from the map alone. A route's Forward and Backward
// hold zero-based indexes into map.Stops; adding 1 turns an index into the station id assigned
// below. Forward must not be empty, since its first and last entries become the route's end
// stations.
TranspDb BuildTransport(const Map& map) {
    TranspDb db;
    db.Types = {{1, QString::fromUtf8("Автобус")},
                {2, QString::fromUtf8("Трамвай")},
                {3, QString::fromUtf8("Троллейбус")},
                {4, QString::fromUtf8("Маршрутное такси")}};
    for (size_t k = 0; k < map.Stops.size(); ++k) {
        const Stop& s = map.Stops[k];
        db.Stations.push_back({int(k) + 1, s.Name, s.Id, s.Tram ? 1 : 0});
    }
    for (size_t r = 0; r < map.Routes.size(); ++r) {
        const Route& rt = map.Routes[r];
        const int id = int(r) + 1;
        db.Routes.push_back({id, rt.Name, rt.Forward.front() + 1, rt.Forward.back() + 1, rt.Type});
        // Each direction writes its own rows: a flag and position pair for forward, then the same
        // pair for backward, with the unused pair left at zero. Forward {4, 9} on the first route
        // gives {1, 5, 1, 1, 0, 0} and {1, 10, 1, 2, 0, 0}. A stop served both ways therefore gets
        // two rows.
        for (size_t k = 0; k < rt.Forward.size(); ++k)
            db.Stops.push_back({id, rt.Forward[k] + 1, 1, int(k) + 1, 0, 0});
        for (size_t k = 0; k < rt.Backward.size(); ++k)
            db.Stops.push_back({id, rt.Backward[k] + 1, 0, 0, 1, int(k) + 1});
    }
    return db;
}

// Listings refer to map buildings, so the map needs at least one building, and each building's
// Street and District must be valid indexes.
NdvDb BuildRealEstate(const DemoTownOptions& options, const Map& map, Random& r) {
    NdvDb db;
    const QStringList deals = {QString::fromUtf8("Продажа квартир"), QString::fromUtf8("Аренда квартир"),
                               QString::fromUtf8("Продажа домов"), QString::fromUtf8("Коммерческая недвижимость")};
    // The third column is the value listings store: k here matches Listing::Types, and the
    // district value below matches Listing::Area. The last column tells the two lists apart, 1 for
    // deals and 0 for districts. District ids start from 10 to stay clear of deal ids 1 to 4.
    for (int k = 0; k < deals.size(); ++k) db.Sprav.push_back({k + 1, deals[k], k, 1});
    for (const District& d : map.Districts) db.Sprav.push_back({10 + d.Value, d.Name, d.Value, 0});

    const QStringList agencies = {
        QString::fromUtf8("Квадратный метр"), QString::fromUtf8("Новосёл"),        QString::fromUtf8("Домострой"),
        QString::fromUtf8("Ключ"),            QString::fromUtf8("Надёжный дом"),   QString::fromUtf8("Городская недвижимость"),
        QString::fromUtf8("Риелт-Центр"),     QString::fromUtf8("Заречье-Инвест"),
    };
    std::vector<int> counts(size_t(agencies.size()), 0);

    std::vector<int> flats, houses;
    for (size_t k = 0; k < map.Buildings.size(); ++k)
        (map.Buildings[k].Floors >= 3 ? flats : houses).push_back(int(k));
    // Both lists must have an entry before the loop picks from them. Without tall buildings the
    // first building stands in; without low ones, houses are taken from the flats list.
    if (flats.empty()) flats.push_back(0);
    if (houses.empty()) houses = flats;

    const QStringList walls = {QString::fromUtf8("панельный"), QString::fromUtf8("кирпичный"),
                               QString::fromUtf8("монолитный")};
    const QStringList comments = {
        QString::fromUtf8("Хороший ремонт, пластиковые окна"), QString::fromUtf8("Рядом школа и детский сад"),
        QString::fromUtf8("Чистая продажа, документы готовы"), QString::fromUtf8("Тёплая, светлая, не угловая"),
        QString::fromUtf8("Вид на реку"),                      QString::fromUtf8("Возможен обмен"),
        QString(),
    };
    // One listing per six cards, held between 60 and 3000: 600 cards give 100 listings, while 120
    // cards would give 20 and are raised to 60.
    const int n = std::clamp(options.Cards / 6, 60, 3000);
    for (int k = 0; k < n; ++k) {
        NdvDb::Listing l;
        l.Id = k + 1;
        const int roll = r.below(100);
        // Cumulative thresholds split the roll into 55% flat sales, 25% flat rentals, 12% house
        // sales and 8% commercial. The results 0 to 3 are the positions in deals.
        l.Types = roll < 55 ? 0 : roll < 80 ? 1 : roll < 92 ? 2 : 3;
        const Building& b = map.Buildings[size_t(r.pick(l.Types == 2 ? houses : flats))];
        const Street& s = map.Streets[size_t(b.Street)];
        l.Adress = s.Name + QStringLiteral(", ") + b.House;
        l.IdMap = b.Index;
        // IdMap is always filled from the building's Index, while about one listing in ten gets -1
        // in place of the building's Id.
        l.IdMap2 = r.chance(0.9) ? b.Id : -1;
        l.Area = map.Districts[size_t(b.District)].Value;
        if (l.Types == 2) {
            l.Komnat = 0;
            l.S = QString::number(r.between(60, 180));
            l.Etazh = QString::number(b.Floors);
            l.Price = 1500 + 100 * r.below(40);
        } else if (l.Types == 3) {
            // The sign keeps commercial listings apart in the shared field: negative here, 0 for
            // houses, positive room counts for flats.
            l.Komnat = -r.between(1, 4);
            l.S = QString::number(r.between(20, 300));
            l.Etazh = QStringLiteral("1/%1").arg(b.Floors);
            l.Price = 10 * r.between(50, 900);
        } else {
            l.Komnat = r.between(1, 5);
            // Total area grows with the room count and the second figure is 60% of it in integer
            // arithmetic. Two rooms and a draw of 5 give 18 + 32 + 5 = 55, then 33, so S reads
            // like "55/33/8".
            const int total = 18 + 16 * l.Komnat + r.below(15);
            l.S = QStringLiteral("%1/%2/%3").arg(total).arg(total * 6 / 10).arg(6 + r.below(6));
            l.Etazh = QStringLiteral("%1/%2").arg(r.between(1, b.Floors)).arg(b.Floors);
            // Sales and rentals use different scales. For two rooms, a sale with a draw of 10
            // costs 900 + 1200 + 100 = 2200, and a rental with a draw of 3 costs 8 + 8 + 3 = 19.
            l.Price = l.Types == 0 ? 900 + 600 * l.Komnat + 10 * r.below(60) : 8 + 4 * l.Komnat + r.below(6);
        }
        // About one listing in twenty ends with a zero price. This has to follow the branches
        // above, which would otherwise overwrite it.
        if (r.chance(0.05)) l.Price = 0;
        l.Pl = r.pick(walls);
        l.Su = r.chance(0.6) ? QString::fromUtf8("раздельный") : QString::fromUtf8("совмещённый");
        // The second chance is drawn only when the first fails, giving roughly 30% loggia, 42%
        // balcony and 28% empty.
        l.Bl = r.chance(0.3) ? QString::fromUtf8("лоджия") : r.chance(0.6) ? QString::fromUtf8("балкон") : QString();
        l.T = r.chance(0.7) ? QString::fromUtf8("есть") : QString();
        l.Comment = r.pick(comments);
        l.DateAdd = dayOf(options.Today, -r.below(30));
        // The second part is zero-padded to five digits so that every number has six: 3 and 42
        // become "300042".
        l.Tel = QStringLiteral("%1%2").arg(r.between(2, 7)).arg(r.between(0, 99999), 5, 10, QChar(u'0'));
        if (r.chance(0.75)) {
            // The listing stores the agency's name, not its number; counts collects the totals for
            // the agent rows written after the loop.
            const int a = r.below(int(agencies.size()));
            l.IdAgent = agencies[a];
            ++counts[size_t(a)];
            l.Source = QString::fromUtf8("агентство");
        } else {
            l.Source = QString::fromUtf8("газета «Вестник Демограда»");
        }
        db.Listings.push_back(std::move(l));
    }
    // Runs after the listings because each agent row carries its final count. Agencies at
    // positions 2 and 5 get an empty logo.
    for (int a = 0; a < agencies.size(); ++a)
        db.Agents.push_back({a + 1, agencies[a], counts[size_t(a)],
                             a % 3 == 2 ? QByteArray() : imagePng(posterPicture(96, 32, options.Seed * 31 + uint32_t(a)))});
    return db;
}

// Works in dependency order: places first, then measures, whose shows refer to both a measure and
// a place, then seances that refer to a show. The TV help file is built last and is independent of
// those rows.
AfishaDb BuildEvents(const DemoTownOptions& options, const Venues& venues, Random& r) {
    AfishaDb db;
    struct Kind {
        const char* Name;
        // Index into venues.ByKind and placesByKind, not the kind's own position: theatre and
        // children's events both use 1 and so share their places.
        int Venue;
        std::vector<const char*> Titles;
        std::vector<const char*> Desc;
    };
    // Order matters. The position plus 1 is the id in Sprav and the measure's Type, and the code
    // below tests positions 0, 3, 5 and 6 for durations and hours.
    const std::vector<Kind> kinds = {
        {"Кино", 0,
         {"Северное сияние", "Тайна старого маяка", "Последний рейс", "Город над рекой", "Песочные часы",
          "Седьмой вагон", "Зимняя сказка", "Капитан Ветров", "Двойной переплёт", "Летний лагерь"},
         {"Приключенческий фильм, 12+", "Комедия, 6+", "Детектив, 16+", "Семейный фильм, 0+"}},
        {"Театр", 1,
         {"Женитьба по расчёту", "Три окна на улицу", "Старый дом", "Сон в летнюю ночь на Велье", "Купеческая дочь"},
         {"Комедия в двух действиях", "Драма", "Спектакль для всей семьи"}},
        {"Концерты", 2,
         {"Вечер романса", "Джаз на набережной", "Хор ветеранов", "Рок без границ", "Камерный оркестр"},
         {"Концертная программа", "Творческий вечер"}},
        {"Выставки", 3,
         {"Ремёсла Демограда", "Река и люди", "Фотографии старого города", "Народный костюм"},
         {"Выставка краеведческого музея", "Экспозиция из частных собраний"}},
        {"Спорт", 4,
         {"Кубок города по футболу", "Турнир по волейболу", "Чемпионат по плаванию", "Весёлые старты"},
         {"Вход свободный", "Соревнования среди команд города"}},
        {"Клубы", 5, {"Ретро-дискотека", "Вечеринка выпускников", "Караоке-баттл"}, {"Вход 18+"}},
        {"Детям", 1, {"Кот в сапогах", "Приключения Буратинки", "Новогодняя ёлка"}, {"Для детей от 3 лет"}},
    };
    for (size_t k = 0; k < kinds.size(); ++k)
        db.Sprav.push_back({int(k) + 1, QString::fromUtf8(kinds[k].Name),
                            imageJpeg(posterPicture(32, 32, options.Seed * 7 + uint32_t(k)))});

    // Venues: every card of a venue rubric.
    std::vector<std::vector<int>> placesByKind(6);
    // placesByKind has six slots, so ByKind must not hold more than six kinds.
    for (size_t v = 0; v < venues.ByKind.size(); ++v)
        for (int cardId : venues.ByKind[v]) {
            AfishaDb::Place p;
            p.Id = int(db.Places.size()) + 1;
            p.IdMain = cardId;
            // Titles is indexed by distance from the first venue card, which requires consecutive
            // card ids: with FirstCardId 500, card 503 reads Titles[3].
            p.Title = venues.Titles[size_t(cardId - venues.FirstCardId)];
            p.Descr = QString::fromUtf8("Касса работает ежедневно с 10:00 до 20:00");
            if (r.chance(0.5)) {
                p.Logo = 1;
                p.File = imageJpeg(posterPicture(96, 64, uint32_t(cardId)));
            }
            placesByKind[v].push_back(p.Id);
            db.Places.push_back(std::move(p));
        }

    const int events = std::clamp(options.Cards / 50, 30, 400);
    int showId = 0;
    for (int e = 0; e < events; ++e) {
        // Kinds take turns, so event numbers 0 to 6 cover each kind once before the cycle repeats.
        const size_t k = size_t(e) % kinds.size();
        const Kind& kind = kinds[k];
        const std::vector<int>& places = placesByKind[size_t(kind.Venue)];
        // A kind without places is skipped before any draw. Measure ids come from the size of the
        // list, so skipping leaves no gaps.
        if (places.empty()) continue;
        AfishaDb::Measure m;
        m.Id = int(db.Measures.size()) + 1;
        m.Name = QString::fromUtf8(kind.Titles[size_t(e / int(kinds.size())) % kind.Titles.size()]);
        // The title advances once per full cycle of seven kinds. When a kind has used all its
        // titles, the event number is added to keep names distinct: cinema has ten, so event 70
        // returns to the first title and gets the suffix " 70".
        if (e >= int(kinds.size() * kind.Titles.size())) m.Name += QStringLiteral(" %1").arg(e);
        m.Desc = QString::fromUtf8(kind.Desc[size_t(r.below(int(kind.Desc.size())))]);
        m.Type = int(k) + 1;
        if (r.chance(0.4)) {
            m.IdPict = m.Id;
            m.File = imageJpeg(posterPicture(160, 120, options.Seed * 131 + uint32_t(e)));
        }
        // Capping by the number of places keeps the upper bound at 1 or more, because empty lists
        // were skipped above.
        const int at = r.between(1, std::min(3, int(places.size())));
        for (int p = 0; p < at; ++p) {
            AfishaDb::Show s;
            s.Id = ++showId;
            s.IdMeasure = m.Id;
            s.IdPlace = places[size_t((e + p * 7) % int(places.size()))];
            const int start = r.below(21);
            // Films run for a drawn number of days and exhibitions for 30; a length of 0 makes the
            // start and end dates equal.
            const int length = k == 0 ? r.between(7, 14) : k == 3 ? 30 : 0;
            s.DateStart = dayOf(options.Today, start);
            s.DateEnd = dayOf(options.Today, start + length);
            db.Shows.push_back(s);
            // Seances hang on the show row.
            const std::vector<int> hours = k == 0   ? std::vector<int>{10, 13, 16, 19, 22}
                                           : k == 3 ? std::vector<int>{}
                                           : k == 5 ? std::vector<int>{22}
                                           : k == 6 ? std::vector<int>{11, 14}
                                                    : std::vector<int>{19};
            // Exhibitions have no hours and so no seances. Films start at half past and each hour
            // is kept with a 70% chance, so a film show may end up with few or none; the other
            // kinds keep every hour.
            for (int h : hours)
                if (k != 0 || r.chance(0.7)) db.Seanses.push_back({s.Id, plat::EncodeTime(h, k == 0 ? 30 : 0, 0)});
        }
        db.Measures.push_back(std::move(m));
    }
    db.Version = 1;
    // The TV programme is a compiled help file: the week on its first page, one page a day.
    const QStringList channels = {QString::fromUtf8("Первый городской"), QString::fromUtf8("Демоград-ТВ"),
                                  QString::fromUtf8("Велья 24")};
    HelpFileSpec tv;
    tv.Title = QString::fromUtf8("Телепрограмма на неделю");
    QString week = QStringLiteral("<h1>") + tv.Title.toHtmlEscaped() + QStringLiteral("</h1>\n");
    std::vector<HelpPage> days;
    // The week page and the day pages grow together, so that each link uses exactly the name its
    // page is stored under, day1.html to day7.html.
    for (int d = 0; d < 7; ++d) {
        const QString date = options.Today.addDays(d).toString(QStringLiteral("dd.MM.yyyy"));
        const QString name = QStringLiteral("day%1.html").arg(d + 1);
        week += QStringLiteral("<p><a href=\"%1\">%2</a></p>\n").arg(name, date);
        QString body = QStringLiteral("<h2>") + date + QStringLiteral("</h2>\n");
        for (const QString& c : channels)
            body += QStringLiteral("<p><b>%1</b>: 07:00 Утро города; 12:00 Новости; 19:00 Вечерний выпуск; "
                                   "21:00 Кино</p>\n")
                        .arg(c.toHtmlEscaped());
        body += QStringLiteral("<p><a href=\"index.html\">К неделе</a></p>");
        days.push_back({name, date, body});
    }
    // The index goes in first but can only be added now, since its text is complete only after the
    // loop; that is why the days were gathered in a separate list.
    tv.Pages.push_back({QStringLiteral("index.html"), tv.Title, week});
    tv.Pages.insert(tv.Pages.end(), days.begin(), days.end());
    db.Tv = compileHelpFile(tv);
    return db;
}

} // namespace townbuilder::demo
