// The demo town's directory: organisations in rubrics at the addresses of the
// map's buildings, with phones, work times, logos, articles and coupons, and
// the town's tips, splash and advertising.
#include "townbuilder/demo_town_internal.h"

#include "townbuilder/icon_art.h"
#include "townbuilder/parallel.h"

#include <QHash>
#include <QMap>

#include <algorithm>
#include <future>

namespace townbuilder::demo {

namespace {

// Map logos are drawn with magenta as their transparent colour, icon-library
// pictures with aqua: a logo picture gets the map's background key.
QImage onMagenta(QImage image) {
    // RGB32 has one 32-bit word per pixel, which the QRgb pointer below depends on. The image is
    // taken by value, so the caller's picture keeps its aqua.
    image = image.convertToFormat(QImage::Format_RGB32);
    const QRgb aqua = qRgb(0, 255, 255), magenta = qRgb(255, 0, 255);
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0xFFFFFF) == (aqua & 0xFFFFFF)) line[x] = magenta;
    }
    return image;
}

// The values are WorkTime ids: BuildDirectory copies them into Address::WorkTimeId, and
// workTimes() fills the entry for value v at index v - 1. A new or moved name needs the same
// change there.
enum Hours { kOffice = 1, kDaily, kRound, kShop, kEarly, kEvening, kMuseum };

// One line of business and the recipe for its cards: how large a share of the directory it gets,
// how its titles are formed and which texts and hours its cards carry. A title is either Prefix
// with a quoted word from kWords or, when Numbered is set, that pattern with a running number.
struct Rubric {
    const char* Name;
    const char* Prefix; // "" : numbered institution, see Numbered
    // A share relative to the sum of all weights, not a count of cards.
    int Weight;
    int Hours;
    // Index into Venues::ByKind for places that can host events; -1 keeps the cards out of those
    // lists.
    int Venue = -1;
    const char* Numbered = nullptr; // "Средняя школа №%1"
    const char* Second = nullptr;   // a second rubric for some cards
    // Must hold at least one text: each card picks one at random and an article takes the first.
    std::vector<const char*> Memos = {};
};

// Built on the first call and shared afterwards. The order matters: card ids run through the
// rubrics in this order and the random draws follow it, so inserting or moving a row changes the
// cards after it for the same seed.
const std::vector<Rubric>& rubrics() {
    static const std::vector<Rubric> kRubrics = {
        {"Аптеки", "Аптека", 60, kShop, -1, nullptr, "Медицина", {"Лекарства, медтехника, оптика", "Рецептурный отдел, изготовление лекарств", "Товары для мам и малышей"}},
        {"Кафе", "Кафе", 70, kEvening, -1, nullptr, "Общественное питание", {"Домашняя кухня, бизнес-ланч с 12 до 16", "Летняя веранда, детское меню", "Кофе с собой и свежая выпечка"}},
        {"Рестораны", "Ресторан", 30, kEvening, -1, nullptr, "Общественное питание", {"Банкеты до 120 человек", "Русская и европейская кухня, живая музыка по пятницам"}},
        {"Бары", "Бар", 18, kEvening, -1, nullptr, "Общественное питание", {"Разливное пиво, спортивные трансляции"}},
        {"Пекарни", "Пекарня", 22, kEarly, -1, nullptr, "Продукты", {"Свежий хлеб каждый день", "Пироги на заказ"}},
        {"Продукты", "Магазин", 90, kShop, -1, nullptr, nullptr, {"Продукты, бытовая химия", "Овощи и фрукты, молочная продукция", "Работаем без перерыва"}},
        {"Супермаркеты", "Супермаркет", 20, kDaily, -1, nullptr, "Продукты", {"Более 10 000 наименований товаров, парковка"}},
        {"Школы", "", 30, kEarly, -1, "Средняя школа №%1", "Образование", {"Углублённое изучение иностранных языков", "Спортивные секции и кружки"}},
        {"Детские сады", "", 30, kEarly, -1, "Детский сад №%1", "Образование", {"Группы с 1,5 лет, бассейн", "Логопедическая группа"}},
        {"Банки", "Банк", 24, kOffice, -1, nullptr, "Финансы", {"Вклады, кредиты, платежи", "Ипотека и автокредиты", "Банкоматы круглосуточно"}},
        {"Обмен валюты", "Пункт обмена", 14, kShop, -1, nullptr, "Финансы", {"Выгодный курс"}},
        {"Парикмахерские", "Парикмахерская", 40, kShop, -1, nullptr, "Красота", {"Стрижки мужские, женские, детские", "Без записи"}},
        {"Салоны красоты", "Салон красоты", 30, kShop, -1, nullptr, "Красота", {"Маникюр, педикюр, косметология", "Визаж и свадебные причёски"}},
        {"Автосервис", "Автосервис", 36, kShop, -1, nullptr, "Автомобили", {"Ремонт ходовой, развал-схождение", "Шиномонтаж, балансировка", "Кузовной ремонт и покраска"}},
        {"Автозаправки", "АЗС", 10, kRound, -1, nullptr, "Автомобили", {"Бензин, дизельное топливо, газ"}},
        {"Стоматология", "Стоматология", 24, kOffice, -1, nullptr, "Медицина", {"Лечение и протезирование", "Детский стоматолог"}},
        {"Поликлиники", "", 8, kEarly, -1, "Поликлиника №%1", "Медицина", {"Запись к врачу по телефону регистратуры"}},
        {"Больницы", "", 4, kRound, -1, "Городская больница №%1", "Медицина", {"Приёмный покой круглосуточно"}},
        {"Гостиницы", "Гостиница", 12, kRound, -1, nullptr, nullptr, {"Номера от эконом до люкс, завтрак включён", "Бронирование по телефону"}},
        {"Кинотеатры", "Кинотеатр", 5, kEvening, 0, nullptr, "Досуг", {"Два зала, звук 7.1", "Детские сеансы по выходным"}},
        {"Театры", "Театр", 4, kEvening, 1, nullptr, "Досуг", {"Репертуар на месяц — в афише", "Касса открыта с 10 до 19"}},
        {"Концертные залы", "Концертный зал", 3, kEvening, 2, nullptr, "Досуг", {"Концерты, творческие вечера"}},
        {"Музеи", "Музей", 6, kMuseum, 3, nullptr, "Досуг", {"Экскурсии для групп по записи", "Выставка краеведения"}},
        {"Спортивные комплексы", "Спорткомплекс", 8, kDaily, 4, nullptr, "Спорт", {"Бассейн, тренажёрный зал, секции", "Футбольное поле с подогревом"}},
        {"Ночные клубы", "Клуб", 5, kEvening, 5, nullptr, "Досуг", {"Дискотеки по пятницам и субботам"}},
        {"Библиотеки", "", 6, kMuseum, -1, "Библиотека №%1", "Образование", {"Читальный зал, доступ в интернет"}},
        {"Фитнес", "Фитнес-клуб", 14, kDaily, -1, nullptr, "Спорт", {"Групповые программы, йога, пилатес"}},
        {"Такси", "Такси", 10, kRound, -1, nullptr, "Транспорт", {"Подача за 10 минут, безналичный расчёт"}},
        {"Почтовые отделения", "", 8, kOffice, -1, "Отделение связи №%1", nullptr, {"Посылки, переводы, подписка"}},
        {"Нотариусы", "Нотариальная контора", 8, kOffice, -1, nullptr, "Юридические услуги", {"Сделки с недвижимостью, наследство"}},
        {"Юридические услуги", "Юридическая фирма", 14, kOffice, -1, nullptr, nullptr, {"Консультации, представительство в суде"}},
        {"Страхование", "Страховая компания", 10, kOffice, -1, nullptr, "Финансы", {"ОСАГО, КАСКО, страхование жилья"}},
        {"Туристические агентства", "Турагентство", 16, kOffice, -1, nullptr, nullptr, {"Горящие путёвки, визы", "Экскурсионные туры по области"}},
        {"Агентства недвижимости", "Агентство недвижимости", 12, kOffice, -1, nullptr, nullptr, {"Купля, продажа, аренда, ипотека"}},
        {"Строительные материалы", "Магазин стройматериалов", 22, kShop, -1, nullptr, nullptr, {"Доставка, распил, колеровка", "Сухие смеси, пиломатериалы"}},
        {"Мебель", "Мебельный салон", 16, kShop, -1, nullptr, nullptr, {"Кухни и шкафы-купе на заказ"}},
        {"Одежда и обувь", "Магазин одежды", 40, kShop, -1, nullptr, nullptr, {"Новая коллекция каждый сезон", "Обувь для всей семьи"}},
        {"Цветы", "Салон цветов", 14, kDaily, -1, nullptr, nullptr, {"Букеты, доставка по городу"}},
        {"Книги", "Книжный магазин", 8, kShop, -1, nullptr, nullptr, {"Учебная и художественная литература, канцтовары"}},
        {"Компьютеры", "Компьютерный салон", 16, kShop, -1, nullptr, "Ремонт техники", {"Сборка и ремонт компьютеров", "Ноутбуки, комплектующие"}},
        {"Мобильная связь", "Салон связи", 18, kShop, -1, nullptr, nullptr, {"Телефоны, аксессуары, подключение"}},
        {"Ремонт техники", "Мастерская", 18, kOffice, -1, nullptr, nullptr, {"Ремонт телевизоров и бытовой техники", "Ремонт телефонов за 1 день"}},
        {"Ветеринарные клиники", "Ветклиника", 8, kDaily, -1, nullptr, "Медицина", {"Приём животных, вакцинация"}},
        {"Химчистки", "Химчистка", 8, kShop, -1, nullptr, "Бытовые услуги", {"Чистка одежды и ковров"}},
        {"Фотоуслуги", "Фотостудия", 10, kShop, -1, nullptr, "Бытовые услуги", {"Фото на документы за 5 минут"}},
        {"Администрация", "", 3, kOffice, -1, "Управление №%1 администрации города", nullptr, {"Приём граждан по вторникам"}},
    };
    return kRubrics;
}

// Runs parallel to kTranslit: one index picks the word for the title here and its Latin spelling
// for the site and mail names there. Add, remove or move entries in both lists together.
const QStringList kWords = {
    "Колос",    "Радуга",   "Берёзка",  "Уют",       "Калина",     "Ладья",     "Сударушка", "Околица",  "Светлица",
    "Горница",  "Вербена",  "Заря",     "Рассвет",   "Исток",      "Родник",    "Кедр",      "Сокол",    "Стриж",
    "Ласточка", "Журавль",  "Волна",    "Парус",     "Маяк",       "Якорь",     "Гавань",    "Причал",   "Лоцман",
    "Бриз",     "Меридиан", "Вектор",   "Квадрат",   "Модуль",     "Контур",    "Атлас",     "Глобус",   "Компас",
    "Гранат",   "Янтарь",   "Малахит",  "Агат",      "Топаз",      "Сапфир",    "Берег",     "Остров",   "Дубрава",
    "Роща",     "Поляна",   "Теремок",  "Самовар",   "Пряник",     "Каравай",   "Бублик",    "Калач",    "Сдоба",
    "Медуница", "Ромашка",  "Василёк",  "Незабудка", "Подснежник", "Акварель",  "Палитра",   "Мозаика",  "Витраж",
    "Гармония", "Камертон", "Аккорд",   "Ритм",      "Старт",      "Рекорд",    "Эталон",    "Престиж",  "Удача",
    "Надежда",  "Любава",   "Забава",   "Весна",     "Метелица",   "Снежинка",  "Вьюга",     "Велья",    "Заречье",
    "Посадский", "Слобода", "Купец",    "Мастер",    "Умелец",     "Кудесник",  "Домовой",   "Добрыня",  "Алёнушка",
    "Криница",  "Жар-птица", "Светоч",  "Горизонт",  "Зенит",      "Орбита",    "Спутник",   "Кристалл", "Лотос",
};
const QStringList kTranslit = {
    "kolos",    "raduga",   "berezka",  "uyut",      "kalina",     "ladya",     "sudarushka", "okolitsa", "svetlitsa",
    "gornitsa", "verbena",  "zarya",    "rassvet",   "istok",      "rodnik",    "kedr",       "sokol",    "strizh",
    "lastochka", "zhuravl", "volna",    "parus",     "mayak",      "yakor",     "gavan",      "prichal",  "lotsman",
    "briz",     "meridian", "vektor",   "kvadrat",   "modul",      "kontur",    "atlas",      "globus",   "kompas",
    "granat",   "yantar",   "malakhit", "agat",      "topaz",      "sapfir",    "bereg",      "ostrov",   "dubrava",
    "roshcha",  "polyana",  "teremok",  "samovar",   "pryanik",    "karavai",   "bublik",     "kalach",   "sdoba",
    "medunitsa", "romashka", "vasilek", "nezabudka", "podsnezhnik", "akvarel",  "palitra",    "mozaika",  "vitrazh",
    "garmoniya", "kamerton", "akkord",  "ritm",      "start",      "rekord",    "etalon",     "prestizh", "udacha",
    "nadezhda", "lyubava",  "zabava",   "vesna",     "metelitsa",  "snezhinka", "vyuga",      "velya",    "zarechye",
    "posadsky", "sloboda",  "kupets",   "master",    "umelets",    "kudesnik",  "domovoy",    "dobrynya", "alenushka",
    "krinitsa", "zhar-ptitsa", "svetoch", "gorizont", "zenit",     "orbita",    "sputnik",    "kristall", "lotos",
};

// Hours become fractions of a day: 9 gives 0.375, 18 gives 0.75 and 7.5 gives 0.3125. lunch just
// switches the break on; its times stay as WorkDay sets them.
WorkDay day(double start, double end, bool lunch = false) {
    WorkDay d;
    d.Start = start / 24;
    d.End = end / 24;
    d.LunchActive = lunch;
    return d;
}
WorkDay closed() {
    WorkDay d;
    d.Active = false;
    return d;
}

// Builds the seven schedules that the Hours values name, with ids 1 to 7. Day 0 is Monday, so 5
// and 6 are the weekend.
std::vector<WorkTime> workTimes() {
    std::vector<WorkTime> w(7);
    for (int k = 0; k < 7; ++k) w[size_t(k)].Id = k + 1;
    for (int d = 0; d < 7; ++d) {
        const bool weekend = d >= 5;
        w[0].Days[size_t(d)] = weekend ? closed() : day(9, 18, true);
        w[1].Days[size_t(d)] = day(8, 22);
        w[3].Days[size_t(d)] = d == 6 ? day(10, 18) : day(9, 20);
        w[4].Days[size_t(d)] = weekend ? closed() : day(7.5, 17);
        // From Friday to Sunday the end is smaller than the start, 2 / 24 against 12 / 24, which
        // stands for closing at two the next morning.
        w[5].Days[size_t(d)] = d >= 4 ? day(12, 2) : day(11, 23); // past midnight at the weekend
        w[6].Days[size_t(d)] = d == 0 ? closed() : day(10, 19);
    }
    // The round-the-clock entry, kRound, gets no hours in the loop above; this flag takes their
    // place.
    w[2].AllTime = true;
    return w;
}

// Needs a card whose Id was set from an integer, as BuildDirectory does; std::get does not convert
// from another stored type.
int cardId(const Card& c) {
    return int(std::get<int64_t>(c.Id.raw()));
}

// Six digits with a first digit from 2 to 7. The rest is padded with zeros to keep the length: 3
// and 42 give 300042.
QString phoneDigits(Random& r) {
    return QString::number(r.between(2, 7)) + QString::number(r.between(0, 99999)).rightJustified(5, u'0');
}
// Eleven digits starting with 89; a draw of 1234 gives 89000001234.
QString mobile(Random& r) {
    return QStringLiteral("89") + QString::number(r.between(0, 999999999)).rightJustified(9, u'0');
}

} // namespace

// Builds the cards rubric by rubric from a quota, drawing from r in that loop alone, then compiles
// the articles while the banners are drawn, and finally picks cards for the advertising and map
// logos. Venues receives the card titles and the cards that can host events, for BuildEvents;
// logoIcons receives the picture numbers pict.lib must hold. The help card has to stay the last
// one, since several steps below leave out or look up the last entry. The map must have at least
// one building.
InfoDb BuildDirectory(const DemoTownOptions& options, const Map& map, Random& r, Venues& venues,
                      QList<int>& logoIcons) {
    InfoDb db;
    db.Cards.reserve(size_t(options.Cards));
    db.WorkTimes = workTimes();
    // Both hold indices into map.Buildings; any includes the commercial ones too.
    std::vector<int> commercial, any;
    for (size_t k = 0; k < map.Buildings.size(); ++k) {
        any.push_back(int(k));
        if (map.Buildings[k].Commercial) commercial.push_back(int(k));
    }
    // Keeps the pick below from an empty list when no building is marked commercial.
    if (commercial.empty()) commercial = any;

    const std::vector<Rubric>& rs = rubrics();
    int totalWeight = 0;
    for (const Rubric& rb : rs) totalWeight += rb.Weight;
    // The card budget shared out by weight; every rubric gets at least two.
    std::vector<int> quota;
    int assigned = 0;
    for (const Rubric& rb : rs) {
        // The weights add up to 882. With 3000 cards a weight of 60 gives 2999 * 60 / 882 = 204;
        // with 200 cards a weight of 3 gives 199 * 3 / 882 = 0, which is raised to 2.
        quota.push_back(std::max(2, (options.Cards - 1) * rb.Weight / totalWeight));
        assigned += quota.back();
    }
    const int budget = options.Cards - 1; // the help card is the last one
    // Rounding down loses less than one card per rubric, so handing out one each from the start of
    // the list makes up the shortage within one round.
    for (size_t k = 0; assigned < budget; k = (k + 1) % quota.size(), ++assigned) ++quota[k];
    // With few cards the minimum of two can overshoot the budget. The excess comes off the largest
    // quota each time, so the small rubrics keep their two.
    while (assigned > budget) {
        const auto it = std::max_element(quota.begin(), quota.end());
        --*it;
        --assigned;
    }

    const QString site = QStringLiteral(".demograd.example");
    const QString discountRubric = QString::fromUtf8("Скидки и купоны");
    int id = 1001;
    // Card ids are consecutive, so the card with id FirstCardId + i has its title at
    // venues.Titles[i]. That holds as long as a title is pushed for each card, in card order.
    venues.FirstCardId = id;
    QHash<QString, int> titleUses;
    int autoload = 9; // the cards of the autoload rubric, the highest first
    // A couple of hundred advertisers' articles at most, however large the directory: each
    // one is a run of the help compiler, tens of milliseconds.
    const double articleChance = std::min(0.03, double(kMaxArticles) / options.Cards);
    // articles[k] belongs to the card at db.Cards[articleCards[k]]; the help article is added at
    // the end and has no entry in articleCards.
    std::vector<HelpBook> articles;
    std::vector<size_t> articleCards; // the card of each article
    std::vector<size_t> bannerCards;  // the cards with a banner, drawn after the loop
    // The last number given out in each rubric, for titles such as a school's.
    std::vector<int> numbers(rs.size(), 0);
    // The texts the cards are made of, decoded once: a big directory has a million cards.
    struct RubricTexts {
        // Titled is the prefix with the opening quote already on it, so a title needs just a word
        // and the closing quote.
        QString Name, Second, Numbered, Titled;
        QStringList Memos;
    };
    std::vector<RubricTexts> texts;
    for (const Rubric& rb : rs) {
        RubricTexts& t = texts.emplace_back();
        t.Name = QString::fromUtf8(rb.Name);
        if (rb.Second) t.Second = QString::fromUtf8(rb.Second);
        if (rb.Numbered) t.Numbered = QString::fromUtf8(rb.Numbered);
        t.Titled = QString::fromUtf8(rb.Prefix) + QString::fromUtf8(" «");
        for (const char* m : rb.Memos)
            t.Memos << QString::fromUtf8(m);
    }
    const QString quoteOpen = QString::fromUtf8(" «"), quoteClose = QString::fromUtf8("»");
    const QString plainMarkup = QString::fromUtf8("\r\n\\b\\cB00000Акция!\\b\\c000000 Скидка 10% по будням, "
                                                  "\\iпри предъявлении карты\\i. \\kFFF2A8Новинка сезона\\kFFFFFF");
    const QString htmlMarkup =
        QString::fromUtf8("\r\n<b>Новинка:</b> <i>доставка на дом</i>, <u>без выходных</u>.");
    const QString centres[] = {QString::fromUtf8("ТЦ «Радуга»"), QString::fromUtf8("ТЦ «Пассаж»"),
                               QString::fromUtf8("БЦ «Меридиан»"), QString::fromUtf8("ТРК «Орбита»")};
    const QString office = QString::fromUtf8("офис %1"), floor = QString::fromUtf8("%1 этаж"),
                  yard = QString::fromUtf8("вход со двора");
    const QString fax = QString::fromUtf8("ф"), mobileKind = QString::fromUtf8("м"),
                  manager = QString::fromUtf8("администратор"), mailKind = QStringLiteral("@"),
                  siteKind = QStringLiteral("w");
    // ri indexes rs, texts, quota and numbers alike. id is not reset between rubrics, so each
    // rubric's cards form one unbroken run of ids.
    for (size_t ri = 0; ri < rs.size(); ++ri) {
        const Rubric& rb = rs[ri];
        const RubricTexts& tx = texts[ri];
        for (int n = 0; n < quota[ri]; ++n, ++id) {
            Card c;
            c.Id = id;
            // Drawn for numbered institutions as well, because the slug below needs the word even
            // when the title does not show it.
            const int w = r.below(int(kWords.size()));
            if (rb.Numbered) {
                c.Title = tx.Numbered.arg(++numbers[ri]);
                if (r.chance(0.3)) c.Title += quoteOpen + kWords[w] + quoteClose;
            } else {
                c.Title = tx.Titled + kWords[w] + quoteClose;
            }
            // Gives 0 for the first card with this title. The second «Колос» pharmacy gets the
            // slug kolos2; a numbered one gets its number instead, so school 12 with that word
            // becomes kolos12. The count is per whole title, so it has to be taken after the title
            // is complete.
            const int uses = titleUses[c.Title]++;
            const QString slug = kTranslit[w] + (uses > 0 ? QString::number(uses + 1) : QString()) +
                                 (rb.Numbered ? QString::number(numbers[ri]) : QString());
            c.Memo = tx.Memos[r.below(int(tx.Memos.size()))];
            // Some memos in each of the two markups; the first of them open the town.
            if (id % 11 == 0) {
                c.Memo += plainMarkup;
            } else if (id % 11 == 5) {
                c.Memo += htmlMarkup;
            }
            // The first id, 1001, is divisible by 11, so cards 1001, 1006, 1012, 1017, 1023, 1028,
            // 1034 and 1039 get 9 down to 2. The counter stops at 1, which the help card takes.
            if ((id % 11 == 0 || id % 11 == 5) && autoload > 1) c.AutoLoad = autoload--;
            c.Rubrics = {tx.Name};
            // The chance is drawn just for rubrics that have a second name. Swapping the two
            // conditions would use up an extra random number and change the cards that follow; the
            // same goes for the other guarded draws below.
            if (rb.Second && r.chance(0.5)) c.Rubrics << tx.Second;
            if (r.chance(0.55)) c.Www = QStringLiteral("www.") + slug + site;
            if (r.chance(0.6)) c.Mail = QStringLiteral("info@") + slug + site;
            c.Color = r.chance(0.08) ? r.between(1, 4) : 0;

            // 85% of the cards have one address, 10.5% (0.15 * 0.7) have two and the remaining
            // 4.5% have three to five. There is at least one in each case, which the logo code
            // relies on when it takes the first address.
            const int branches = r.chance(0.85) ? 1 : r.chance(0.7) ? 2 : r.between(3, 5);
            QStringList ids;
            for (int b = 0; b < branches; ++b) {
                // The condition is the whole of the or: a numbered institution may stand in any
                // building, while the others do so in 30% of the draws and otherwise take a
                // commercial one.
                const std::vector<int>& pool = rb.Numbered || r.chance(0.3) ? any : commercial;
                const Building& bd = map.Buildings[size_t(r.pick(pool))];
                Address a;
                // A negative Street2 means the building has no second street. House2 belongs to
                // Street2 and House to Street, so street and number must be chosen by the same
                // flag.
                const bool second = bd.Street2 >= 0 && r.chance(0.3);
                const Street& s = map.Streets[size_t(second ? bd.Street2 : bd.Street)];
                a.Street = s.Name;
                a.Number = second ? bd.House2 : bd.House;
                // Where in the building: a shopping centre or an office before the street, a floor after it.
                if (bd.Floors >= 3 && r.chance(0.12)) a.Pre = centres[r.between(0, 3)];
                else if (r.chance(0.1)) a.Pre = office.arg(r.between(1, 40));
                // The inner maximum keeps the range valid for a building with no floors recorded.
                if (r.chance(0.2)) a.Post = floor.arg(r.between(1, std::max(1, bd.Floors)));
                else if (r.chance(0.05)) a.Post = yard;
                // The building's position in map.Plan.Objects, used as an index there when logos
                // are placed.
                a.MapId = bd.Index;
                a.WorkTimeId = rb.Hours;
                // Each address gets at least this one number, without a kind; the fax, mobile,
                // mail and site entries are optional extras.
                a.Phones.push_back(Phone{.Phone = phoneDigits(r)});
                if (r.chance(0.35)) a.Phones.push_back(Phone{.Phone = phoneDigits(r), .Kind = fax});
                if (r.chance(0.3)) a.Phones.push_back(Phone{.Phone = mobile(r), .Kind = mobileKind, .Comment = manager});
                // Mail and site belong to the whole card, so they are listed at the first address
                // and not repeated at the branches.
                if (b == 0 && !c.Mail.isEmpty() && r.chance(0.3))
                    a.Phones.push_back(Phone{.Phone = c.Mail, .Kind = mailKind});
                if (b == 0 && !c.Www.isEmpty() && r.chance(0.3))
                    a.Phones.push_back(Phone{.Phone = c.Www, .Kind = siteKind});
                ids << QString::number(bd.Index);
                c.Addresses.push_back(std::move(a));
            }
            // Every id ends in a semicolon, the last one too: buildings 12 and 57 give 12;57;. A
            // building picked for two branches appears twice.
            c.Ids = ids.join(u';') + u';';
            if (r.chance(0.1)) {
                c.Header = QStringLiteral("logo%1.gif").arg(id);
                // The card is not in db.Cards yet, so the current size is the index it will get.
                // articleCards below uses the same rule, and both break if a card is pushed
                // earlier or skipped.
                bannerCards.push_back(db.Cards.size());
            }
            if (r.chance(articleChance)) {
                // Just the file name is set here; the contents go into FileB once the articles are
                // compiled.
                c.File = QStringLiteral("%1.chm").arg(id);
                articleCards.push_back(db.Cards.size());
                articles.push_back({c.Title,
                                    {QString::fromUtf8(rb.Memos.front()),
                                     QString::fromUtf8("Мы работаем для вас с 1998 года."),
                                     QString::fromUtf8("Подробности по телефону и на сайте.")},
                                    uint32_t(id),
                                    c.Www.isEmpty() ? QString() : QStringLiteral("http://") + c.Www});
            }
            if (r.chance(0.03)) {
                // Coupons are numbered from 1, with discounts from 5% to 30% in steps of five. The
                // card also joins the coupon rubric, which exists through such cards alone.
                db.Discounts.push_back({int(db.Discounts.size()) + 1, id,
                                        QString::fromUtf8("%1%").arg(5 * r.between(1, 6)),
                                        QString::fromUtf8("при предъявлении купона на все товары и услуги")});
                c.Rubrics << discountRubric;
            }
            // Must come before the card is moved into db.Cards, as must the title below.
            if (rb.Venue >= 0) venues.ByKind[size_t(rb.Venue)].push_back(id);
            venues.Titles.push_back(c.Title);
            db.Cards.push_back(std::move(c));
        }
    }

    // The help article, compiled with the others.
    Card help;
    // id has moved past the last organisation: with 3000 cards the organisations take 1001 to 3999
    // and the help card 4000.
    help.Id = id;
    help.Title = QString::fromUtf8("Справка: как пользоваться справочником");
    help.Memo = QString::fromUtf8("Поиск организаций, улиц и домов, транспорт, недвижимость, афиша");
    help.File = "help.chm";
    help.AutoLoad = 1;
    help.Rubrics = {QString::fromUtf8("Справочная служба")};
    // Added last, because its compiled file is taken from the end of the results. After this the
    // list must not change: the task below reads it from another thread.
    articles.push_back({help.Title,
                        {QString::fromUtf8("Введите название или рубрику в строке поиска."),
                         QString::fromUtf8("Щёлкните адрес в карточке, чтобы увидеть дом на карте."),
                         QString::fromUtf8("Колесо мыши меняет масштаб карты.")},
                        uint32_t(id)});
    // The compiler's runs wait on processes of their own while the banners are drawn.
    std::future<std::vector<QByteArray>> compiled =
        std::async(std::launch::async, [&articles] { return helpFiles(articles); });
    // Each step writes to a different card, and db.Cards does not grow while the loop runs, so the
    // references stay valid. If drawing throws, the future's destructor still waits for the task
    // before articles is destroyed.
    forEachParallel(bannerCards.size(), [&](size_t k) {
        Card& c = db.Cards[bannerCards[k]];
        c.HeaderB = imageGif(drawCardBanner(cardId(c)));
    });
    // Waits for the compiler and rethrows its failure here. The results are used in the order of
    // articles, with one more entry than articleCards has.
    std::vector<QByteArray> files = compiled.get();
    help.FileB = std::move(files.back());
    for (size_t k = 0; k < articleCards.size(); ++k)
        db.Cards[articleCards[k]].FileB = std::move(files[k]);
    venues.Titles.push_back(help.Title);
    // Pushed after the banners and article files are in place, and as the last card. It has no
    // addresses, so the map logo code below must not reach it.
    db.Cards.push_back(help);
    db.Town.Help = id;

    // Rubric ids follow the first appearance among the cards, as the writer gives them.
    QMap<QString, int> rubricIds;
    // A new name gets the current count plus one, so ids start at 1. A card's rubrics are taken in
    // their own order, the main one before the second and the coupon rubric.
    for (const Card& c : db.Cards)
        for (const QString& name : c.Rubrics)
            if (!rubricIds.contains(name)) rubricIds.insert(name, int(rubricIds.size()) + 1);
    // 0 when no card has a coupon.
    db.Town.DTop = rubricIds.value(discountRubric, 0);

    db.Tips = {
        QString::fromUtf8("Щёлкните адрес в карточке организации, и карта покажет нужный дом."),
        QString::fromUtf8("Колесо мыши меняет масштаб карты, а правая кнопка перетаскивает её."),
        QString::fromUtf8("При крупном масштабе дома становятся объёмными и показывают номера."),
        QString::fromUtf8("На вкладке «Транспорт» можно найти проезд между двумя остановками."),
        QString::fromUtf8("В разделе «Недвижимость» собраны объявления агентств города."),
        QString::fromUtf8("Афиша показывает кино, спектакли и концерты на ближайшие недели."),
        QString::fromUtf8("Создайте закладку на карте, чтобы быстро возвращаться к нужному месту."),
        QString::fromUtf8("Свои рубрики помогут собрать партнёров и любимые места в одном списке."),
        QString::fromUtf8("Купоны на скидку собраны в рубрике «Скидки и купоны»."),
        QString::fromUtf8("Справочник можно расположить как слева, так и справа от карты."),
    };
    db.Splash = {SplashBanner{imagePng(posterPicture(260, 120, options.Seed ^ 0x5151u)), cardId(help)}};

    // Advertising: banners, the two panel pictures, logos on the map.
    const auto cardAt = [&](int k) -> const Card& { return db.Cards[size_t(k) % (db.Cards.size() - 1)]; };
    // cardAt wraps around over all cards but the last, so the help card is never advertised. The
    // banners take cards 0, 37, 74 and 111; the different steps and offsets here and below spread
    // the advertising over the directory.
    for (int k = 0; k < 4; ++k)
        db.Banners.push_back({0, cardId(cardAt(k * 37)), imageBmp(posterPicture(281, 57, options.Seed + 11 * k))});
    for (int k = 0; k < 2; ++k)
        db.Panels.push_back({k + 1, cardId(cardAt(k * 53 + 5)), imageBmp(posterPicture(120, 60, options.Seed + 7 * k))});
    // Six cards get a logo beside the building of their first address. MapId leads to the map
    // object, whose centre is cut to whole units.
    for (int k = 0; k < 6; ++k) {
        const Card& c = cardAt(k * 71 + 3);
        const MapObjectSpec& o = map.Plan.Objects[size_t(c.Addresses.front().MapId)];
        const int cx = int(o.LocalCentre.X), cy = int(o.LocalCentre.Y);
        // The positions are offsets from the centre. For a centre of (100, 200) they are (110,
        // 190), (120, 130), (168, 162) and the centre itself; the middle two lie 48 by 32 apart.
        db.Logos.push_back({k + 1, cardId(c), imageBmp(onMagenta(drawLogo(cardId(c)))), cx + 10, cy - 10, cx + 20, cy - 70,
                            cx + 68, cy - 38, cx, cy});
    }
    for (int k = 0; k < 6; ++k) {
        const Card& c = cardAt(k * 97 + 11);
        const MapObjectSpec& o = map.Plan.Objects[size_t(c.Addresses.front().MapId)];
        const int cx = int(o.LocalCentre.X), cy = int(o.LocalCentre.Y);
        db.PermanentLogos.push_back({k + 1, cx, cy, cx + 30, cy - 40});
        // These pictures are numbered 1 to 6. The card logos below add card ids to the same list,
        // and those start at 1001, so the two sets cannot collide.
        logoIcons << k + 1;
    }
    // Stops one short of the end to leave out the help card. The cards with a Header are the ones
    // that got a banner, about one in ten, so a large directory asks pict.lib for many logos.
    for (size_t k = 0; k + 1 < db.Cards.size(); ++k) {
        const Card& c = db.Cards[k];
        if (c.Header.isEmpty()) continue;
        const MapObjectSpec& o = map.Plan.Objects[size_t(c.Addresses.front().MapId)];
        // The card id serves both as the link to the card and, on the next line, as the number of
        // its picture in the icon library.
        db.CardLogos.push_back({cardId(c), 0, 0, int(o.LocalCentre.X) + 12, int(o.LocalCentre.Y) - 24});
        logoIcons << cardId(c);
    }
    // Town is only partly filled here, with Help and DTop; buildTown sets the settings row's other
    // values and the map field.
    return db;
}

} // namespace townbuilder::demo
