#include "map/grid_index.h"


#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>

TZevMapIndex::TZevMapIndex(const TZevMapList* list) : list_(list) { SetCellSize(1000, 1000); }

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

void TZevMapIndex::EnableWithCells(const std::vector<TCellSpan>& rects) {
    if (enabled_ || list_ == nullptr || rects.size() != list_->size() || !SpansFit()) return SetEnabled(true);
    ++addressRevision_;
    enabled_ = true;
    ClearIndex(true);
    fill(rects);
}

void TZevMapIndex::RebuildIndex() {
    ClearIndex(true);
    ++addressRevision_;
    if (!enabled_ || list_ == nullptr || list_->empty()) return;
    std::vector<TCellRect> rects(list_->size());
    for (size_t i = 0; i < rects.size(); ++i) rects[i] = cellRect((*list_)[i]);
    fill(rects);
}

// Into empty cells: each cell's storage is sized once for what it will hold, and
// indices arrive in ascending order, so no cell can hold one already.
template <typename Rect> void TZevMapIndex::fill(const std::vector<Rect>& rects) {
    // In locals: a store through a cell's counter or cursor could otherwise be taken
    // for a change of the member, which would be read again at every store.
    const size_t rows = size_t(rows_);
    std::vector<uint32_t> counts(cells_.size(), 0);
    uint32_t* const count = counts.data();
    // Most objects lie in one cell.
    for (const Rect& rect : rects) {
        if (rect.C0 == rect.C1 && rect.R0 == rect.R1) [[likely]] {
            ++count[size_t(rect.C0) * rows + size_t(rect.R0)];
            continue;
        }
        for (int c = rect.C0; c <= rect.C1; ++c)
            for (int r = rect.R0; r <= rect.R1; ++r) ++count[size_t(c) * rows + size_t(r)];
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
            for (int r = rect.R0; r <= rect.R1; ++r) *cursor[size_t(c) * rows + size_t(r)]++ = i;
    }
}

void TZevMapIndex::ClearIndex(bool keepStorage) {
    ++addressRevision_;
    near_.Clear();
    dropNearBuild();
    if (keepStorage) {
        for (auto& c : cells_) c.clear();
    } else {
        for (auto& c : cells_) std::vector<int32_t>().swap(c);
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
    if (near_.Built()) near_.Add((*list_)[size_t(index)], index, checkDuplicates);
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
    return list_ != nullptr && index >= 0 && size_t(index) < list_->size() && (*list_)[size_t(index)].HasAddress != 0;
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
        for (int r = r0; r <= r1; ++r) RemoveFromCell(c, r, index);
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
    if (near_.Built()) near_.Renumber(index, -1);
    else if (nearBuild_)
        keepNearEdit(TNearEdit::Renumber, nullptr, index, -1);
    for (auto& v : cells_)
        for (int32_t& e : v)
            if (e >= index) --e;
}

void TZevMapIndex::IncrementFrom(int index) {
    ++addressRevision_;
    if (!enabled_) return;
    if (near_.Built()) near_.Renumber(index, 1);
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
        for (int64_t r = r0; r <= r1; ++r) total += Cell(int(c), int(r)).size();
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
    near_.Query(x0, y0, x1, y1, NearResult);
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
        std::vector<TReachGrid::Entry> all = std::move(build->Reach.front());
        for (size_t k = 1; k < build->Reach.size(); ++k) {
            if (build->Stop.load(std::memory_order_relaxed)) return;
            all.insert(all.end(), build->Reach[k].begin(), build->Reach[k].end());
            std::vector<TReachGrid::Entry>().swap(build->Reach[k]);
        }
        build->Grid.Build(std::move(all), std::move(build->Everywhere), build->Count, &build->Stop);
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
    for (size_t i = 0; i < list.size(); ++i) {
        TReachGrid::Entry e;
        if (all || !TReachGrid::ReachOf(list[i], e) || TReachGrid::Meets(e, x0, y0, x1, y1))
            NearResult.push_back(int32_t(i));
    }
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
    std::vector<int32_t>& out = NearResult;
    out.reserve(total);
    out.insert(out.end(), b.Apart.begin(), b.Apart.end());
    for (int c = c0; c <= c1; ++c)
        for (int r = r0; r <= r1; ++r) {
            const std::vector<int32_t>& v = Cell(c, r);
            out.insert(out.end(), v.begin(), v.end());
        }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    const TZevMapList& list = *list_;
    out.erase(std::remove_if(out.begin(), out.end(),
                             [&](int32_t i) {
                                 if (i < 0 || size_t(i) >= list.size()) return true;
                                 TReachGrid::Entry e;
                                 return TReachGrid::ReachOf(list[size_t(i)], e) &&
                                        !TReachGrid::Meets(e, x0, y0, x1, y1);
                             }),
              out.end());
}

// ---- The hit index ----------------------------------------------------------------

namespace {

// Floats rounded outwards: a stored reach never shrinks below the exact one.
float floatDown(double v) {
    float f = float(v);
    if (double(f) > v) f = std::nextafter(f, -std::numeric_limits<float>::infinity());
    return f;
}

float floatUp(double v) {
    float f = float(v);
    if (double(f) < v) f = std::nextafter(f, std::numeric_limits<float>::infinity());
    return f;
}

} // namespace

bool TReachGrid::ReachOf(const TZEVMapObjectMem& obj, Entry& reach) {
    double x0, y0, x1, y1;
    if (obj.Kind == cZametka) {
        // A note is hit around its position by its picture, which the caller's margin covers.
        TMapPoint a;
        if (!PayloadAnchor(obj, a)) return false;
        x0 = x1 = a.X;
        y0 = y1 = a.Y;
    } else {
        // The hit test's box: the Bounds quad's, a flat side one unit wider each way,
        // grown by the height and, for lines, by half their width.
        const TMapExtents e = QuadExtents(obj.Bounds);
        x0 = e.MinX, y0 = e.MinY, x1 = e.MaxX, y1 = e.MaxY;
        if (x0 == x1) x0 -= 1, x1 += 1;
        if (y0 == y1) y0 -= 1, y1 += 1;
        double grow = 0;
        if (obj.Kind != cText) {
            if (std::isfinite(obj.Height) && obj.Height > 0) grow = obj.Height;
            if ((obj.Kind == cLine || obj.Kind == cBezier) && obj.Width > 0) grow += double(obj.Width) / 2;
        }
        x0 -= grow, y0 -= grow, x1 += grow, y1 += grow;
    }
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return false;
    reach = {floatDown(x0), floatDown(y0), floatUp(x1), floatUp(y1), 0};
    return true;
}

double TReachGrid::Overhang(const TZEVMapObjectMem& obj, const Entry& reach) {
    const TMapExtents b = QuadExtents(obj.Bounds);
    if (!std::isfinite(b.MinX) || !std::isfinite(b.MinY) || !std::isfinite(b.MaxX) || !std::isfinite(b.MaxY))
        return std::numeric_limits<double>::infinity();
    return std::max({0.0, double(b.MinX) - reach.X0, double(b.MinY) - reach.Y0, double(reach.X1) - b.MaxX,
                     double(reach.Y1) - b.MaxY});
}

void TReachGrid::Clear() {
    built_ = false;
    count_ = builtCount_ = 0;
    levels_.clear();
    std::vector<std::vector<Entry>>().swap(cells_);
    std::vector<Entry>().swap(everywhere_);
}

void TReachGrid::Build(const TZevMapList& list) {
    std::vector<Entry> reach;
    std::vector<int32_t> everywhere;
    reach.reserve(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        Entry e;
        if (!ReachOf(list[i], e)) {
            everywhere.push_back(int32_t(i));
            continue;
        }
        e.Index = int32_t(i);
        reach.push_back(e);
    }
    Build(std::move(reach), std::move(everywhere), list.size());
}

void TReachGrid::Build(std::vector<Entry> reach, std::vector<int32_t> everywhere, size_t count,
                       const std::atomic<bool>* stop) {
    Clear();
    // Asked every so many entries.
    auto stopped = [stop](size_t k) {
        return stop != nullptr && k % 4096 == 0 && stop->load(std::memory_order_relaxed);
    };
    for (int32_t i : everywhere)
        everywhere_.push_back({0, 0, 0, 0, i});
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    if (!reach.empty()) minX = reach[0].X0, minY = reach[0].Y0, maxX = reach[0].X1, maxY = reach[0].Y1;
    for (const Entry& e : reach) {
        minX = std::min<double>(minX, e.X0), minY = std::min<double>(minY, e.Y0);
        maxX = std::max<double>(maxX, e.X1), maxY = std::max<double>(maxY, e.Y1);
    }
    originX_ = minX;
    originY_ = minY;
    const double spanX = maxX - minX, spanY = maxY - minY, span = std::max(spanX, spanY);
    const double n = double(std::max<size_t>(reach.size(), 1));
    // About two objects to a finest cell, by the density over the map's extent.
    double size = std::sqrt(spanX * spanY * 2 / n);
    if (!(size > 0) || !std::isfinite(size)) size = span > 0 ? span / n : 1;
    size = std::max({size, span * 1e-6, 1e-3});
    const double limit = 2 * n + 16;
    while ((std::floor(spanX / size) + 1) * (std::floor(spanY / size) + 1) > limit) size *= 2;
    size_t total = 0;
    for (;;) {
        Level l{size, int(std::floor(spanX / size)) + 1, int(std::floor(spanY / size)) + 1, total};
        total += size_t(l.Columns) * size_t(l.Rows);
        levels_.push_back(l);
        if (size >= span) break;
        size *= 2;
    }
    cells_.resize(total);
    // Each cell's storage at its final size at once.
    std::vector<uint32_t> slot(reach.size());
    std::vector<uint32_t> counts(total, 0);
    for (size_t k = 0; k < reach.size(); ++k) {
        if (stopped(k)) return Clear();
        const std::vector<Entry>* cell = cellFor(reach[k]);
        slot[k] = cell != nullptr ? uint32_t(cell - cells_.data()) : UINT32_MAX;
        if (cell != nullptr) ++counts[slot[k]];
    }
    for (size_t c = 0; c < total; ++c) {
        if (stopped(c)) return Clear();
        if (counts[c] != 0) cells_[c].reserve(counts[c]);
    }
    for (size_t k = 0; k < reach.size(); ++k) {
        if (stopped(k)) return Clear();
        (slot[k] != UINT32_MAX ? cells_[slot[k]] : everywhere_).push_back(reach[k]);
    }
    count_ = builtCount_ = count;
    built_ = true;
}

int TReachGrid::column(const Level& l, double x) const {
    return int(std::clamp(std::floor((x - originX_) / l.Size), 0.0, double(l.Columns - 1)));
}

int TReachGrid::row(const Level& l, double y) const {
    return int(std::clamp(std::floor((y - originY_) / l.Size), 0.0, double(l.Rows - 1)));
}

std::vector<TReachGrid::Entry>* TReachGrid::cellFor(const Entry& e) {
    const double extent = std::max(double(e.X1) - e.X0, double(e.Y1) - e.Y0);
    for (const Level& l : levels_)
        if (l.Size >= extent)
            return &cells_[l.First + size_t(column(l, e.X0)) * size_t(l.Rows) + size_t(row(l, e.Y0))];
    return nullptr; // larger than the map was when the cells were sized
}

void TReachGrid::Add(const TZEVMapObjectMem& obj, int32_t index, bool checkDuplicate) {
    Entry e;
    AddReach(ReachOf(obj, e) ? &e : nullptr, index, checkDuplicate);
}

void TReachGrid::AddReach(const Entry* reach, int32_t index, bool checkDuplicate) {
    if (!built_) return;
    Entry e{0, 0, 0, 0, index};
    std::vector<Entry>* cell = nullptr;
    if (reach != nullptr) {
        e = *reach;
        cell = cellFor(e);
    }
    e.Index = index;
    std::vector<Entry>& target = cell != nullptr ? *cell : everywhere_;
    if (checkDuplicate &&
        std::any_of(target.begin(), target.end(), [&](const Entry& x) { return x.Index == index; }))
        return;
    target.push_back(e);
    ++count_;
}

bool TReachGrid::Remove(const TZEVMapObjectMem& obj, int32_t index) {
    Entry e;
    return RemoveReach(ReachOf(obj, e) ? &e : nullptr, index);
}

bool TReachGrid::RemoveReach(const Entry* reach, int32_t index) {
    if (!built_) return false;
    auto take = [&](std::vector<Entry>& v) {
        for (size_t k = v.size(); k-- > 0;)
            if (v[k].Index == index) {
                v[k] = v.back();
                v.pop_back();
                --count_;
                return true;
            }
        return false;
    };
    std::vector<Entry>* cell = reach != nullptr ? cellFor(*reach) : nullptr;
    if (take(cell != nullptr ? *cell : everywhere_)) return true;
    // The object changed since it was added: look everywhere.
    for (auto& v : cells_)
        if (take(v)) return true;
    return take(everywhere_);
}

void TReachGrid::Renumber(int32_t from, int32_t delta) {
    for (auto& v : cells_)
        for (Entry& e : v)
            if (e.Index >= from) e.Index += delta;
    for (Entry& e : everywhere_)
        if (e.Index >= from) e.Index += delta;
}

void TReachGrid::Query(double x0, double y0, double x1, double y1, std::vector<int32_t>& out) const {
    out.clear();
    if (!built_) return;
    if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1)) {
        // No rectangle: every object, and the hit test decides.
        for (const auto& v : cells_)
            for (const Entry& e : v) out.push_back(e.Index);
    } else {
        if (x0 > x1) std::swap(x0, x1);
        if (y0 > y1) std::swap(y0, y1);
        for (const Level& l : levels_) {
            // An object's reach is no larger than its level's cell and starts in its cell.
            const int c0 = column(l, x0 - l.Size), c1 = column(l, x1);
            const int r0 = row(l, y0 - l.Size), r1 = row(l, y1);
            for (int c = c0; c <= c1; ++c) {
                const std::vector<Entry>* cell = &cells_[l.First + size_t(c) * size_t(l.Rows) + size_t(r0)];
                for (int r = r0; r <= r1; ++r, ++cell)
                    for (const Entry& e : *cell)
                        if (Meets(e, x0, y0, x1, y1)) out.push_back(e.Index);
            }
        }
    }
    for (const Entry& e : everywhere_) out.push_back(e.Index);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}
