#include "map/map_dictionary.h"

#include <algorithm>

namespace {

// Case-folded code points, with ё placed right after е (Russian alphabet order).
uint32_t weight(QChar c) {
    const char16_t u = c.toCaseFolded().unicode();
    if (u == u'ё') return 0x0435u * 2 + 1;
    return uint32_t(u) * 2;
}

int compareNames(const QString& a, const QString& b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const uint32_t wa = weight(a[i]), wb = weight(b[i]);
        if (wa != wb) return wa < wb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool lessName(const QString& a, const QString& b) { return compareNames(a, b) < 0; }
bool sameName(const QString& a, const QString& b) { return compareNames(a, b) == 0; }

} // namespace

int TMapDictionary::IndexOf(const QString& name) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                               [](const Entry& e, const QString& n) { return lessName(e.Name, n); });
    if (it == entries_.end() || !sameName(it->Name, name)) return -1;
    return int(it - entries_.begin());
}

bool TMapDictionary::Add(const QString& name, int16_t code) {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                               [](const Entry& e, const QString& n) { return lessName(e.Name, n); });
    if (it != entries_.end() && sameName(it->Name, name)) return false;
    entries_.insert(it, Entry{name, code});
    codesValid_ = false;
    return true;
}

void TMapDictionary::AddMany(std::vector<Entry> entries) {
    if (entries_.empty()) {
        // One sort instead of an insertion per name.
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return lessName(a.Name, b.Name); });
        auto last = std::unique(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
            return sameName(a.Name, b.Name);
        });
        entries.erase(last, entries.end());
        entries_ = std::move(entries);
        codesValid_ = false;
        return;
    }
    for (Entry& e : entries) Add(e.Name, e.Code);
}

void TMapDictionary::rebuildCodes() const {
    byCode_.assign(32768, QString());
    std::vector<bool> taken(32768, false);
    for (const Entry& e : entries_) {
        if (e.Code < 0 || taken[size_t(e.Code)]) continue;
        taken[size_t(e.Code)] = true;
        byCode_[size_t(e.Code)] = e.Name;
    }
    codesValid_ = true;
}

QString TMapDictionary::NameOf(int code) const {
    if (code < 0 || code > 32767 || entries_.empty()) return {};
    if (!codesValid_) rebuildCodes();
    return byCode_[size_t(code)];
}

void TMapDictionary::Clear() {
    entries_.clear();
    byCode_.clear();
    codesValid_ = false;
}
