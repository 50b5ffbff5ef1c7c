// Whether a database failure is another connection holding the file: a matter of
// waiting, not of damage, so such a file is kept as it is.
#pragma once

#include <QString>

namespace plat::db {

class Connection;

// True when the database file at path is held by another connection at this
// moment (busy or locked); asked at once, without waiting for the lock.
bool FileIsBusy(const QString& path);
// True when the last statement that failed on c failed because another
// connection held the database.
bool LastFailureWasBusy(const Connection& c);

} // namespace plat::db
