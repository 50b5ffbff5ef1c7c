// The update list: the XML answer of the edition's site with the town and the
// program packages. Every attribute of a package is required; the first one that
// is missing or does not convert drops that package and ends its section.
#pragma once

#include "updates/packages.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

// Lists longer than this are not read.
inline constexpr qint64 kMaxUpdateListBytes = 4 << 20;

// Parses body into towns and programms (which it clears first). False when the
// body is no XML document or its root element is not named rootName; the lists
// are then empty. The XML declaration's encoding is honoured, windows-1251 too.
bool ParseUpdateList(const QByteArray& body, const QString& rootName,
                     std::vector<std::unique_ptr<TUpdatedTown>>& towns,
                     std::vector<std::unique_ptr<TUpdatedProgramm>>& programms);
