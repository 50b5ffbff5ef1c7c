// The small web queries of the data module and the update-version check of the
// town set-up.
#include "platform/http.h"
#include "platform/rtl.h"
#include "towndata/data_module.h"
#include "towndata/globals.h"
#include "towndata/town_setup.h"
#include "towndata/web_sites.h"

#include <QUrl>

#include <cmath>

namespace {

QByteArray encoded(const QString& value) {
    return QUrl::toPercentEncoding(value);
}

QByteArray commonQuery(const QString& townKey, double date) {
    const QString userId = World != nullptr ? World->UserId : QString();
    return "town=" + encoded(townKey) + "&userid=" + encoded(userId) + "&ver=" + encoded(plat::FloatToStr(date));
}

QUrl siteUrl(const QString& site, const QByteArray& pathAndQuery) {
    return QUrl::fromEncoded(site.toUtf8() + pathAndQuery, QUrl::StrictMode);
}

} // namespace

void TDataModule1::GetEditionSiteUrl(const QString& Edition, QString& Site) {
    static const char* const titles[] = {"Тарвин", "вельМОРА", "Лимбра", "Орнеста"};
    const QString key = plat::AnsiLowerCase(Edition);
    const auto& sites = WebSites().Editions;
    Site = sites[0];
    for (size_t i = 0; i < std::size(titles); ++i)
        if (plat::AnsiLowerCase(QString::fromUtf8(titles[i])) == key) Site = sites[i];
}

QString EditionSiteUrl(const QString& Edition) {
    QString site;
    TDataModule1::GetEditionSiteUrl(Edition, site);
    return site;
}

void TDataModule1::SetupHttpClient() {
    // A few seconds and the system proxy: the original's 100 ms and direct access
    // fail on most real networks.
    plat::HttpClient& c = *HttpClient1;
    c.Settings = plat::HttpSettings{};
    c.Settings.access = plat::HttpAccess::System;
    c.Settings.connectTimeoutMs = 5000;
    c.Settings.transferTimeoutMs = 5000;
    c.UserAgent.clear();
    c.OnProgress = nullptr;
}

void TDataModule1::QueryUpdateVersion(const QString& Site, const QString& TownKey, double Date, QString& Answer) {
    SetupHttpClient();
    QByteArray body;
    if (HttpClient1->Get(siteUrl(Site, "/upd/?" + commonQuery(TownKey, Date)), body, 64 * 1024))
        Answer = QString::fromUtf8(body);
}

void TDataModule1::ReportArticleView(const QString& Site, const QString& TownKey, double Date, int32_t MainId,
                                     QString& Answer) {
    (void)Answer; // the answer is not used: nobody waits for it
    SetupHttpClient();
    HttpClient1->Send(
        siteUrl(Site, "/click/chm.php?" + commonQuery(TownKey, Date) + "&mainid=" + QByteArray::number(MainId)));
}

bool ReadUpdateVersionAnswer(const QString& answer, double& value) {
    if (answer.isEmpty()) return false;
    if (plat::TryStrToFloat(answer, value)) return true;
    const qsizetype comma = answer.indexOf(u',');
    if (comma < 0) return false;
    const QString before = answer.left(comma), after = answer.mid(comma + 1);
    double whole = 0, fraction = 0;
    if (!plat::TryStrToFloat(before, whole) || !plat::TryStrToFloat(after, fraction)) return false;
    value = whole + fraction / std::pow(10.0, static_cast<double>(after.size()));
    return true;
}

void CheckTownUpdateVersion(const TTown& town) {
    if (DataModule1 == nullptr || World == nullptr || !town.Options) return;
    QString site, answer;
    TDataModule1::GetEditionSiteUrl(EditionTitle, site);
    double firstDay = 0;
    try {
        firstDay = plat::EncodeDate(town.Year, town.Month, 1);
    } catch (const plat::ConvertError&) {
        return;
    }
    DataModule1->QueryUpdateVersion(site, town.Options->TownKey, firstDay, answer);
    double version = 0;
    if (!ReadUpdateVersionAnswer(answer, version) || !(version > World->LastUpdate)) return;
    // The version that started the update centre is kept (and saved with the
    // program's options), so the next opening starts it only for a newer one.
    World->LastUpdate = version;
    World->RunUpdater();
}
