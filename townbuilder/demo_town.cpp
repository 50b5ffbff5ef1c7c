#include "townbuilder/demo_town.h"

#include "platform/rtl.h"
#include "townbuilder/demo_town_internal.h"
#include "townbuilder/parallel.h"

#include <QDir>
#include <QImage>
#include <QScopeGuard>

#include <algorithm>
#include <functional>
#include <future>
#include <iterator>
#include <stdexcept>

namespace townbuilder {

namespace {

// Each part draws from a source of its own, so that a change in one part
// leaves the others as they were.
uint32_t partSeed(uint32_t seed, uint32_t part) {
    return seed * 2654435761u + part * 40503u + 1u;
}

QByteArray scheduleDocument() {
    return demo::helpFile(
        QString::fromUtf8("Расписание пригородного и междугороднего транспорта"),
        {QString::fromUtf8("Автостанция, ул. Станционная: автобусы в областной центр каждый час с 6:00 до 21:00."),
         QString::fromUtf8("Железнодорожный вокзал: электрички на Заречье в 6:40, 9:15, 13:30, 17:50, 20:10."),
         QString::fromUtf8("Поезд дальнего следования проходит станцию Демоград ежедневно в 23:05.")},
        0x5ca1eu);
}

// The town but its icon library, which only pict.lib needs: a big town's logos are
// drawn while the rest is written. logoIcons receives the numbers of its logos.
DemoTown buildTown(const DemoTownOptions& requested, QList<int>& logoIcons) {
    DemoTownOptions options = requested;
    options.Objects = std::max(options.Objects, kDemoMinObjects);
    options.Cards = std::max(options.Cards, kDemoMinCards);
    if (!options.Today.isValid()) throw std::invalid_argument("the demo town needs a valid date");

    DemoTown town;
    demo::Random mapRandom(partSeed(options.Seed, 1));
    demo::Map map = demo::BuildMap(options, mapRandom);
    map.Plan.Date = plat::EncodeDate(options.Today.year(), options.Today.month(), options.Today.day());
    // The map field is made beside the rest, which only reads the map: a big town's
    // stream is hundreds of megabytes.
    const uint32_t fieldSeed = partSeed(options.Seed, 5);
    std::future<QByteArray> field = std::async(std::launch::async, [&map, fieldSeed] {
        const QByteArray stream = mapStreamBytes(map.Plan);
        // The field holds at most 999 blocks.
        const int blockSize = std::max<int>(4096, int((stream.size() / 999 / 4096 + 1) * 4096));
        return mapFieldBytes(stream, blockSize, fieldSeed);
    });
    // Waited for on every way out: the task reads the map.
    const auto fieldDone = qScopeGuard([&field] {
        if (field.valid()) field.wait();
    });

    demo::Random directoryRandom(partSeed(options.Seed, 2));
    demo::Venues venues;
    town.Info = demo::BuildDirectory(options, map, directoryRandom, venues, logoIcons);
    town.Transp = demo::BuildTransport(map);
    demo::Random ndvRandom(partSeed(options.Seed, 3));
    town.Ndv = demo::BuildRealEstate(options, map, ndvRandom);
    demo::Random afishaRandom(partSeed(options.Seed, 4));
    town.Afisha = demo::BuildEvents(options, venues, afishaRandom);

    TownRow& row = town.Info.Town;
    row.Name = map.TownName;
    row.Town = QStringLiteral("demograd");
    row.Year = options.Today.year();
    row.Month = options.Today.month();
    row.PhoneKode = QStringLiteral("48652");
    row.PhoneS = QStringLiteral("2-12-12");
    row.PhoneM = QStringLiteral("8-900-555-12-12");
    row.WWW = QStringLiteral("www.demograd.example");
    row.Email = QStringLiteral("info@demograd.example");
    row.IdTown = 77;
    row.P1 = map.Plan.XWind;
    row.P2 = map.Plan.YWind;
    row.M1 = map.Plan.Scale;
    row.MapMove = 0;
    row.Pseudo3D = true;
    row.AntiAliasing = 3;
    row.Font = 25;
    row.Mas = map.Plan.Mashtab;
    row.KMap = 5;
    row.MinScale = 4;
    row.MaxScale = 500;
    // Street detail (buildings, stops, street names) from ScaleSCND up; the start scale and the
    // two steps in from it show the overview. Small details (trees) go below ScaleMA.
    row.ScaleMA = 25;
    row.ScaleFNT = 12;
    row.ScaleSCND = 60;
    row.Min3 = 80;
    row.MinAdr = 120;
    row.Tips = true;
    row.Afs = true;
    row.VerAfs = 1;
    row.Ndv = true;
    row.VerNdv = 1;
    // Restrained card colours (TColor, blue-green-red): white rows with light warm and grey tints,
    // so that the links and phones on them stay readable; an orange map selection.
    row.CC = 0xFFFFFF;
    row.CC2 = 0xF7F4F1;
    row.CE = 0xF4ECE4; // also every second real-estate listing
    row.CEV = 0xF3F3F3;
    row.CO = 0xFFFFFF;
    row.CM = 0xF5EDE4; // the card body: a light blue under black memo text and blue links
    row.CS = 0x1E8CF0;
    row.Discont = 1;
    row.Trnsp = true;
    row.VerTrnsp = 2;
    row.Rasp = true;
    row.RaspB = scheduleDocument();
    row.TvShow = true;
    row.VerTv = 1;

    row.File = field.get();

    town.Dat.Year = row.Year;
    town.Dat.Month = row.Month;
    town.Dat.Name = row.Name;
    town.Map = std::move(map.Plan);
    return town;
}

} // namespace

DemoTown BuildDemoTown(const DemoTownOptions& options) {
    QList<int> logoIcons;
    DemoTown town = buildTown(options, logoIcons);
    town.Icons = townIconLibrary(logoIcons);
    return town;
}

QString WriteDemoTown(const QString& programFolder, const DemoTownOptions& options) {
    if (options.FolderName.isEmpty() || options.FolderName.contains(u'/') || options.FolderName == ".." ||
        options.FolderName == ".")
        throw std::invalid_argument("the town folder must be a plain name");
    QList<int> logoIcons;
    const DemoTown town = buildTown(options, logoIcons);
    const QString folder = QDir(programFolder).filePath(options.FolderName);
    if (!QDir().mkpath(folder)) throw std::runtime_error("cannot create the town folder");
    const QDir dir(folder);
    // Each file on its own: a big town's directory and icons take a while each.
    const std::function<void()> writers[] = {
        [&] { writeInfoDb(dir.filePath("info.db"), town.Info); },
        [&] { writePictLib(dir.filePath("pict.lib"), townIconLibrary(logoIcons)); },
        [&] {
            writeInfoDat(folder, town.Dat);
            writeTranspDb(dir.filePath("transp.db"), town.Transp);
            writeNdvDb(dir.filePath("ndv.db"), town.Ndv);
            writeAfishaDb(dir.filePath("afisha.db"), town.Afisha);
        },
    };
    forEachParallel(std::size(writers), [&](size_t k) { writers[k](); });
    return folder;
}

void WriteEventsBackground(const QString& programFolder) {
    // Warm paper with a faint weave, seamless when tiled.
    const int side = 96;
    QImage image(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const int weave = ((x + y) % 12 == 0 || (x - y + side) % 12 == 0) ? 9 : 0;
            const int grain = int((uint32_t(x * 7919 + y * 104729) * 2654435761u) >> 29);
            image.setPixel(x, y, qRgb(252 - weave - grain, 240 - weave - grain, 206 - weave - grain));
        }
    const QString folder = QDir(programFolder).filePath("afisha");
    if (!QDir().mkpath(folder) || !image.save(QDir(folder).filePath("124.jpg"), "JPEG", 90))
        throw std::runtime_error("cannot write the events background");
}

} // namespace townbuilder
