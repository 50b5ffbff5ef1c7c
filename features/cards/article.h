// A card's article: the compiled help file stored with the card, written to the
// town's temporary folder, opened in the help viewer and reported to the
// edition's web site.
#pragma once

#include "platform/rtl.h"
#include "towndata/model.h"

#include <QString>

struct TCardRows;
namespace plat::db {
class Query;
}

// Where the view of an article is reported; asked only when the edition has a site.
class ArticleViewReport {
public:
    virtual ~ArticleViewReport() = default;
    virtual void reportView(const QString& site, const QString& townKey, plat::TDateTime month, int32_t cardId) = 0;
};

// The data module's report, when there is a data module.
class DataModuleViewReport final : public ArticleViewReport {
public:
    void reportView(const QString& site, const QString& townKey, plat::TDateTime month, int32_t cardId) override;
};

// TMain.ShowArticle: nothing for a card without an article name. A file that
// cannot be deleted (still open) is opened as it is; an empty article shows
// "Не найдена статья. Сообщите разработчикам."; a card without a row opens
// nothing. The view is reported in every case, to the data module's report
// unless another is given.
void ShowArticle(TTown& Town, TMain& Card);
void ShowArticle(TTown& Town, TMain& Card, ArticleViewReport& Report);

// The article of the card a query found alone; nothing for any other result.
void ShowOnlyCardArticle(TTown& Town, const TCardRows& Rows);
// A card query the user asked for: its cards become the town's result (OpenCards),
// and a card found alone opens its article.
TCardRows RunCardQuery(plat::db::Query& q, TTown& Town);
