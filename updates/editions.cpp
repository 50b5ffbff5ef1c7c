/*
 * Maps an edition title to its executable base name and its folder, and a site number to the
 * address of that site. The two title lookups go through one table and one search, so both values
 * for a title come from the same row.
 */
#include "platform/rtl.h"
#include "updates/updater.h"

namespace {

struct Edition {
    const char* name;
    const char* exeBaseName;
    const char* folder;
};

const Edition kEditions[] = {
    {"Тарвин", "tarvin", "tar-vin"},
    {"вельМОРА", "velMORA", "velMORA"},
    {"Лимбра", "Limbra", "Limbra"},
    {"орнЕСТА", "ornesta", "Ornesta"},
};

// Both sides are lowered before comparing, so "ВЕЛЬМОРА" finds "вельМОРА". An unknown or empty
// name gets the first row, which makes the order of the table matter.
const Edition& editionOf(const QString& name) {
    const QString key = plat::AnsiLowerCase(name);
    for (const Edition& e : kEditions)
        if (plat::AnsiLowerCase(QString::fromUtf8(e.name)) == key) return e;
    return kEditions[0];
}

} // namespace

QString TUpdater::GetExeBaseName(const QString& EditionName) {
    return QString::fromUtf8(editionOf(EditionName).exeBaseName);
}

QString TUpdater::GetEditionFolder(const QString& EditionName) {
    return QString::fromUtf8(editionOf(EditionName).folder);
}

// Numbers outside 1 to 5, zero and negatives included, get the default address.
QString TUpdater::GetSiteUrl(int SiteNumber) {
    switch (SiteNumber) {
    case 1:
        return QStringLiteral("http://www.sidrelk.ru/");
    case 2:
        return QStringLiteral("http://www.ornesta.ru/");
    case 3:
        return QStringLiteral("http://www.velmora.ru/");
    case 4:
        return QStringLiteral("http://www.limbra.ru/");
    case 5:
        return QStringLiteral("http://catalog.limbra.ru/");
    default:
        return QStringLiteral("http://www.tar-vin.ru/");
    }
}
