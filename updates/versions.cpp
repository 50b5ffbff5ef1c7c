/*
 * Orders version records by their fields and fills a program version from dotted text.
 */
#include "updates/versions.h"

#include "platform/rtl.h"

#include <tuple>

bool IsTownOlder(const TTownVersion& a, const TTownVersion& b) {
    // The first differing field decides; equal versions are not older.
    return std::tie(a.year, a.month, a.day, a.hour, a.minute) <
           std::tie(b.year, b.month, b.day, b.hour, b.minute);
}

bool IsProgrammOlder(const TProgrammVersion& a, const TProgrammVersion& b) {
    return std::tie(a.major, a.minor, a.release, a.build) < std::tie(b.major, b.minor, b.release, b.build);
}

void ParseProgrammVersion(TProgrammVersion& Version, const QString& Text) {
    QString rest = Text;
    // The text before the next dot, which is then deleted with it; no dot gives "".
    auto next = [&rest] {
        const qsizetype dot = rest.indexOf(u'.');
        if (dot < 0) return QString();
        const QString part = rest.left(dot);
        rest.remove(0, dot + 1);
        return part;
    };
    // Order matters, because next() shortens rest. For "1.2" the second call finds no dot, so 2
    // stays in rest and reaches build.
    Version.major = plat::StrToIntDef(next(), 0);
    Version.minor = plat::StrToIntDef(next(), 0);
    Version.release = plat::StrToIntDef(next(), 0);
    Version.build = plat::StrToIntDef(rest, 0);
}
