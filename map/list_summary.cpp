/*
 * Keeps three cached facts about the object list: its count, the indices of its notes and its
 * greatest roof height. A question uses the cache while the count still matches and otherwise runs
 * one full pass. The edit hooks patch the cache in place, and drop it when their index or count
 * doesn't fit the list. A lost maximum only sets a flag, so a run of deletions costs one new
 * height pass, at the next TallestRoof call.
 */
#include "map/list_summary.h"

#include <algorithm>
#include <cmath>

// Takes the size of a height whatever its sign, and 0 for NaN or infinity, which would spoil every
// later maximum. Groups recurse: members of 5 and -12 give 12. Any other kind gives 0.
double RoofHeight(const TZEVMapObjectMem& obj) {
    if (obj.Kind == cPolygon) return std::isfinite(obj.Height) ? std::fabs(double(obj.Height)) : 0;
    double h = 0;
    if (obj.Kind == cGroup && obj.Payload)
        for (const TZEVMapObjectMem& m : obj.Payload->Members())
            h = std::max(h, RoofHeight(m));
    return h;
}

void TListSummary::Loaded(const TZevMapList& list, std::vector<int32_t> notes, double tallest) {
    notes_ = std::move(notes);
    tallest_ = std::max(tallest, 0.0);
    // The notes are usable at once, while a negative height leaves the maximum to be found on the
    // first TallestRoof call.
    tallestGone_ = tallest < 0;
    count_ = list.size();
    counted_ = true;
}

void TListSummary::count(const TZevMapList& list) {
    ++passes_;
    notes_.clear();
    double tallest = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const TZEVMapObjectMem& o = list[i];
        if (o.Kind == cZametka)
            notes_.push_back(int32_t(i));
        else
            tallest = std::max(tallest, RoofHeight(o));
    }
    tallest_ = tallest;
    tallestGone_ = false;
    count_ = list.size();
    counted_ = true;
}

double TListSummary::TallestRoof(const TZevMapList& list) {
    if (!fits(list)) count(list);
    // Notes are still right here, so only heights are read again. A count just made above has
    // cleared the flag, so one question never makes two passes.
    if (tallestGone_) {
        ++passes_;
        double tallest = 0;
        for (const TZEVMapObjectMem& o : list)
            tallest = std::max(tallest, RoofHeight(o));
        tallest_ = tallest;
        tallestGone_ = false;
    }
    return tallest_;
}

const std::vector<int32_t>& TListSummary::Notes(const TZevMapList& list) {
    // A note replaced behind the edits' back (a stored record changed in place) is
    // caught here; the notes are few.
    if (!fits(list) || !std::all_of(notes_.begin(), notes_.end(), [&](int32_t i) {
            return size_t(i) < list.size() && list[size_t(i)].Kind == cZametka;
        }))
        count(list);
    return notes_;
}

void TListSummary::raise(double height) {
    if (height > tallest_) tallest_ = height;
}

void TListSummary::lower(double height) {
    // Equality counts as lost, because no record says how many roofs share the maximum: with two
    // of 30, removing one rescans and finds 30 again. Height 0 can't hold the maximum up, so it is
    // ignored.
    if (height > 0 && height >= tallest_) tallestGone_ = true;
}

void TListSummary::Appended(const TZevMapList& list, int32_t index) {
    // The list already holds the new object, so with count_ 7 it must have 8 objects and index
    // must be 7.
    if (!counted_ || count_ + 1 != list.size() || size_t(index) + 1 != list.size()) {
        counted_ = false;
        return;
    }
    const TZEVMapObjectMem& obj = list[size_t(index)];
    if (obj.Kind == cZametka) notes_.push_back(index);
    raise(RoofHeight(obj));
    ++count_;
}

void TListSummary::Replacing(const TZevMapList& list, int32_t index, const TZEVMapObjectMem& obj) {
    if (!fits(list) || index < 0 || size_t(index) >= list.size()) {
        counted_ = false;
        return;
    }
    const TZEVMapObjectMem& old = list[size_t(index)];
    const bool wasNote = old.Kind == cZametka, isNote = obj.Kind == cZametka;
    if (wasNote != isNote) {
        const auto at = std::lower_bound(notes_.begin(), notes_.end(), index);
        if (isNote)
            notes_.insert(at, index);
        else if (at != notes_.end() && *at == index)
            notes_.erase(at);
    }
    const double before = RoofHeight(old), after = RoofHeight(obj);
    // Lower before raise: if the new roof is higher or equal, the maximum can't have been lost and
    // no rescan is due.
    if (after < before) lower(before);
    raise(after);
}

void TListSummary::Deleting(const TZevMapList& list, int32_t index) {
    if (!fits(list) || index < 0 || size_t(index) >= list.size()) {
        counted_ = false;
        return;
    }
    const TZEVMapObjectMem& obj = list[size_t(index)];
    auto at = std::lower_bound(notes_.begin(), notes_.end(), index);
    // After an erase, at points to the next note, so the loop shifts just those above: deleting 5
    // from {2, 5, 9} leaves {2, 8}.
    if (at != notes_.end() && *at == index) at = notes_.erase(at);
    for (; at != notes_.end(); ++at)
        --*at;
    lower(RoofHeight(obj));
    --count_;
}
