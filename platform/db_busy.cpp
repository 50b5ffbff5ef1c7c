/*
 * Tells whether SQLite refused something because of a lock: one check probes a file through a
 * read-only connection of its own, the other looks at the last error of a connection already in
 * use.
 */
#include "platform/db_busy.h"

#include "platform/db.h"

#include <QFile>

#include <sqlite3.h>

namespace plat::db {

namespace {

bool busyCode(int code) {
    // An extended code keeps its primary code in the low byte: SQLITE_BUSY_SNAPSHOT, 517, gives 5,
    // which is SQLITE_BUSY.
    const int primary = code & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

} // namespace

bool FileIsBusy(const QString& path) {
    sqlite3* db = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite can hand out a handle even when the open fails, so it is closed on this path too.
        sqlite3_close_v2(db);
        return false;
    }
    // The schema read takes the shared lock that a writer's exclusive one refuses.
    const int rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
    return busyCode(rc);
}

bool LastFailureWasBusy(const Connection& c) {
    return c.handle() != nullptr && busyCode(sqlite3_extended_errcode(c.handle()));
}

} // namespace plat::db
