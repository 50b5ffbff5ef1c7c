#include "map/grid_index.h"


#include <algorithm>
#include <cmath>

TZevMapIndex::TZevMapIndex(const TZevMapList* list) : list_(list) { SetCellSize(1000, 1000); }

void TZevMapIndex::SetCellSize(int w, int h) {
    if (w == cellW_ && h == cellH_) return;
    if (w <= 0 || h <= 0) return;
    ClearIndex();
    cellW_ = w;
    cellH_ = h;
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
    if (value && !enabled_) {
        enabled_ = true;
        RebuildIndex();
    } else if (!value && enabled_) {
        ClearIndex(keepStorage);
        enabled_ = false;
    }
}

void TZevMapIndex::RebuildIndex() {
    ClearIndex(true);
    if (!enabled_ || list_ == nullptr || list_->empty()) return;
    // Indices arrive in ascending order, so no cell can hold one already; a rebuild
    // of a similar list finds the cells' storage from the last one.
    const size_t n = list_->size();
    for (size_t i = 0; i < n; ++i) {
        TCellRect rect;
        cellRect((*list_)[i], rect);
        for (int c = rect.C0; c <= rect.C1; ++c)
            for (int r = rect.R0; r <= rect.R1; ++r) cell(c, r).push_back(int32_t(i));
    }
}

void TZevMapIndex::ClearIndex(bool keepStorage) {
    if (keepStorage) {
        for (auto& c : cells_) c.clear();
    } else {
        for (auto& c : cells_) std::vector<int32_t>().swap(c);
    }
    QueryResult.clear();
}

namespace {

// Round(v / size) + offset, to nearest with ties to even, without a library call
// (the index rounds four times per object): adding and taking away 1.5 * 2^52 rounds
// in the rounding mode, which the map engine keeps at nearest. Coordinates far outside
// the grid (or infinite) stay far outside without overflowing, and not-a-number lands
// on the offset.
[[gnu::always_inline]] inline int64_t cellCoord(double v, int size, int offset) {
    constexpr double kFar = double(int64_t(1) << 40);
    constexpr double kShift = 6755399441055744.0;
    const double q = v / size;
    if (std::fabs(q) < kFar) [[likely]]
        return int64_t((q + kShift) - kShift) + offset;
    if (std::isnan(q)) return offset;
    return (q < 0 ? -int64_t(kFar) : int64_t(kFar)) + offset;
}

} // namespace

[[gnu::always_inline]] inline int TZevMapIndex::columnOf(double x) const {
    return int(std::clamp<int64_t>(cellCoord(x, cellW_, columnOffset_), 0, columns_ - 1));
}

[[gnu::always_inline]] inline int TZevMapIndex::rowOf(double y) const {
    return int(std::clamp<int64_t>(cellCoord(y, cellH_, rowOffset_), 0, rows_ - 1));
}

void TZevMapIndex::cellRect(const TZEVMapObjectMem& obj, TCellRect& rect) const {
    const TMapExtents box = QuadExtents(obj.Bounds);
    rect.C0 = columnOf(box.MinX);
    rect.C1 = columnOf(box.MaxX);
    rect.R0 = rowOf(box.MinY);
    rect.R1 = rowOf(box.MaxY);
}

bool TZevMapIndex::CellRectOf(const TZEVMapObjectMem& obj, TCellRect& rect) const {
    if (!enabled_) return false;
    cellRect(obj, rect);
    return true;
}

bool TZevMapIndex::ObjectCells(int index, TCellRect& rect) const {
    if (!enabled_ || list_ == nullptr || index < 0 || size_t(index) >= list_->size()) return false;
    return CellRectOf((*list_)[size_t(index)], rect);
}

void TZevMapIndex::addAll(int index, bool checkDuplicates) {
    TCellRect rect;
    if (!ObjectCells(index, rect)) return;
    for (int c = rect.C0; c <= rect.C1; ++c)
        for (int r = rect.R0; r <= rect.R1; ++r) {
            if (checkDuplicates) {
                AddToCell(c, r, index);
            } else {
                cell(c, r).push_back(index);
            }
        }
}

void TZevMapIndex::AddToIndex(int index) { addAll(index, true); }

void TZevMapIndex::AddNewObject(int index) { addAll(index, false); }

void TZevMapIndex::RemoveFromIndex(TCellRect rect, int index) {
    if (!enabled_) return;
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
    if (!enabled_) return;
    for (auto& v : cells_)
        for (int32_t& e : v)
            if (e >= index) --e;
}

void TZevMapIndex::IncrementFrom(int index) {
    if (!enabled_) return;
    for (auto& v : cells_)
        for (int32_t& e : v)
            if (e >= index) ++e;
}

void TZevMapIndex::QueryIndexRect(float x0, float y0, float x1, float y1) {
    if (!enabled_) return;
    int64_t c0 = cellCoord(x0, cellW_, columnOffset_) - 1;
    int64_t r0 = cellCoord(y0, cellH_, rowOffset_) - 1;
    int64_t c1 = cellCoord(x1, cellW_, columnOffset_) + 1;
    int64_t r1 = cellCoord(y1, cellH_, rowOffset_) + 1;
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
