// The transport screens: the document of the transport view in each of its
// modes, and the text rules of the stop filters. The panel's handlers belong to
// the transport page (transport_page.h).
#pragma once

#include "platform/richview_document.h"

#include <QString>
#include <QStringList>

class TOptions;
class TTransport;

// Outer table tags of the listing modes and of their nested stop tables.
inline constexpr int kStopRoutesTable = 700; // modes 8 and 11
inline constexpr int kStopRoutesStops = 710;
inline constexpr int kPlatformRoutesTable = 720; // mode 9
inline constexpr int kPlatformRoutesStops = 730;

// Fills root (cleared by the caller) with the header and the table of mode:
// 8 routes of the selected stops, 9 of the selected platforms, 10 the hint,
// 11 the found routes. Transport may be null (an empty listing).
void BuildTransportDocument(plat::RVData& root, const TTransport* transport, const TOptions& options,
                            const QString& header, int mode);

// The version-1 filter: the names whose lower-cased form contains the
// lower-cased text (all for an empty text).
QStringList FilterNames(const QStringList& names, const QString& text);
// The single item shown when a filter lets nothing through.
QString NothingFoundItem(const QString& text);

// The data step of the panel reset: no stop chosen, nothing selected, found or expanded.
void ClearTransportChoice(TTransport& transport);
