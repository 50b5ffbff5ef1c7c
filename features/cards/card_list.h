// The organisation card list: the document of a result set (a table of card
// rows, collapsed or expanded, or a message for an empty result), the links of
// the result views acting by the text style of the clicked item, and the web
// and mail addresses the links open.
#pragma once

#include "platform/richview_document.h"
#include "platform/richview_style.h"
#include "platform/rtl.h"
#include "towndata/model.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// The short name of the report in the link of a card whose article is a PDF file.
inline QString PdfReportName = QStringLiteral("о компании");

struct TCardListContext {
    TBase* Base = nullptr;
    const TOptions* Options = nullptr;
    int32_t Year = 0;
    int32_t Month = 0;
    int32_t IdTown = 0;
    plat::RVStyle* Sheet = nullptr;
    const plat::RVImageList* Icons = nullptr;
    plat::TDateTime Now = 0;
};

// The tags of the card tables: the views tell by them which table a click or a
// hover landed in, and the card row cell is found from its inner tables.
inline constexpr int kCardRowsTable = 100;     // one row per card
inline constexpr int kCardBodyTable = 200;     // an expanded card's memo and details
inline constexpr int kCardLinksTable = 400;    // the site and mail row, the addresses
inline constexpr int kCardCommentTable = 1001; // the user's comment on the card

// A table of the result views with no borders, spacing or space inside its cells.
std::unique_ptr<plat::RVTable> bareTable(int rows, int cols, int tag);
// The messages of the empty-result modes 0 and 2..7, one line each.
QStringList CardListMessages(uint8_t Mode);
// Fills root (cleared by the caller) with the warning, the header and the list
// or the message of mode.
void BuildCardListDocument(plat::RVData& root, const TCardListContext& context, uint8_t Mode);
// The card row cell (of the kCardRowsTable table) for a container: itself, or its
// parent or grandparent for the card's inner tables; nullptr when none.
plat::RVTableCell* CardRowCell(plat::RVData* data);

// "http://" in front of an address that names no scheme.
QString WithScheme(const QString& address);
// True for an http or https URL with a host, or a mailto: the only links that
// are opened from town data.
bool IsOpenableLink(const QString& url);
// The click counter's address of a card's web link; with no site, the address
// itself; empty when the address is no http or https one.
QString ClickUrl(const QString& site, const QString& www, const QString& townKey, const QString& userId,
                 int32_t mainId, int32_t year, int32_t month);
QString CatalogueUrl(const QString& site, const QString& townKey, const QString& userId, int32_t mainId,
                     int32_t year, int32_t month);
// "mailto:" with the address; empty for a text that is no plain address.
QString MailtoUrl(const QString& address);
