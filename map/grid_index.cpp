#include "map/grid_index.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>

TZevMapIndex::TZevMapIndex(const TZevMapList* list) : list_(list) {
    SetCellSize(1000, 1000);
}

TZevMapIndex::~TZevMapIndex() {
    dropNearBuild();
}

void TZevMapIndex::SetCellSize(int w, int h) {
    if (w == cellW_ && h == cellH_) return;
    if (w <= 0 || h <= 0) return;
    ClearIndex();
    cellW_ = w;
    cellH_ = h;
    inverseW_ = 1.0 / w;
    inverseH_ = 1.0 / h;
    columns_ = std::max(kExtent / w, 1);
    rows_ = std::max(kExtent / h, 1);
    columnOffset_ = columns_ / 2;
    rowOffset_ = rows_ / 2;
    cells_.clear();
    cells_.shrink_to_fit();
    cells_.resize(size_t(columns_) * size_t(rows_));
    RebuildIndex();
}

void TZevMapIndex::SetEnabled(bool value, bool keepStorage) {
    ++addressRevision_;
    if (value && !enabled_) {
        enabled_ = true;
        RebuildIndex();
    } else if (!value && enabled_) {
        ClearIndex(keepStorage);
        enabled_ = false;
    }
}

void TZevMapIndex::EnableWithCells(const std::vector<TCellSpan>& rects, const TCellCounts* counts) {
    if (enabled_ || list_ == nullptr || rects.size() != list_->size() || !SpansFit()) return SetEnabled(true);
    ++addressRevision_;
    enabled_ = true;
    ClearIndex(true);
    const bool counted =
        counts != nullptr && counts->Spans == rects.size() && counts->PerCell.size() == cells_.size();
    fill(rects, counted ? counts->PerCell.data() : nullptr);
}

void TZevMapIndex::RebuildIndex() {
    ClearIndex(true);
    ++addressRevision_;
    if (!enabled_ || list_ == nullptr || list_->empty()) return;
    std::vector<TCellRect> rects(list_->size());
    for (size_t i = 0; i < rects.size(); ++i)
        rects[i] = cellRect((*list_)[i]);
    fill(rects);
}

// Into empty cells: each cell's storage is sized once for what it will hold, and
// indices arrive in ascending order, so no cell can hold one already.
template <typename Rect> void TZevMapIndex::fill(const std::vector<Rect>& rects, const uint32_t* counted) {
    // In locals: a store through a cell's counter or cursor could otherwise be taken
    // for a change of the member, which would be read again at every store.
    const size_t rows = size_t(rows_);
    TCellCounts counts;
    const uint32_t* count = counted;
    if (count == nullptr) {
        StartCounts(counts);
        for (const Rect& rect : rects)
            CountSpan(rect, counts);
        count = counts.PerCell.data();
    }
    // Each cell takes its final size at once and is written through a cursor: the
    // entries land in cells all over the grid, and the cursors take a third of the
    // cache the cells' own headers would.
    std::vector<int32_t*> cursors(cells_.size());
    for (size_t k = 0; k < cells_.size(); ++k) {
        cells_[k].resize(count[k]);
        cursors[k] = cells_[k].data();
    }
    int32_t** const cursor = cursors.data();
    const int32_t n = int32_t(rects.size());
    for (int32_t i = 0; i < n; ++i) {
        const Rect& rect = rects[size_t(i)];
        if (rect.C0 == rect.C1 && rect.R0 == rect.R1) [[likely]] {
            *cursor[size_t(rect.C0) * rows + size_t(rect.R0)]++ = i;
            continue;
        }
        for (int c = rect.C0; c <= rect.C1; ++c)
            for (int r = rect.R0; r <= rect.R1; ++r)
                *cursor[size_t(c) * rows + size_t(r)]++ = i;
    }
}

void TZevMapIndex::ClearIndex(bool keepStorage) {
    ++addressRevision_;
    near_.Clear();
    dropNearBuild();
    if (keepStorage) {
        for (auto& c : cells_)
            c.clear();
    } else {
        for (auto& c : cells_)
            std::vector<int32_t>().swap(c);
    }
    QueryResult.clear();
}

bool TZevMapIndex::CellRectOf(const TZEVMapObjectMem& obj, TCellRect& rect) const {
    if (!enabled_) return false;
    rect = cellRect(obj);
    return true;
}

bool TZevMapIndex::ObjectCells(int index, TCellRect& rect) const {
    if (!enabled_ || list_ == nullptr || index < 0 || size_t(index) >= list_->size()) return false;
    return CellRectOf((*list_)[size_t(index)], rect);
}

void TZevMapIndex::addAll(int index, bool checkDuplicates) {
    TCellRect rect;
    if (!ObjectCells(index, rect)) return;
    if (near_.Built())
        near_.Add((*list_)[size_t(index)], index, checkDuplicates);
    else if (nearBuild_)
        keepNearEdit(checkDuplicates ? TNearEdit::AddChecked : TNearEdit::Add, &(*list_)[size_t(index)],
                     index);
    for (int c = rect.C0; c <= rect.C1; ++c)
        for (int r = rect.R0; r <= rect.R1; ++r) {
            if (checkDuplicates) {
                AddToCell(c, r, index);
            } else {
                cell(c, r).push_back(index);
            }
        }
}

bool TZevMapIndex::addressed(int index) const {
    return list_ != nullptr && index >= 0 && size_t(index) < list_->size() &&
           (*list_)[size_t(index)].HasAddress != 0;
}

// A replaced or moved object: its address or place in the list may differ.
void TZevMapIndex::AddToIndex(int index) {
    ++addressRevision_;
    addAll(index, true);
}

void TZevMapIndex::AddNewObject(int index) {
    if (addressed(index)) ++addressRevision_;
    addAll(index, false);
}

void TZevMapIndex::RemoveFromIndex(TCellRect rect, int index) {
    if (addressed(index)) ++addressRevision_;
    if (!enabled_) return;
    const bool listed = list_ != nullptr && index >= 0 && size_t(index) < list_->size();
    if (near_.Built()) {
        if (listed)
            near_.Remove((*list_)[size_t(index)], index);
        else
            near_.Clear();
    } else if (nearBuild_) {
        if (listed)
            keepNearEdit(TNearEdit::Remove, &(*list_)[size_t(index)], index);
        else
            dropNearBuild();
    }
    const int c0 = std::clamp(rect.C0, 0, columns_ - 1), c1 = std::clamp(rect.C1, 0, columns_ - 1);
    const int r0 = std::clamp(rect.R0, 0, rows_ - 1), r1 = std::clamp(rect.R1, 0, rows_ - 1);
    for (int c = c0; c <= c1; ++c)
        for (int r = r0; r <= r1; ++r)
            RemoveFromCell(c, r, index);
}

void TZevMapIndex::AddToCell(int c, int r, int index) {
    std::vector<int32_t>& v = cell(std::clamp(c, 0, columns_ - 1), std::clamp(r, 0, rows_ - 1));
    if (std::find(v.begin(), v.end(), index) != v.end()) return;
    v.push_back(index);
}

void TZevMapIndex::RemoveFromCell(int c, int r, int index) {
    std::vector<int32_t>& v = cell(std::clamp(c, 0, columns_ - 1), std::clamp(r, 0, rows_ - 1));
    // From the back: the objects removed most often (markers) were appended last.
    auto it = std::find(v.rbegin(), v.rend(), index);
    if (it != v.rend()) v.erase(std::next(it).base());
}

void TZevMapIndex::DecrementFrom(int index) {
    ++addressRevision_;
    if (!enabled_) return;
    if (near_.Built())
        near_.Renumber(index, -1);
    else if (nearBuild_)
        keepNearEdit(TNearEdit::Renumber, nullptr, index, -1);
    for (auto& v : cells_)
        for (int32_t& e : v)
            if (e >= index) --e;
}

void TZevMapIndex::IncrementFrom(int index) {
    ++addressRevision_;
    if (!enabled_) return;
    if (near_.Built())
        near_.Renumber(index, 1);
    else if (nearBuild_)
        keepNearEdit(TNearEdit::Renumber, nullptr, index, 1);
    for (auto& v : cells_)
        for (int32_t& e : v)
            if (e >= index) ++e;
}

void TZevMapIndex::QueryIndexRect(float x0, float y0, float x1, float y1) {
    if (!enabled_) return;
    int64_t c0 = gridcell::Coord(x0, cellW_, columnOffset_) - 1;
    int64_t r0 = gridcell::Coord(y0, cellH_, rowOffset_) - 1;
    int64_t c1 = gridcell::Coord(x1, cellW_, columnOffset_) + 1;
    int64_t r1 = gridcell::Coord(y1, cellH_, rowOffset_) + 1;
    if (r0 > r1) std::swap(r0, r1);
    if (c0 > c1) std::swap(c0, c1);
    c0 = std::clamp<int64_t>(c0, 0, columns_ - 1);
    c1 = std::clamp<int64_t>(c1, 0, columns_ - 1);
    r0 = std::clamp<int64_t>(r0, 0, rows_ - 1);
    r1 = std::clamp<int64_t>(r1, 0, rows_ - 1);
    size_t total = 0;
    for (int64_t c = c0; c <= c1; ++c)
        for (int64_t r = r0; r <= r1; ++r)
            total += Cell(int(c), int(r)).size();
    QueryResult.clear();
    QueryResult.reserve(total);
    for (int64_t c = c0; c <= c1; ++c)
        for (int64_t r = r0; r <= r1; ++r) {
            const auto& v = Cell(int(c), int(r));
            QueryResult.insert(QueryResult.end(), v.begin(), v.end());
        }
    if (QueryResult.size() > 1) std::sort(QueryResult.begin(), QueryResult.end());
}

void TZevMapIndex::QueryNear(double x0, double y0, double x1, double y1) {
    NearResult.clear();
    if (!enabled_ || list_ == nullptr) return;
    if (nearBuild_) {
        // A click while the index is being built waits for nothing.
        if (!nearBuild_->Done.load(std::memory_order_acquire)) return nearFromCells(x0, y0, x1, y1);
        takeNearBuild();
    }
    nearSource_ = TNearSource::Index;
    // Built on first use; built again when the list changed behind the index's back
    // (its count differs) or grew well past the density the cells were sized for.
    if (!near_.Built() || near_.Count() != list_->size() || near_.Count() > 2 * near_.BuiltCount() + 1024)
        near_.Build(*list_);
    near_.Query(*list_, x0, y0, x1, y1, NearResult);
}

// ---- The hit index built aside -------------------------------------------------------

void TZevMapIndex::BuildNearAside(std::vector<std::vector<TReachGrid::Entry>> reach,
                                  std::vector<int32_t> everywhere, double overhang,
                                  std::vector<int32_t> standOut) {
    dropNearBuild();
    near_.Clear();
    if (!enabled_ || list_ == nullptr || reach.empty()) return;
    auto build = std::make_shared<TNearBuild>();
    build->Reach = std::move(reach);
    build->Count = build->Listed = list_->size();
    // A unit spare: the overhang was found in rounded arithmetic.
    build->Overhang =
        std::isfinite(overhang) ? std::max(overhang, 0.0) + 1 : std::numeric_limits<double>::infinity();
    build->Apart = std::move(standOut);
    build->Apart.insert(build->Apart.end(), everywhere.begin(), everywhere.end());
    build->Everywhere = std::move(everywhere);
    nearBuild_ = build;
    // The job touches nothing but its own state: the list may change meanwhile.
    auto job = [build] {
        build->Grid.Build(std::move(build->Reach), std::move(build->Everywhere), build->Count, &build->Stop);
        build->Done.store(true, std::memory_order_release);
    };
    if (NearRunner) {
        NearRunner(job);
        return;
    }
    try {
        nearThread_ = std::thread(job);
    } catch (const std::system_error&) {
        nearBuild_.reset(); // no thread to spare: the first click builds it
    }
}

void TZevMapIndex::WaitForNear() {
    if (!nearBuild_) return;
    if (nearThread_.joinable()) nearThread_.join();
    if (nearBuild_->Done.load(std::memory_order_acquire)) takeNearBuild();
}

void TZevMapIndex::takeNearBuild() {
    if (nearThread_.joinable()) nearThread_.join();
    near_ = std::move(nearBuild_->Grid);
    nearBuild_.reset();
    for (const TNearEdit& e : nearEdits_) {
        const TReachGrid::Entry* reach = e.HasReach ? &e.Reach : nullptr;
        switch (e.What) {
        case TNearEdit::Add:
            near_.AddReach(reach, e.Index, false);
            break;
        case TNearEdit::AddChecked:
            near_.AddReach(reach, e.Index, true);
            break;
        case TNearEdit::Remove:
            near_.RemoveReach(reach, e.Index);
            break;
        case TNearEdit::Renumber:
            near_.Renumber(e.Index, e.Delta);
            break;
        }
    }
    std::vector<TNearEdit>().swap(nearEdits_);
}

void TZevMapIndex::dropNearBuild() {
    // A reload should not wait for the last map's index to be finished.
    if (nearBuild_) nearBuild_->Stop.store(true, std::memory_order_relaxed);
    if (nearThread_.joinable()) nearThread_.join();
    nearBuild_.reset();
    std::vector<TNearEdit>().swap(nearEdits_);
}

void TZevMapIndex::keepNearEdit(TNearEdit::Kind what, const TZEVMapObjectMem* obj, int32_t index,
                                int32_t delta) {
    TNearEdit e{what, false, {}, index, delta};
    if (obj != nullptr) e.HasReach = TReachGrid::ReachOf(*obj, e.Reach);
    nearEdits_.push_back(e);
    // The cells take every edit themselves; what they cannot answer for is kept apart.
    TNearBuild& b = *nearBuild_;
    std::vector<int32_t>& apart = b.Apart;
    switch (what) {
    case TNearEdit::Add:
    case TNearEdit::AddChecked:
        ++b.Listed;
        if (obj == nullptr || !e.HasReach || !(TReachGrid::Overhang(*obj, e.Reach) + 1 <= b.Overhang))
            apart.push_back(index);
        break;
    case TNearEdit::Remove:
        --b.Listed;
        apart.erase(std::remove(apart.begin(), apart.end(), index), apart.end());
        break;
    case TNearEdit::Renumber:
        for (int32_t& i : apart)
            if (i >= index) i += delta;
        break;
    }
}

// What the hit index would answer, from the reach of every object.
void TZevMapIndex::scanNear(double x0, double y0, double x1, double y1) {
    nearSource_ = TNearSource::Scan;
    const bool all = std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1);
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    const TZevMapList& list = *list_;
    for (size_t i = 0; i < list.size(); ++i)
        if (all || TReachGrid::Listed(list[i], x0, y0, x1, y1)) NearResult.push_back(int32_t(i));
}

// The same from the cells that may hold an object reaching the rectangle: an object
// lies in the cells of its Bounds, which its reach stands out of by no more than the
// build's overhang unless it is kept apart; the cells of a box follow its corners in
// order, so those of the widened rectangle meet those of every such object.
void TZevMapIndex::nearFromCells(double x0, double y0, double x1, double y1) {
    const TNearBuild& b = *nearBuild_;
    // A list changed behind the index's back, or no rectangle: only a scan knows.
    if (b.Listed != list_->size() || std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1) ||
        !std::isfinite(b.Overhang))
        return scanNear(x0, y0, x1, y1);
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    const int c0 = columnOf(x0 - b.Overhang), c1 = columnOf(x1 + b.Overhang);
    const int r0 = rowOf(y0 - b.Overhang), r1 = rowOf(y1 + b.Overhang);
    size_t total = b.Apart.size();
    for (int c = c0; c <= c1; ++c)
        for (int r = r0; r <= r1; ++r)
            total += Cell(c, r).size();
    // A rectangle over much of the map: every object once costs less.
    if (total > list_->size()) return scanNear(x0, y0, x1, y1);
    nearSource_ = TNearSource::Cells;
    // Tested before they are sorted: most of what the cells hold is not near, and a
    // cell's objects come in the list's order.
    const TZevMapList& list = *list_;
    std::vector<int32_t>& out = NearResult;
    auto take = [&](int32_t i) {
        if (i >= 0 && size_t(i) < list.size() && TReachGrid::Listed(list[size_t(i)], x0, y0, x1, y1))
            out.push_back(i);
    };
    for (int32_t i : b.Apart)
        take(i);
    for (int c = c0; c <= c1; ++c)
        for (int r = r0; r <= r1; ++r)
            for (int32_t i : Cell(c, r))
                take(i);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

// ---- The hit index ----------------------------------------------------------------

namespace {

// More than a float's step at v: rounding v to a float moves it by less (infinite
// where floats end).
double floatStep(double v) {
    const double a = std::fabs(v);
    return a < 1e38 ? a * 2.5e-7 + 1e-37 : std::numeric_limits<double>::infinity();
}

} // namespace

bool TReachGrid::noteReach(const TZEVMapObjectMem& obj, double& x0, double& y0, double& x1, double& y1) {
    TMapPoint a;
    if (!PayloadAnchor(obj, a)) return false;
    x0 = x1 = a.X;
    y0 = y1 = a.Y;
    return std::isfinite(x0) && std::isfinite(y0);
}

// Rounded outwards the reach grows by less than a float's step, so only near the
// rectangle's edges must it be rounded.
bool TReachGrid::Listed(const TZEVMapObjectMem& obj, double x0, double y0, double x1, double y1) {
    double a0, b0, a1, b1;
    if (!exactReach(obj, QuadExtents(obj.Bounds), a0, b0, a1, b1)) return true;
    if (a0 <= x1 && a1 >= x0 && b0 <= y1 && b1 >= y0) return true;
    if (a0 - x1 > floatStep(a0) || x0 - a1 > floatStep(a1) || b0 - y1 > floatStep(b0) ||
        y0 - b1 > floatStep(b1))
        return false;
    return Meets({gridreach::FloatDown(a0), gridreach::FloatDown(b0), gridreach::FloatUp(a1),
                  gridreach::FloatUp(b1), 0},
                 x0, y0, x1, y1);
}

void TReachGrid::Clear() {
    built_ = false;
    count_ = builtCount_ = 0;
    levels_.clear();
    std::vector<uint32_t>().swap(starts_);
    std::vector<Filed>().swap(entries_);
    std::unordered_map<size_t, std::vector<Filed>>().swap(added_);
    std::vector<int32_t>().swap(everywhere_);
}

void TReachGrid::Build(const TZevMapList& list) {
    std::vector<std::vector<Entry>> reach(1);
    std::vector<int32_t> everywhere;
    reach[0].reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        Entry e;
        if (!ReachOf(list[i], e)) {
            everywhere.push_back(int32_t(i));
            continue;
        }
        e.Index = int32_t(i);
        reach[0].push_back(e);
    }
    Build(std::move(reach), std::move(everywhere), list.size());
}

void TReachGrid::Build(std::vector<std::vector<Entry>> reach, std::vector<int32_t> everywhere, size_t count,
                       const std::atomic<bool>* stop) {
    Clear();
    // Asked every so many entries.
    auto stopped = [stop](size_t k) {
        return stop != nullptr && k % 4096 == 0 && stop->load(std::memory_order_relaxed);
    };
    size_t n = 0;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const auto& part : reach)
        for (const Entry& e : part) {
            if (n++ == 0) minX = e.X0, minY = e.Y0, maxX = e.X1, maxY = e.Y1;
            minX = std::min<double>(minX, e.X0), minY = std::min<double>(minY, e.Y0);
            maxX = std::max<double>(maxX, e.X1), maxY = std::max<double>(maxY, e.Y1);
        }
    originX_ = minX;
    originY_ = minY;
    const double spanX = maxX - minX, spanY = maxY - minY, span = std::max(spanX, spanY);
    const double density = double(std::max<size_t>(n, 1));
    // About four objects to a finest cell, by the density over the map's extent: a query
    // tests a few more entries, and the cells' starts take half the memory of two.
    double size = std::sqrt(spanX * spanY * 4 / density);
    if (!(size > 0) || !std::isfinite(size)) size = span > 0 ? span / density : 1;
    size = std::max({size, span * 1e-6, 1e-3});
    const double limit = density + 16;
    while ((std::floor(spanX / size) + 1) * (std::floor(spanY / size) + 1) > limit)
        size *= 2;
    size_t total = 0;
    for (;;) {
        Level l{size, int(std::floor(spanX / size)) + 1, int(std::floor(spanY / size)) + 1, total};
        total += size_t(l.Columns) * size_t(l.Rows);
        levels_.push_back(l);
        if (size >= span) break;
        size *= 2;
    }
    // Counted by cell, summed into each cell's end, then filled from the back so that
    // each end comes down to its cell's start; a part is freed once it is filed.
    starts_.assign(total + 1, 0);
    size_t k = 0;
    Place at;
    for (const auto& part : reach)
        for (const Entry& e : part) {
            if (stopped(k++)) return Clear();
            if (placeOf(e, at))
                ++starts_[at.Cell];
            else
                everywhere.push_back(e.Index);
        }
    uint32_t sum = 0;
    for (size_t c = 0; c < total; ++c)
        starts_[c] = sum += starts_[c];
    starts_[total] = sum;
    entries_.resize(sum);
    for (size_t p = reach.size(); p-- > 0;) {
        const std::vector<Entry>& part = reach[p];
        for (size_t j = part.size(); j-- > 0;) {
            if (stopped(k++)) return Clear();
            if (placeOf(part[j], at)) entries_[--starts_[at.Cell]] = filed(part[j], at);
        }
        std::vector<Entry>().swap(reach[p]);
    }
    everywhere_ = std::move(everywhere);
    count_ = builtCount_ = count;
    built_ = true;
}

int TReachGrid::column(const Level& l, double x) const {
    return int(std::clamp(std::floor((x - originX_) / l.Size), 0.0, double(l.Columns - 1)));
}

int TReachGrid::row(const Level& l, double y) const {
    return int(std::clamp(std::floor((y - originY_) / l.Size), 0.0, double(l.Rows - 1)));
}

bool TReachGrid::placeOf(const Entry& e, Place& p) const {
    const double extent = std::max(double(e.X1) - e.X0, double(e.Y1) - e.Y0);
    for (const Level& l : levels_)
        if (l.Size >= extent) {
            const int c = column(l, e.X0), r = row(l, e.Y0);
            p = {l.First + size_t(c) * size_t(l.Rows) + size_t(r), originX_ + c * l.Size,
                 originY_ + r * l.Size, l.Size};
            return true;
        }
    return false; // larger than the map was when the cells were sized
}

TReachGrid::Filed TReachGrid::filed(const Entry& e, const Place& p) {
    // Beyond the cell (an object added past the map's edge) the low corner is anywhere
    // below and the high one anywhere beyond; a not-a-number cannot come.
    auto low = [&p](double v, double corner) {
        const double q = std::floor((v - corner) / p.Size * 256);
        return uint8_t(q >= 1 ? std::min(q, 255.0) : 0);
    };
    auto high = [&p](double v, double corner) {
        const double q = std::ceil((v - corner) / p.Size * 128);
        return uint8_t(q < 255 ? std::max(q, 0.0) : 255);
    };
    return {e.Index, {low(e.X0, p.X), low(e.Y0, p.Y), high(e.X1, p.X), high(e.Y1, p.Y)}};
}

void TReachGrid::Add(const TZEVMapObjectMem& obj, int32_t index, bool checkDuplicate) {
    Entry e;
    AddReach(ReachOf(obj, e) ? &e : nullptr, index, checkDuplicate);
}

void TReachGrid::AddReach(const Entry* reach, int32_t index, bool checkDuplicate) {
    if (!built_) return;
    Place at;
    const bool placed = reach != nullptr && placeOf(*reach, at);
    if (checkDuplicate) {
        auto holds = [index](auto first, auto last) {
            return std::any_of(first, last, [index](const Filed& f) { return f.Index == index; });
        };
        if (!placed) {
            if (std::find(everywhere_.begin(), everywhere_.end(), index) != everywhere_.end()) return;
        } else {
            if (holds(entries_.begin() + starts_[at.Cell], entries_.begin() + starts_[at.Cell + 1])) return;
            const auto it = added_.find(at.Cell);
            if (it != added_.end() && holds(it->second.begin(), it->second.end())) return;
        }
    }
    if (placed) {
        Entry e = *reach;
        e.Index = index;
        added_[at.Cell].push_back(filed(e, at));
    } else {
        everywhere_.push_back(index);
    }
    ++count_;
}

bool TReachGrid::Remove(const TZEVMapObjectMem& obj, int32_t index) {
    Entry e;
    return RemoveReach(ReachOf(obj, e) ? &e : nullptr, index);
}

bool TReachGrid::RemoveReach(const Entry* reach, int32_t index) {
    if (!built_) return false;
    auto take = [&](std::vector<int32_t>& v) {
        const auto it = std::find(v.begin(), v.end(), index);
        if (it == v.end()) return false;
        *it = v.back();
        v.pop_back();
        --count_;
        return true;
    };
    auto takeAdded = [&](std::unordered_map<size_t, std::vector<Filed>>::iterator it) {
        if (it == added_.end()) return false;
        std::vector<Filed>& v = it->second;
        const auto f = std::find_if(v.begin(), v.end(), [index](const Filed& x) { return x.Index == index; });
        if (f == v.end()) return false;
        *f = v.back();
        v.pop_back();
        if (v.empty()) added_.erase(it);
        --count_;
        return true;
    };
    auto takeFiled = [&](size_t first, size_t last) {
        for (size_t k = first; k < last; ++k)
            if (entries_[k].Index == index) {
                entries_[k].Index = kGone;
                --count_;
                return true;
            }
        return false;
    };
    Place at;
    if (reach != nullptr && placeOf(*reach, at)) {
        if (takeFiled(starts_[at.Cell], starts_[at.Cell + 1]) || takeAdded(added_.find(at.Cell))) return true;
    } else if (take(everywhere_)) {
        return true;
    }
    // The object changed since it was added: look everywhere.
    if (takeFiled(0, entries_.size())) return true;
    for (auto it = added_.begin(); it != added_.end(); ++it)
        if (takeAdded(it)) return true;
    return take(everywhere_);
}

void TReachGrid::Renumber(int32_t from, int32_t delta) {
    auto move = [from, delta](int32_t& i) {
        if (i != kGone && i >= from) i += delta;
    };
    for (Filed& f : entries_)
        move(f.Index);
    for (auto& [cell, v] : added_)
        for (Filed& f : v)
            move(f.Index);
    for (int32_t& i : everywhere_)
        move(i);
}

void TReachGrid::Query(const TZevMapList& list, double x0, double y0, double x1, double y1,
                       std::vector<int32_t>& out) const {
    out.clear();
    if (!built_) return;
    const bool all = std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1);
    if (all) {
        // No rectangle: every object, and the hit test decides.
        for (const Filed& f : entries_)
            if (f.Index != kGone) out.push_back(f.Index);
        for (const auto& [cell, v] : added_)
            for (const Filed& f : v)
                out.push_back(f.Index);
    } else {
        if (x0 > x1) std::swap(x0, x1);
        if (y0 > y1) std::swap(y0, y1);
        for (const Level& l : levels_) {
            // An object's reach is no larger than its level's cell and starts in its cell.
            const int c0 = column(l, x0 - l.Size), c1 = column(l, x1);
            const int r0 = row(l, y0 - l.Size), r1 = row(l, y1);
            for (int c = c0; c <= c1; ++c) {
                const double cx = originX_ + c * l.Size;
                const size_t first = l.First + size_t(c) * size_t(l.Rows);
                for (int r = r0; r <= r1; ++r) {
                    const size_t cell = first + size_t(r);
                    const double cy = originY_ + r * l.Size;
                    // The rectangle in the cell's steps, a step spare either way for rounding.
                    const double hx = (x1 - cx) / l.Size * 256 + 1, hy = (y1 - cy) / l.Size * 256 + 1;
                    const double lx = (x0 - cx) / l.Size * 128 - 1, ly = (y0 - cy) / l.Size * 128 - 1;
                    auto test = [&](const Filed& f) {
                        if (f.Index != kGone && (f.Box[0] == 0 || f.Box[0] <= hx) &&
                            (f.Box[1] == 0 || f.Box[1] <= hy) && (f.Box[2] == 255 || f.Box[2] >= lx) &&
                            (f.Box[3] == 255 || f.Box[3] >= ly))
                            out.push_back(f.Index);
                    };
                    for (uint32_t k = starts_[cell], end = starts_[cell + 1]; k < end; ++k)
                        test(entries_[k]);
                    if (added_.empty()) continue;
                    if (const auto it = added_.find(cell); it != added_.end())
                        for (const Filed& f : it->second)
                            test(f);
                }
            }
        }
    }
    out.insert(out.end(), everywhere_.begin(), everywhere_.end());
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    // Tested as a scan tests each object, in the list's order.
    if (!all)
        std::erase_if(out, [&](int32_t i) {
            return i < 0 || size_t(i) >= list.size() || !Listed(list[size_t(i)], x0, y0, x1, y1);
        });
}
