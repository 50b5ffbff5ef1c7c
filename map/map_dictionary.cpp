#include "map/map_dictionary.h"

#include <algorithm>

namespace {

bool lessName(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; }

} // namespace

int TMapDictionary::IndexOf(const QString& name) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                               [](const Entry& e, const QString& n) { return lessName(e.Name, n); });
    if (it == entries_.end() || QString::compare(it->Name, name, Qt::CaseInsensitive) != 0) return -1;
    return int(it - entries_.begin());
}

bool TMapDictionary::Add(const QString& name, int16_t code) {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                               [](const Entry& e, const QString& n) { return lessName(e.Name, n); });
    if (it != entries_.end() && QString::compare(it->Name, name, Qt::CaseInsensitive) == 0) return false;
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
            return QString::compare(a.Name, b.Name, Qt::CaseInsensitive) == 0;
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
