/*
 * Turns the transport data into the document of the transport view and holds the text rules of the
 * stop filters. BuildTransportDocument picks routes by mode and hands them to writeRouteRow, which
 * appends a row to the table made by routeList and, for an expanded route, nests a table filled by
 * writeDirection. What gets listed depends on the Selected, Found and Expanded flags already set
 * in the model, so a change there shows only after the document is built again.
 */
#include "features/transport/transport_screens.h"

#include "features/cards/card_list.h"
#include "features/cards/rv_styles.h"
#include "features/cards/tool_icons.h"
#include "platform/rtl.h"
#include "towndata/model.h"
#include "towndata/transport.h"

using plat::RVData;
using plat::RVTable;
using plat::RVTableCell;
using namespace rvs;

namespace {

// One direction of an expanded route: its ends, an empty paragraph and the stops.
void writeDirection(RVTableCell& cell, const std::vector<TOst_pl*>& platforms) {
    // A platform may have no station; its name is then empty, but its entry is still written with
    // the platform's id.
    const auto stopName = [](const TOst_pl* p) {
        return p->Station != nullptr ? p->Station->Name : QString();
    };
    if (!platforms.empty())
        cell.AddNL(QStringLiteral("От ") + stopName(platforms.front()) + QStringLiteral(" до ") +
                       stopName(platforms.back()),
                   sStation, pNormal);
    // Opens a new paragraph for the stops: they are added with paragraph -1, which continues the
    // current one, so without this item they would run on in the line of the ends.
    cell.AddNL(QString(), sNormal, pNormal);
    for (const TOst_pl* p : platforms) {
        cell.AddNL(stopName(p), sStationsOtstup, -1, p->Id);
        cell.AddNL(QStringLiteral(" > "), sNormal, -1);
    }
}

void writeRouteRow(RVTable& list, const TMarshrut& route, const TOptions& o, int nestedTag) {
    const int row = list.AddRow();
    RVTableCell& cell = list.Cells(row, 0);
    // The new row is already counted, so the first row (count 1, odd) gets CC and the second
    // (count 2) gets CC2.
    cell.Color = list.RowCount() % 2 == 1 ? o.CC : o.CC2;
    cell.BestHeight = 19;
    cell.VAlign = plat::RVCellVAlign::Middle;
    cell.AddNL(TTransport::RouteText(route), sHeading, pHeading, route.Id);
    if (!route.Expanded) return;
    // Two rows, one column: forward stops above, backward stops below.
    auto stops = bareTable(2, 1, nestedTag);
    RVTableCell& forward = stops->Cells(0, 0);
    RVTableCell& backward = stops->Cells(1, 0);
    forward.Color = backward.Color = o.CM;
    forward.AddNL(QStringLiteral("Показать маршрут"), sShowRoute, pNormal, route.Id);
    writeDirection(forward, route.Forward);
    writeDirection(backward, route.Backward);
    cell.AddTable(std::move(stops));
}

std::unique_ptr<RVTable> routeList(int tag) {
    // Starts with no rows, so a row count of zero later means that no route was written.
    auto list = std::make_unique<RVTable>(0, 1);
    list->Tag = tag;
    list->HRuleWidth = 1;
    list->HRuleColor = plat::clGray;
    list->BorderWidth = 1;
    list->CellBorderWidth = 0;
    list->CellHSpacing = 0;
    list->CellVSpacing = 1;
    list->CellPadding = 0;
    list->BestWidth = plat::RVWidth::Percents(100);
    return list;
}

} // namespace

QStringList FilterNames(const QStringList& names, const QString& text) {
    if (text.isEmpty()) return names;
    // Both sides are lowered, so "пар" passes "Парк"; the order of the names is kept.
    const QString needle = plat::AnsiLowerCase(text);
    QStringList passed;
    for (const QString& n : names)
        if (plat::AnsiLowerCase(n).contains(needle)) passed.push_back(n);
    return passed;
}

QString NothingFoundItem(const QString& text) {
    return u'"' + text + QStringLiteral("\" нигде не встречается..");
}

void ClearTransportChoice(TTransport& t) {
    t.StationA = nullptr;
    t.StationB = nullptr;
    t.UnselectStations();
    t.UnselectPlatforms();
    // Mode 11 lists routes by their Found flag and not by FoundRoutes, so emptying that list alone
    // would not empty the listing.
    t.ClearFoundRoutes();
    t.CollapseRoutes();
    t.FilteredStations.clear();
    t.FoundRoutes.clear();
}

void BuildTransportDocument(RVData& root, const TTransport* transport, const TOptions& options,
                            const QString& header, int mode) {
    if (!header.isEmpty()) root.AddTextNL(header, sListHeader, pHeading, pNormal);
    // The hint needs no transport data and returns before a route table is made.
    if (mode == 10) {
        auto hint = std::make_unique<RVTable>(1, 1);
        RVTableCell& cell = hint->Cells(0, 0);
        cell.AddNL(QStringLiteral("Для поиска остановок и маршрутов городского транспорта нажите на кнопку "
                                  "\"транспорт\" ("),
                   sComment, pHeading);
        cell.AddBullet(&ToolIcons(), kTransportIcon, 0, -1);
        cell.AddNL(QStringLiteral(") на панели инструментов."), sComment, -1);
        root.AddTable(std::move(hint), QStringLiteral("empty"));
        return;
    }
    const bool byPlatform = mode == 9;
    // Modes 8 and 11 share tags 700 and 710, while mode 9 has 720 and 730.
    auto list = routeList(byPlatform ? kPlatformRoutesTable : kStopRoutesTable);
    const int nested = byPlatform ? kPlatformRoutesStops : kStopRoutesStops;
    if (transport != nullptr) {
        if (mode == 8) {
            // Routes are listed per selected stop without merging: one that is in the Routes of
            // two selected stops gets two rows.
            for (const TStations* s : transport->Stations)
                if (s->Selected)
                    for (const TMarshrut* r : s->Routes)
                        writeRouteRow(*list, *r, options, nested);
        } else if (mode == 9) {
            for (const TStations* s : transport->Stations)
                for (const TOst_pl* p : s->Platforms)
                    if (p->Selected)
                        for (const TMarshrut* r : p->Routes)
                            writeRouteRow(*list, *r, options, nested);
        } else if (mode == 11) {
            for (const TMarshrut* r : transport->Routes)
                if (r->Found) writeRouteRow(*list, *r, options, nested);
        }
    }
    // Only the trip search explains an empty result, also when transport is null; the other
    // listings stay an empty table.
    if (mode == 11 && list->RowCount() == 0)
        list->Cells(list->AddRow(), 0)
            .AddNL(QStringLiteral("Прямой проезд между выбранными остановками не найден."), sComment,
                   pHeading);
    root.AddTable(std::move(list));
}
