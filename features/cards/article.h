// A card's article: the compiled help file stored with the card, written to the
// town's temporary folder, opened in the help viewer and reported to the
// edition's web site.
#pragma once

#include "features/cards/call_hook.h"
#include "platform/rtl.h"
#include "towndata/model.h"

#include <QString>

#include <functional>

struct TArticleHooks {
    // The view report; unset, the data module's report is used when it has one.
    // Called only when the edition has a site.
    std::function<void(const QString& site, const QString& townKey, plat::TDateTime month, int32_t cardId)> ReportView;
};
inline TArticleHooks ArticleHooks;

// TMain.ShowArticle: nothing for a card without an article name. A file that
// cannot be deleted (still open) is opened as it is; an empty article shows
// "Не найдена статья. Сообщите разработчикам."; a card without a row opens
// nothing. The view is reported in every case.
void ShowArticle(TTown& Town, TMain& Card);
