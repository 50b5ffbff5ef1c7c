// Real estate: the search condition, the order of the listings and the document
// of the results view.
#pragma once

#include "platform/db.h"
#include "platform/richview_document.h"
#include "towndata/model.h"

#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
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

// The tags of the listing tables; a click in a summary opens or closes its listing.
inline constexpr int kListingSummaryTable = 800; // a listing's type, rooms, address and price
inline constexpr int kListingsTable = 801;       // one row per listing
inline constexpr int kListingDetailsTable = 810; // an open listing's details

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
