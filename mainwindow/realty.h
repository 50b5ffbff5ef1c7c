// Real estate: the listing search of the tool panel, the listings, agencies and
// messages of the results view, and the operations on the town's listings.
#pragma once

#include "mainwindow/call_hook.h"
#include "platform/db.h"
#include "platform/richview_document.h"
#include "towndata/model.h"

#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// ---- The search condition

// The state of the search page as the condition needs it.
struct TNedvFilter {
    // The selected deal type's position in the list (nedv.types counts the types so); none when empty.
    std::optional<int32_t> TypePosition;
    std::vector<int32_t> Areas;       // Tags of the district boxes that are shown and checked
    // "Комнаты", "1-комн.", "2-комн.", "3-комн.", "4-комн. и более", "Частные дома".
    std::array<bool, 6> Rooms{};
    QString PriceBeg, PriceEnd; // the texts of "от: " and "до: "
};

struct TNedvCondition {
    enum Fault { None, NoType, NoArea, NoRooms, BadPriceBeg, BadPriceEnd };
    Fault Error = None;
    QString SQL; // the whole statement on nedv
    plat::db::Params Params;
};

// The statement of a search; Error names the first thing missing or wrong.
// Every number in the text comes from the program; the prices are parameters.
TNedvCondition NedvCondition(const TNedvFilter& filter);
// The message of a search that cannot run; empty for a fault without one.
QString NedvConditionMessage(TNedvCondition::Fault fault);

// ---- Listings

// Stable ascending sort: 0 by rooms, 1 by address (code page 1251 bytes), 2 by
// price; any other kind leaves the order.
void SortNedv(RefArray<TNedv>& list, int Kind);
// The listing ids of a marker text ("12;;x;0;7;" gives 12 and 7).
std::vector<int32_t> NedvIdsOf(const QString& text);
// "Дом", "КСС", "СРТ", "КГТ", "СОТ" for 0 and -1 to -4; empty for a number of rooms.
QString NedvRoomKind(int32_t komnat);
// The price in thousands in the shortest notation with " т.р.", or "дог." for 0.
QString NedvPriceText(double price);

// ---- The results view

struct TRealtyContext {
    TBase* Base = nullptr;
    const TOptions* Options = nullptr;
    QImage ButtonPicture; // the module button's picture in the hint of mode 2
};

// Fills root (cleared by the caller) with the header and mode 0 (listings),
// 1 (nothing found) or 2 (hint and agencies); sets TBase.NedvMode. Listings
// past the first screen are deferred rows of the outer table, built from the
// listings as they are now when a rendering reaches them.
void BuildRealtyDocument(plat::RVData& root, const TRealtyContext& context, uint8_t Mode);

// ---- Operations on a town (the current one: they use its ndv.db connection)

// Connects ndv.db and loads deal types, districts and agencies into the page.
void ConnectRealty(TTown& town);
void LoadNedvAgents(TTown& town);
void ShowAllNedv(TTown& town);
void ShowAgentNedv(TTown& town, const QString& Name);
void ShowNedvByIds(TTown& town, const QString& Ids);
// Renders rvNedvView; returns at once while a rendering runs.
void ShowRealty(TTown& town, uint8_t Mode);
// The links of styles 32 to 35 and a click in the summary table of a listing.
void NedvLink(TTown& town, int style, int32_t tag, const QString& text);
void NedvCellClick(TTown& town, int32_t listingId);
// Closes the queries on ndv.db, then the connection (before its file is replaced).
void CloseRealty();

// The module update, provided by the update dialog; unset offers nothing.
struct TRealtyHooks {
    enum class Check { Latest, Offered, Failed };
    // TfUpdate.CheckUpdate with kind 1; Failed when the site could not be read.
    std::function<Check(TTown&)> CheckUpdate;
    // Shows the update window modally: true when it closed with OK, the
    // available version's text in version.
    std::function<bool(TTown&, QString& version)> ShowUpdate;
};
inline TRealtyHooks RealtyHooks;
