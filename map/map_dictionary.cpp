/*
 * Holds the entries in one vector sorted by folded name, so that lookup and insertion are binary
 * searches. Single and bulk adding must produce the same order, or IndexOf would miss names. The
 * reverse way, from code to name, goes through a table that is built on the first NameOf after a
 * change.
 */
#include "map/map_dictionary.h"

#include <algorithm>
#include <compare>
#include <utility>

namespace {

// Case-folded code points, with ё placed right after е (Russian alphabet order).
uint32_t weight(QChar c) {
    // Doubling leaves a free odd value after each letter. е is 0x0435, so it weighs 2154, ё takes
    // 2155 and ж has 2156; by its own code point ё would sort after я.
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
    // When one name is the start of the other, the shorter comes first.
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
    // The search stops either at the same name or at the place where the new one keeps the order,
    // so the iterator serves both the check and the insertion.
    if (it != entries_.end() && sameName(it->Name, name)) return false;
    entries_.insert(it, Entry{name, code});
    codesValid_ = false;
    return true;
}

void TMapDictionary::AddMany(std::vector<Entry> entries) {
    if (!entries_.empty()) {
        // With names already held, each new one goes through Add, so a held name keeps its code
        // against a repeated one.
        for (Entry& e : entries) Add(e.Name, e.Code);
        return;
    }
    // One sort instead of an insertion per name, on weights folded once per name
    // rather than once per comparison; ties keep the given order, so the first of
    // repeated names stays.
    std::vector<uint32_t> weights;
    // Offsets into one flat array spare an allocation per name.
    std::vector<std::pair<uint32_t, uint32_t>> spans; // into weights: start, length
    spans.reserve(entries.size());
    size_t total = 0;
    for (const Entry& e : entries) total += size_t(e.Name.size());
    weights.reserve(total);
    for (const Entry& e : entries) {
        spans.emplace_back(uint32_t(weights.size()), uint32_t(e.Name.size()));
        for (const QChar c : e.Name) weights.push_back(weight(c));
    }
    auto key = [&](uint32_t i) {
        const uint32_t* at = weights.data() + spans[i].first;
        return std::pair(at, at + spans[i].second);
    };
    std::vector<uint32_t> order(entries.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    // Must order names just as compareNames does, a shorter prefix first included, since the
    // binary searches rely on it.
    auto compare = [&](uint32_t a, uint32_t b) {
        const auto [a0, a1] = key(a);
        const auto [b0, b1] = key(b);
        return std::lexicographical_compare_three_way(a0, a1, b0, b1);
    };
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const auto c = compare(a, b);
        // std::sort isn't stable, so the index decides between equal names.
        return c != 0 ? c < 0 : a < b;
    });
    std::vector<Entry> sorted;
    sorted.reserve(entries.size());
    for (size_t k = 0; k < order.size(); ++k) {
        // Compares weights, not names, so it doesn't matter that the previous entry may have been
        // moved out. In a run of equal names each matches the one before it, and only the first is
        // kept.
        if (k > 0 && compare(order[k - 1], order[k]) == 0) continue;
        sorted.push_back(std::move(entries[order[k]]));
    }
    entries_ = std::move(sorted);
    codesValid_ = false;
}

void TMapDictionary::rebuildCodes() const {
    // One slot for each code from 0 to 32767, the non-negative range of int16_t.
    byCode_.assign(32768, QString());
    std::vector<bool> taken(32768, false);
    for (const Entry& e : entries_) {
        // When entries share a code, the first in name order wins. Negative codes get no slot, so
        // NameOf can't find them.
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
