// Versions of town data and program files, and the rules that decide whether a
// package on the server is newer than what is installed.
#pragma once

#include <QString>

#include <cstdint>

struct TTownVersion {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
};

struct TProgrammVersion {
    int32_t major = 0;
    int32_t minor = 0;
    int32_t release = 0;
    int32_t build = 0;
};

// True when a is strictly older than b, the fields compared in order as numbers.
bool IsTownOlder(const TTownVersion& a, const TTownVersion& b);
bool IsProgrammOlder(const TProgrammVersion& a, const TProgrammVersion& b);

// major, minor and release are the integers before the next three dots; build
// is all the text after them. A part that is not an integer (or is missing)
// becomes 0: "1.2" gives 1.0.0.2, "1.2.3.4.5" gives 1.2.3.0.
void ParseProgrammVersion(TProgrammVersion& Version, const QString& Text);
