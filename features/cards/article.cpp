/*
 * Opens the help file stored with a card by way of a temporary file, then reports the view.
 * RunCardQuery makes a query's cards the town's result and, through ShowOnlyCardArticle, opens the
 * article when just one card was found. ShowArticle does the extraction and calls the report last,
 * whatever came of the opening.
 */
#include "features/cards/article.h"

#include "platform/dialogs.h"
#include "platform/fs.h"
#include "towndata/data_module.h"
#include "towndata/globals.h"
#include "towndata/temp_files.h"

namespace {

void reportView(const TTown& town, int32_t cardId, ArticleViewReport& report) {
    try {
        const QString site = EditionSiteUrl(EditionTitle);
        if (site.isEmpty()) return;
        const QString key = town.Options ? town.Options->TownKey : QString();
        // Articles are reported under the first day of the month of the town's data, not the day
        // of viewing.
        report.reportView(site, key, plat::EncodeDate(town.Year, town.Month, 1), cardId);
    } catch (const std::exception&) {
        // The report is a courtesy to the edition; the article is open either way.
    }
}

} // namespace

void DataModuleViewReport::reportView(const QString& site, const QString& townKey, plat::TDateTime month,
                                      int32_t cardId) {
    if (DataModule1 == nullptr) return;
    QString unused;
    DataModule1->ReportArticleView(site, townKey, month, cardId, unused);
}

void ShowArticle(TTown& Town, TMain& Card) {
    DataModuleViewReport report;
    ShowArticle(Town, Card, report);
}

void ShowArticle(TTown& Town, TMain& Card, ArticleViewReport& Report) {
    if (Card.FileName.isEmpty() || DataModule1 == nullptr) return;
    const QString path = TownTempFile(Town, QStringLiteral("tmp%1.chm").arg(Card.Id));
    if (!path.isEmpty()) {
        if (!RemoveTempFile(path)) {
            OpenTownTempFile(Town, path);
        } else {
            // QAdr belongs to the data module and is closed and refilled here, so a caller cannot
            // go on reading an earlier result from it.
            plat::db::Query& q = DataModule1->QAdr;
            q.Close();
            q.SQL = QStringLiteral("SELECT Main.* FROM Main WHERE Main.Id=") + QString::number(Card.Id);
            q.Parameters.clear();
            q.Open();
            if (!q.IsEmpty()) {
                const QByteArray bytes = q.FieldByName(QStringLiteral("fileB")).AsBytes();
                if (bytes.isEmpty())
                    plat::ShowMessage(QStringLiteral("Не найдена статья. Сообщите разработчикам."));
                else if (plat::writeNewFile(path, bytes))
                    OpenTownTempFile(Town, path);
            }
        }
    }
    reportView(Town, Card.Id, Report);
}

void ShowOnlyCardArticle(TTown& Town, const TCardRows& Rows) {
    if (TMain* only = Rows.Only()) ShowArticle(Town, *only);
}

TCardRows RunCardQuery(plat::db::Query& q, TTown& Town) {
    TCardRows rows = OpenCards(q, Town);
    ShowOnlyCardArticle(Town, rows);
    return rows;
}
