// The user's own folders and whether a folder takes new files: the per-user data
// of the towns lives in folders only its user can enter, and the program folder
// may be one the user cannot write.
#pragma once

#include <QString>

namespace plat {

// Makes path (its parents when missing) a folder only this user can enter, mode
// 0700; false when it cannot be made or is someone else's or a link.
bool makePrivateFolder(const QString& path);

// True when a new file can be made in folder now: tried, not read from the mode
// bits, which a read-only mount or an access list overrule (and root ignores).
bool canCreateFilesIn(const QString& folder);

} // namespace plat
