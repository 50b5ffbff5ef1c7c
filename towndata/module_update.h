// Unpacking a module update (events, TV programme, real estate) into its town:
// the archive's files all or nothing, and only those the module owns.
#pragma once

#include "platform/rar.h"

#include <QString>

#include <cstdint>
#include <vector>

// Unpacks ArchiveName into DestFolder (empty: the archive's name without its
// extension) all or nothing; false when anything failed, DestFolder then as it was.
bool ExtractRarArchive(const QString& ArchiveName, const QString& DestFolder);
// The same for a module archive, which may bring only the files its kind owns.
bool ExtractRarArchive(const QString& ArchiveName, const QString& DestFolder,
                       const std::vector<plat::rar::AcceptedFile>& Accepted);
// The most a module database may unpack to: far above a town's events with their
// pictures and TV programme or its listings, far below the archive's own cap.
inline constexpr qint64 kModuleFileMaxBytes = qint64{64} << 20;
// The town files a module of Kind (as CheckUpdate takes it) may replace: the
// events and the TV programme (pictures and the programme file included) live in
// afisha.db, real estate in ndv.db. Nothing else of the town is ever replaced;
// each database must have the tables, columns and keys its readers trust, and
// be no larger than kModuleFileMaxBytes.
const std::vector<plat::rar::AcceptedFile>& ModuleFiles(uint8_t Kind);
plat::rar::Handle OpenRarArchive(const QString& ArchiveName);
