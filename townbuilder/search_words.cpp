/*
 * Makes directory cards for searching: single cards from given texts, and a whole generated
 * directory of any size. The generated one combines fixed word lists by random draws from a seeded
 * generator, while marker words are placed by card number alone. This makes the number of cards
 * holding a marker word depend on the directory's size and not on the seed. The draws share one
 * generator, so adding, removing or reordering one changes the cards that follow it.
 */
#include "townbuilder/search_words.h"

#include <random>

namespace townbuilder {

// Makes a card with exactly one rubric and one address; an empty memo or number is stored as an
// empty string. The phone must not be null because its first character is read.
Card directoryCard(int id, const char* title, const char* rubric, const char* street, const char* number,
                   const char* phone, const char* memo) {
    Card c;
    c.Id = id;
    c.Title = QString::fromUtf8(title);
    c.Memo = QString::fromUtf8(memo);
    c.Rubrics = {QString::fromUtf8(rubric)};
    Address a{.Street = QString::fromUtf8(street), .Number = QString::fromUtf8(number)};
    // An empty phone text leaves the list empty instead of adding a phone with no number, so the
    // card counts as having none.
    if (*phone != '\0') a.Phones = {Phone{.Phone = QString::fromUtf8(phone)}};
    c.Addresses = {std::move(a)};
    return c;
}

namespace {

// Converts a list of UTF-8 literals once, so that the tables below can be indexed and joined as
// QString without converting again for each card.
QStringList utf8List(std::initializer_list<const char*> texts) {
    QStringList out;
    for (const char* t : texts)
        out << QString::fromUtf8(t);
    return out;
}

} // namespace

// Fills cards with ids 1 to cards, in that order. Zero gives an empty directory. A negative count
// must not be passed, since the cast for reserve would turn it into a huge size.
InfoDb searchDirectory(int cards, uint32_t seed) {
    // Entry k here belongs with entry k of kPrefixes: number 0 is pharmacies in both, number 8
    // banks. Both have 40 entries; insert or remove in both at the same place, or titles and
    // rubrics stop matching. The tables are static, so they are built on the first call and kept.
    static const QStringList kRubrics = utf8List({"Аптеки",
                                                  "Кафе",
                                                  "Рестораны",
                                                  "Пекарни",
                                                  "Продукты",
                                                  "Супермаркеты",
                                                  "Школы",
                                                  "Детские сады",
                                                  "Банки",
                                                  "Парикмахерские",
                                                  "Салоны красоты",
                                                  "Автосервис",
                                                  "Автозаправки",
                                                  "Стоматология",
                                                  "Поликлиники",
                                                  "Гостиницы",
                                                  "Кинотеатры",
                                                  "Музеи",
                                                  "Спортивные комплексы",
                                                  "Библиотеки",
                                                  "Фитнес",
                                                  "Такси",
                                                  "Нотариусы",
                                                  "Юридические услуги",
                                                  "Страхование",
                                                  "Туристические агентства",
                                                  "Агентства недвижимости",
                                                  "Строительные материалы",
                                                  "Мебель",
                                                  "Одежда и обувь",
                                                  "Цветы",
                                                  "Книги",
                                                  "Компьютеры",
                                                  "Мобильная связь",
                                                  "Ремонт техники",
                                                  "Ветеринарные клиники",
                                                  "Химчистки",
                                                  "Фотоуслуги",
                                                  "Медицина",
                                                  "Общественное питание"});
    static const QStringList kPrefixes = utf8List({"Аптека",
                                                   "Кафе",
                                                   "Ресторан",
                                                   "Пекарня",
                                                   "Магазин",
                                                   "Супермаркет",
                                                   "Гимназия",
                                                   "Детский сад",
                                                   "Банк",
                                                   "Парикмахерская",
                                                   "Салон красоты",
                                                   "Автосервис",
                                                   "АЗС",
                                                   "Стоматология",
                                                   "Клиника",
                                                   "Гостиница",
                                                   "Кинотеатр",
                                                   "Музей",
                                                   "Спорткомплекс",
                                                   "Библиотека",
                                                   "Фитнес-клуб",
                                                   "Такси",
                                                   "Нотариальная контора",
                                                   "Юридическая фирма",
                                                   "Страховая компания",
                                                   "Турагентство",
                                                   "Агентство недвижимости",
                                                   "Магазин стройматериалов",
                                                   "Мебельный салон",
                                                   "Магазин одежды",
                                                   "Салон цветов",
                                                   "Книжный магазин",
                                                   "Компьютерный салон",
                                                   "Салон связи",
                                                   "Мастерская",
                                                   "Ветклиника",
                                                   "Химчистка",
                                                   "Фотостудия",
                                                   "Медицинский центр",
                                                   "Столовая"});
    // These 92 words serve both as organisation names and as street names, so one search word can
    // match the title of one card and the address of another.
    static const QStringList kNames = utf8List(
        {"Колос",    "Радуга",    "Берёзка",  "Уют",      "Калина",   "Ладья",    "Сударушка", "Околица",
         "Светлица", "Горница",   "Вербена",  "Заря",     "Рассвет",  "Исток",    "Родник",    "Кедр",
         "Сокол",    "Стриж",     "Ласточка", "Журавль",  "Волна",    "Парус",    "Маяк",      "Якорь",
         "Гавань",   "Причал",    "Лоцман",   "Бриз",     "Меридиан", "Вектор",   "Квадрат",   "Модуль",
         "Контур",   "Атлас",     "Глобус",   "Компас",   "Гранат",   "Янтарь",   "Малахит",   "Агат",
         "Топаз",    "Сапфир",    "Берег",    "Остров",   "Дубрава",  "Роща",     "Поляна",    "Теремок",
         "Самовар",  "Пряник",    "Каравай",  "Бублик",   "Калач",    "Сдоба",    "Медуница",  "Ромашка",
         "Василёк",  "Незабудка", "Акварель", "Палитра",  "Мозаика",  "Гармония", "Камертон",  "Аккорд",
         "Ритм",     "Старт",     "Рекорд",   "Эталон",   "Престиж",  "Удача",    "Надежда",   "Любава",
         "Забава",   "Весна",     "Метелица", "Снежинка", "Слобода",  "Купец",    "Мастер",    "Умелец",
         "Кудесник", "Домовой",   "Добрыня",  "Алёнушка", "Криница",  "Светоч",   "Горизонт",  "Зенит",
         "Орбита",   "Спутник",   "Кристалл", "Лотос"});
    // Memos are drawn independently of the kind of organisation, so the order here does not have
    // to follow the two lists above, and a bank may well offer haircuts.
    static const QStringList kMemos = utf8List({"Лекарства, медтехника, оптика",
                                                "Рецептурный отдел, изготовление лекарств",
                                                "Товары для мам и малышей",
                                                "Домашняя кухня, бизнес-ланч с 12 до 16",
                                                "Летняя веранда, детское меню",
                                                "Кофе с собой",
                                                "Банкеты до 120 человек",
                                                "Русская и европейская кухня, живая музыка по пятницам",
                                                "Свежий хлеб каждый день",
                                                "Пироги на заказ",
                                                "Продукты, бытовая химия",
                                                "Овощи и фрукты, молочная продукция",
                                                "Работаем без перерыва",
                                                "Более 10 000 наименований, парковка",
                                                "Углублённое изучение иностранных языков",
                                                "Спортивные секции и кружки",
                                                "Группы с 1,5 лет, бассейн",
                                                "Вклады, кредиты, платежи",
                                                "Ипотека и автокредиты",
                                                "Стрижки мужские, женские, детские",
                                                "Маникюр, педикюр, косметология",
                                                "Ремонт ходовой, развал-схождение",
                                                "Шиномонтаж, балансировка",
                                                "Бензин, дизельное топливо, газ",
                                                "Лечение и протезирование",
                                                "Номера от эконом до люкс",
                                                "Экскурсии для групп по записи",
                                                "Бассейн, тренажёрный зал, секции",
                                                "Подача за 10 минут",
                                                "Сделки с недвижимостью, наследство",
                                                "ОСАГО, КАСКО, страхование жилья",
                                                "Горящие путёвки, визы",
                                                "Доставка, распил, колеровка",
                                                "Кухни и шкафы-купе на заказ",
                                                "Обувь для всей семьи",
                                                "Букеты, доставка по городу",
                                                "Ремонт телефонов за 1 день",
                                                "Приём животных, вакцинация",
                                                "Чистка одежды и ковров",
                                                "Фото на документы за 5 минут"});
    static const QStringList kStreetKinds = utf8List({"улица", "проспект", "переулок", "бульвар", "проезд"});
    // The standard fixes the numbers mt19937 gives for a seed, so the sequence does not depend on
    // the library in use.
    std::mt19937 g(seed);
    // Returns 0 to n - 1 and takes one number from the generator per call. n must be positive, as
    // zero would divide by zero; the street count is therefore kept at 10 or more, a floor that
    // applies below 800 cards.
    const auto below = [&g](int n) { return static_cast<int>(g() % static_cast<uint32_t>(n)); };
    // As many streets as a town of this many organisations has.
    const int streets = std::max(10, cards / 80);
    // Turns a street number into a fixed name, so equal numbers give the same street on different
    // cards. After 92 streets the words repeat with a suffix, which keeps the names distinct. The
    // kind changes every seven streets. With 10000 cards there are 125 streets, and number 100
    // takes word 8, suffix -1 and kind 14 % 5 = 4.
    const auto streetName = [&](int s) {
        return kNames[s % kNames.size()] +
               (s >= kNames.size() ? QStringLiteral("-%1").arg(s / kNames.size()) : "") + u' ' +
               kStreetKinds[(s / 7) % kStreetKinds.size()];
    };
    InfoDb db;
    db.Cards.reserve(static_cast<size_t>(cards));
    // Spacing that spreads 50 marked cards over the whole directory: 1000 cards give a step of 20.
    // Below 100 cards the step is 1, as zero would break the remainder below.
    const int fiftyStep = std::max(1, cards / 50);
    for (int i = 1; i <= cards; ++i) {
        Card c;
        c.Id = i;
        // Chosen once and used for both the title and the rubric, so that the two agree.
        const int kind = below(int(kPrefixes.size()));
        const int name = below(int(kNames.size()));
        // 40 prefixes and 92 names allow 3680 titles, so a larger directory is bound to repeat
        // some. Only the id tells such cards apart.
        c.Title = kPrefixes[kind] + QString::fromUtf8(" «") + kNames[name] + QString::fromUtf8("»");
        c.Memo = kMemos[below(int(kMemos.size()))];
        // The second condition stops at 50 when the division leaves a rest: 1020 cards also have a
        // step of 20, and card 1020 would be the 51st. With fewer than 50 cards, each one gets the
        // word.
        if (i % fiftyStep == 0 && i / fiftyStep <= 50)
            c.Memo += u' ' + QString::fromUtf8(kFiftyCardsWord) + u'.';
        // Cards 7, 107, 207 and so on, which makes 10 of 1000.
        if (i % 100 == 7)
            c.Memo += u' ' + QString::fromUtf8(kOnePercentWord) + QString::fromUtf8(" по субботам.");
        // Cards 3, 13, 23 and so on, 100 of 1000. A number ending in 3 never ends in 07, so no
        // card gets both this word and the one-percent word. The fifty-cards word can meet either:
        // with 150 cards the step is 3, and card 3 has two marker words.
        if (i % 10 == 3) c.Memo += u' ' + QString::fromUtf8(kTenPercentWord) + QString::fromUtf8(" своя.");
        c.Rubrics = {kRubrics[kind % kRubrics.size()]};
        // Half of the cards get a second rubric. A shift of 7 in a list of 40 never lands on the
        // first one again; kind 35 wraps round to 42 % 40 = 2.
        if (below(2) == 0) c.Rubrics << kRubrics[(kind + 7) % kRubrics.size()];
        // Built from the card number, so site and mail names are unique to a card. The example
        // top-level domain is reserved, so they cannot belong to a real organisation.
        const QString slug = QStringLiteral("org%1").arg(i);
        if (below(100) < 55) c.Www = QStringLiteral("www.") + slug + QStringLiteral(".town.example");
        if (below(100) < 60) c.Mail = QStringLiteral("info@") + slug + QStringLiteral(".town.example");
        // 85 cards in 100 have one address on average, and the rest have two or three with equal
        // chance. The second draw happens only for those.
        const int branches = below(100) < 85 ? 1 : 2 + below(2);
        for (int b = 0; b < branches; ++b) {
            Address a;
            a.Street = streetName(below(streets));
            a.Number =
                QString::number(1 + below(120)) + (below(10) == 0 ? QString::fromUtf8("А") : QString());
            // Branches of one card share its number as their map id, although their streets are
            // drawn separately.
            a.MapId = i;
            // Gives six digits, 200000 to 999999, so the number never starts with 0 or 1.
            a.Phones.push_back(Phone{.Phone = QString::number(200000 + below(800000))});
            // One address in three also gets a second phone: 89 followed by nine digits, eleven in
            // all, marked with its own kind. It comes after the six-digit number, which stays
            // first in the list.
            if (below(3) == 0)
                a.Phones.push_back(
                    Phone{.Phone = QStringLiteral("89") + QString::number(100000000 + below(899999999)),
                          .Kind = QString::fromUtf8("м")});
            c.Addresses.push_back(std::move(a));
        }
        db.Cards.push_back(std::move(c));
    }
    return db;
}

} // namespace townbuilder
