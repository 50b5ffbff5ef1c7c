// The towns installed in the program folder, as the update centre reads them
// from each town folder's info.dat.
#pragma once

#include "updates/packages.h"

#include <QString>

#include <memory>
#include <vector>

struct TTownDescriptor {
    int32_t year = 0;
    int32_t month = 0;
    QString name;
    int32_t index = -1;
};

// Parses the descrambled descriptor "year*month*name*f4*index*f6*f7" (fields 4 to
// 7 may be missing). Throws plat::ConvertError for a year or month that is not an
// integer, an index followed by "*" that is not one, or a field 6 or 7 followed
// by "*" that is not a number.
TTownDescriptor ParseUpdaterDescriptor(const QString& descriptor);

// Fills towns from the sub-folders of programFolder that hold info.dat, in
// sorted order; a town whose index (when >= 1) or exact name (otherwise) is
// already listed is dropped. Throws plat::ConvertError at the first malformed
// descriptor (or unreadable file); the towns before it stay.
void ScanTownFolders(const QString& programFolder, std::vector<std::unique_ptr<TUpdatedTown>>& towns);
