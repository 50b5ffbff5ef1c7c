/*
 * Splits two build strings at white space into site lists held in one static object, which callers
 * change in place by reference.
 */
#include "towndata/web_sites.h"

#include <QRegularExpression>
#include <QStringList>

#ifndef VELMORA_EDITION_SITES
#define VELMORA_EDITION_SITES ""
#endif
#ifndef VELMORA_MODULE_SITES
#define VELMORA_MODULE_SITES ""
#endif

namespace {

template <size_t N> std::array<QString, N> split(const char* text) {
    const QStringList parts =
        QString::fromUtf8(text).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    std::array<QString, N> out;
    // value() gives an empty string past the end: missing words leave empty sites, surplus words
    // are dropped.
    for (size_t i = 0; i < N; ++i) out[i] = parts.value(static_cast<qsizetype>(i));
    return out;
}

TWebSites buildSites() {
    return TWebSites{split<4>(VELMORA_EDITION_SITES), split<5>(VELMORA_MODULE_SITES)};
}

} // namespace

TWebSites& WebSites() {
    static TWebSites sites = buildSites();
    return sites;
}

void ResetWebSites() {
    WebSites() = buildSites();
}
