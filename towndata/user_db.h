// Where a town's user.db lives and how it is connected. The user's own data of a
// town (comments, user rubrics, map bookmarks, the synchronisation dates) is kept
// in the user's folder, <per-user folder>/towns/<town key>/user.db, not in the town
// folder: each user of a machine keeps their own, nobody else can read it (0600 in
// a 0700 folder), and a program folder the user cannot write loses nothing. A
// user.db found in the town folder, where earlier versions kept it, is copied there
// once, as it is; the original stays where it was.
#pragma once

#include <QString>

#include <exception>

class TTown;
namespace plat::db {
class Connection;
}

// The folder's name: the town key of info.db when it is a plain file name, else
// the name of the town folder.
QString UserTownKey(const TTown& town);
// <per-user folder>/towns/<key>; empty without a per-user folder.
QString UserTownFolderPath(const TTown& town);
QString UserDbPath(const TTown& town);
// What the program can make again of a town, its search index, goes under the
// user's cache folder: <cache folder>/<edition>/towns/<key>/search.db; empty
// without a cache folder.
QString SearchIndexCachePath(const TTown& town);

// Connects the data module's user connection to the town's user.db. A missing one
// is taken over from the town folder when it has one; else, with create, made anew. Whatever keeps the
// user's data from being saved is said: a file that cannot be made, a damaged one
// (set aside and made anew), one held by another program (kept as it is). True
// when connected.
bool ConnectUserDb(TTown& town, bool create);

// Opens the user.db at path on c as TDataModule1::ConnectTownDb opens a town's:
// for writing, and only when it has the tables of a user.db (DbError otherwise).
void OpenUserDbFile(plat::db::Connection& c, const QString& path);

// Why a statement on the user connection failed, in the user's words: no user.db
// connected, another program holding it, or a write that failed (with the file).
QString UserDbWriteFailure(const std::exception& e);
