// Size texts of the update centre: "1023б", "1,5Кб", "2Мб", "1,2Гб".
#pragma once

#include <QString>

#include <cstdint>

// At most one decimal, none when it is zero, decimal comma; halves round away
// from zero (1.25 gives "1,3").
QString FormatOneDecimal(double x);

// Below 1024 bytes in "б", then "Кб", "Мб" and, from 1 GiB, "Гб". A negative
// size (unknown) gives "0б".
QString FormatSize(int64_t size);
