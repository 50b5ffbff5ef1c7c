// The grid index of a map: which objects may lie in a world rectangle.
//
// A square extent of 128000 world units centred on 0 is cut into cells; each cell
// lists the indices of the objects whose bounding box touches it (everything
// beyond the grid lands in the border cells). While disabled no operation touches
// the cells. The index observes an object list it does not own.
#pragma once

#include "map/object_model.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gridreach {

// Floats rounded outwards: a stored reach never shrinks below the exact one. The float
// next to f is a step of its bits: towards zero for a positive f, away from it for a
// negative one (a zero past v is -0, whose next is the least negative float). Without
// a branch on the side v fell, which is either at random. A float rounded past a finite
// v is finite or infinite, never a not-a-number.
inline float FloatDown(double v) {
    const float f = float(v);
    const uint32_t bits = std::bit_cast<uint32_t>(f);
    const uint32_t step = (bits >> 31) * 2 - 1;
    return std::bit_cast<float>(bits + (step & -uint32_t(double(f) > v)));
}

inline float FloatUp(double v) {
    const float f = float(v);
    const uint32_t bits = std::bit_cast<uint32_t>(f);
    const uint32_t step = 1 - (bits >> 31) * 2;
    return std::bit_cast<float>(bits + (step & -uint32_t(double(f) < v)));
}

} // namespace gridreach

// The hit index of a map: a grid of several levels whose finest cells are sized by the
// map's density. Each object sits once, in the finest level whose cells are at least
// as large as its reach, in the cell of the reach's lower corner; a query visits, per
// level, the cells whose objects may reach its rectangle. The reach is the box outside
// which the hit test never hits the object, apart from what depends on the scale
// (line tolerances, note pictures): the caller widens its rectangle by those.
//
// The cells are one array of entries in cell order with each cell's start beside it,
// so a query reads a cell as one run and a clear frees a few blocks. An entry holds
// the object's index and its reach coarsely, from its cell's corner; past that test
// a query takes the reach from the object as it stands, which the edits keep in step
// with where the object is filed. Objects added after the build go to a side table by
// cell; a removed one leaves a hole.
class TReachGrid {
public:
    struct Entry {
        float X0, Y0, X1, Y1;
        int32_t Index;
    };

    // False for an object that may be hit anywhere (a box not finite): it is
    // listed in every answer.
    static bool ReachOf(const TZEVMapObjectMem& obj, Entry& reach) {
        return ReachOf(obj, QuadExtents(obj.Bounds), reach);
    }
    // The same for the object's box of Bounds (QuadExtents) found before.
    static bool ReachOf(const TZEVMapObjectMem& obj, const TMapExtents& box, Entry& reach) {
        double x0, y0, x1, y1;
        if (!exactReach(obj, box, x0, y0, x1, y1)) return false;
        reach = {gridreach::FloatDown(x0), gridreach::FloatDown(y0), gridreach::FloatUp(x1),
                 gridreach::FloatUp(y1), 0};
        return true;
    }
    // How far the reach stands out of the box of the object's Bounds, by which the grid
    // index files it; infinite for a box not finite.
    static double Overhang(const TZEVMapObjectMem& obj, const Entry& reach) {
        return Overhang(QuadExtents(obj.Bounds), reach);
    }
    static double Overhang(const TMapExtents& box, const Entry& reach) {
        const TMapExtents& b = box;
        if (!std::isfinite(b.MinX) || !std::isfinite(b.MinY) || !std::isfinite(b.MaxX) ||
            !std::isfinite(b.MaxY)) [[unlikely]]
            return std::numeric_limits<double>::infinity();
        return std::max({0.0, double(b.MinX) - reach.X0, double(b.MinY) - reach.Y0, double(reach.X1) - b.MaxX,
                         double(reach.Y1) - b.MaxY});
    }
    // Whether a reach meets the rectangle (x0 <= x1, y0 <= y1), as a query tests it.
    static bool Meets(const Entry& e, double x0, double y0, double x1, double y1) {
        return e.X0 <= x1 && e.X1 >= x0 && e.Y0 <= y1 && e.Y1 >= y0;
    }
    // Whether a query of the rectangle (x0 <= x1, y0 <= y1) lists the object: it has
    // no reach, or its reach meets the rectangle. The answer of ReachOf and Meets,
    // mostly without rounding the reach.
    static bool Listed(const TZEVMapObjectMem& obj, double x0, double y0, double x1, double y1);

    bool Built() const { return built_; }
    size_t Count() const { return count_; }
    size_t BuiltCount() const { return builtCount_; }
    int Levels() const { return int(levels_.size()); }
    double FinestCell() const { return levels_.empty() ? 0 : levels_[0].Size; }

    void Build(const TZevMapList& list);
    // The same from the reaches of a list of count objects, found before: reach
    // holds those with a reach (Index set), in parts that are freed as they are
    // filed; everywhere the others. A build that finds *stop set leaves the grid empty.
    void Build(std::vector<std::vector<Entry>> reach, std::vector<int32_t> everywhere, size_t count,
               const std::atomic<bool>* stop = nullptr);
    void Clear();
    void Add(const TZEVMapObjectMem& obj, int32_t index, bool checkDuplicate);
    // Found by the object's reach as it stands, else by a search of every cell.
    bool Remove(const TZEVMapObjectMem& obj, int32_t index);
    // Add and Remove by a reach found before; nullptr for an object without one.
    void AddReach(const Entry* reach, int32_t index, bool checkDuplicate);
    bool RemoveReach(const Entry* reach, int32_t index);
    void Renumber(int32_t from, int32_t delta); // every index >= from moves by delta
    // The objects of list whose reach meets the rectangle, ascending, each once.
    void Query(const TZevMapList& list, double x0, double y0, double x1, double y1,
               std::vector<int32_t>& out) const;

private:
    static constexpr int32_t kGone = -1;
    // The reach before it is rounded to floats; false for one not finite. Inline, and
    // without a branch on the kind but for notes: a load takes it for every object, and
    // the kinds come mixed.
    static bool exactReach(const TZEVMapObjectMem& obj, const TMapExtents& box, double& x0, double& y0,
                           double& x1, double& y1) {
        if (obj.Kind == cZametka) [[unlikely]]
            return noteReach(obj, x0, y0, x1, y1);
        // The hit test's box: the Bounds quad's, a flat side one unit wider each way,
        // grown by the height and, for lines, by half their width.
        x0 = box.MinX, y0 = box.MinY, x1 = box.MaxX, y1 = box.MaxY;
        const double flatX = x0 == x1 ? 1 : 0, flatY = y0 == y1 ? 1 : 0;
        const double height =
            obj.Height > 0 && obj.Height < std::numeric_limits<float>::infinity() ? obj.Height : 0;
        const bool line = obj.Kind == cLine || obj.Kind == cBezier;
        const double half = line && obj.Width > 0 ? double(obj.Width) / 2 : 0;
        const double grow = obj.Kind != cText ? height + half : 0;
        // In two steps, as the sides were always widened: a load gives the reach an edit gives.
        x0 -= flatX, x1 += flatX, y0 -= flatY, y1 += flatY;
        x0 -= grow, y0 -= grow, x1 += grow, y1 += grow;
        return std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1);
    }
    // A note is hit around its position by its picture, which the caller's margin covers.
    static bool noteReach(const TZEVMapObjectMem& obj, double& x0, double& y0, double& x1, double& y1);
    // An object in a cell: its index and its reach from the cell's lower corner, rounded
    // outwards: the low corner in 256ths of the cell (0: anywhere below), the high one in
    // 128ths (255: anywhere beyond).
    struct Filed {
        int32_t Index;
        uint8_t Box[4];
    };
    struct Level {
        double Size = 0;
        int Columns = 0;
        int Rows = 0;
        size_t First = 0; // its first cell
    };
    // The cell a reach is filed in and that cell's lower corner.
    struct Place {
        size_t Cell = 0;
        double X = 0, Y = 0, Size = 0;
    };
    // False for a reach larger than the largest cells.
    bool placeOf(const Entry& e, Place& p) const;
    static Filed filed(const Entry& e, const Place& p);
    int column(const Level& l, double x) const;
    int row(const Level& l, double y) const;

    bool built_ = false;
    size_t count_ = 0;
    size_t builtCount_ = 0;
    double originX_ = 0;
    double originY_ = 0;
    std::vector<Level> levels_;
    // Cell k's objects are entries_[starts_[k] .. starts_[k + 1]).
    std::vector<uint32_t> starts_;
    std::vector<Filed> entries_;
    std::unordered_map<size_t, std::vector<Filed>> added_;
    std::vector<int32_t> everywhere_;
};

struct TCellRect {
    int C0 = 0;
    int R0 = 0;
    int C1 = -1;
    int R1 = -1;
};

// A TCellRect in half the bytes, for the cells of every object a load reads: a grid of
// up to 65536 columns and rows (TZevMapIndex::SpansFit) numbers its cells in 16 bits.
struct TCellSpan {
    uint16_t C0 = 0;
    uint16_t R0 = 0;
    uint16_t C1 = 0;
    uint16_t R1 = 0;
};

// The objects each cell of a grid takes, counted span by span by a reader as it takes
// them: the fill after a load on several threads then need not pass over the spans twice.
struct TCellCounts {
    std::vector<uint32_t> PerCell; // in the grid's cell order
    size_t Spans = 0;
};

namespace gridcell {

inline constexpr double kFar = double(int64_t(1) << 40);
inline constexpr double kShift = 6755399441055744.0; // 1.5 * 2^52

// Round(v / size) + offset, to nearest with ties to even, without a library call
// (the index rounds four times per object): adding and taking away 1.5 * 2^52 rounds
// in the rounding mode, which the map engine keeps at nearest. Coordinates far outside
// the grid (or infinite) stay far outside without overflowing, and not-a-number lands
// on the offset.
[[gnu::always_inline]] inline int64_t Coord(double v, int size, int offset) {
    const double q = v / size;
    if (std::fabs(q) < kFar) [[likely]]
        return int64_t((q + kShift) - kShift) + offset;
    if (std::isnan(q)) return offset;
    return (q < 0 ? -int64_t(kFar) : int64_t(kFar)) + offset;
}

// Coord with a multiplication by 1 / size in place of the division: the product is
// within a few units in the last place of the quotient, so both round alike unless
// the quotient lies next to a half, where the division decides.
[[gnu::always_inline]] inline int64_t CoordBy(double v, double inverse, int size, int offset) {
    const double t = v * inverse;
    if (std::fabs(t) < kFar) [[likely]] {
        const double r = (t + kShift) - kShift;
        if (std::fabs(t - r) < 0.5 - 1e-9 * (std::fabs(t) + 1)) [[likely]]
            return int64_t(r) + offset;
    }
    return Coord(v, size, offset);
}

} // namespace gridcell

class TZevMapIndex {
public:
    static constexpr int kExtent = 128000;

    explicit TZevMapIndex(const TZevMapList* list);

    // Cell sizes in world units; W and H must be positive (callers refuse others).
    void SetCellSize(int w, int h);
    int CellWidth() const { return cellW_; }
    int CellHeight() const { return cellH_; }
    int Columns() const { return columns_; }
    int Rows() const { return rows_; }
    int ColumnOffset() const { return columnOffset_; }
    int RowOffset() const { return rowOffset_; }

    bool Enabled() const { return enabled_; }
    // Moves at every change that may touch an address or renumber objects (a rebuild,
    // clear, renumbering, a replaced or moved object, an addressed object added or
    // removed), whether the index is enabled or not: caches by address compare it.
    uint64_t AddressRevision() const { return addressRevision_; }
    // keepStorage: the cells stay allocated (empty) for a rebuild that follows,
    // so a reload does not allocate every cell again.
    void SetEnabled(bool value, bool keepStorage = false);
    // Enables the index from the cells of each object found as it was read (rects[i]
    // of object i, by CellRectAlways): no second pass over the records. Rects that
    // do not match the list are ignored and the cells are found again.
    // With counts of those very rects (CountSpan), when they are at hand.
    void EnableWithCells(const std::vector<TCellSpan>& rects, const TCellCounts* counts = nullptr);
    // Counts as CountSpan adds to them: one per cell, all zero.
    void StartCounts(TCellCounts& counts) const {
        counts.PerCell.assign(cells_.size(), 0);
        counts.Spans = 0;
    }
    // Inline: a reader counts the span of each object it reads.
    template <typename Rect> void CountSpan(const Rect& span, TCellCounts& counts) const {
        // In locals: a store through a counter could otherwise be taken for a change of
        // the member, which would be read again at every store.
        const size_t rows = size_t(rows_);
        uint32_t* const count = counts.PerCell.data();
        ++counts.Spans;
        // Most objects lie in one cell.
        if (span.C0 == span.C1 && span.R0 == span.R1) [[likely]] {
            ++count[size_t(span.C0) * rows + size_t(span.R0)];
            return;
        }
        for (int c = span.C0; c <= span.C1; ++c)
            for (int r = span.R0; r <= span.R1; ++r)
                ++count[size_t(c) * rows + size_t(r)];
    }
    // A part's counts behind those of the spans before it.
    static void AddCounts(TCellCounts& counts, const TCellCounts& part) {
        if (part.PerCell.size() != counts.PerCell.size()) return;
        for (size_t k = 0; k < counts.PerCell.size(); ++k)
            counts.PerCell[k] += part.PerCell[k];
        counts.Spans += part.Spans;
    }
    bool SpansFit() const { return columns_ <= 65536 && rows_ <= 65536; }
    void RebuildIndex();
    void ClearIndex(bool keepStorage = false);

    void AddToIndex(int index);
    // Like AddToIndex for an index above every index the cells hold (an object just
    // appended to the list), without looking for it in the cells first.
    void AddNewObject(int index);
    bool ObjectCells(int index, TCellRect& rect) const;
    bool CellRectOf(const TZEVMapObjectMem& obj, TCellRect& rect) const;
    // The cells of the object's Bounds, whether the index is enabled or not.
    TCellRect CellRectAlways(const TZEVMapObjectMem& obj) const { return cellRect(obj); }
    // The same as a span, for a grid whose spans fit.
    TCellSpan CellSpanAlways(const TZEVMapObjectMem& obj) const {
        return CellSpanAlways(QuadExtents(obj.Bounds));
    }
    // The same for the object's box of Bounds (QuadExtents) found before.
    TCellSpan CellSpanAlways(const TMapExtents& box) const {
        const TCellRect r = cellRect(box);
        return {uint16_t(r.C0), uint16_t(r.R0), uint16_t(r.C1), uint16_t(r.R1)};
    }
    void RemoveFromIndex(TCellRect rect, int index);
    void AddToCell(int c, int r, int index);
    void RemoveFromCell(int c, int r, int index);
    void DecrementFrom(int index);
    void IncrementFrom(int index);

    // Fills QueryResult: the covered cells' entries, sorted ascending, an object
    // once per covered cell that lists it.
    void QueryIndexRect(float x0, float y0, float x1, float y1);
    std::vector<int32_t> QueryResult;

    // Fills NearResult from the hit index: the objects that may be hit in the
    // rectangle, ascending, once each. The hit index is built on the first query
    // after a rebuild or clear, and kept up to date by the operations above.
    void QueryNear(double x0, double y0, double x1, double y1);
    std::vector<int32_t> NearResult;
    const TReachGrid& Near() const { return near_; }

    // Builds the hit index aside (on a thread of its own) from the reaches of the
    // list's objects as they stand, found by the caller (TReachGrid::Build's
    // arguments); the index must be enabled. Until it is done, QueryNear answers
    // the same from the grid's cells: overhang is the most any object's reach stands
    // out of its Bounds, but for the objects standOut lists (those beyond
    // NearOverhangLimit), which every answer tests. The operations above are kept to
    // be applied to the index when it is taken: the first query after it is done
    // takes it. A clear, a rebuild or another list drop it.
    // The reaches may come in parts (each in index order, the parts too).
    void BuildNearAside(std::vector<std::vector<TReachGrid::Entry>> reach, std::vector<int32_t> everywhere,
                        double overhang = 0, std::vector<int32_t> standOut = {});
    // Beyond this overhang an object is better tested by every answer than widening
    // every answer's cells by it.
    double NearOverhangLimit() const { return std::max(cellW_, cellH_); }
    // What answered the last QueryNear.
    enum class TNearSource : uint8_t { Index, Cells, Scan };
    TNearSource NearSource() const { return nearSource_; }
    // A build aside is under way (not taken yet).
    bool NearPending() const { return bool(nearBuild_); }
    // Takes a build aside, waiting for it to end.
    void WaitForNear();
    // Runs a build aside's job instead of a thread, when set (tests hold the job to
    // query before it ran).
    std::function<void(std::function<void()> job)> NearRunner;
    ~TZevMapIndex();
    TZevMapIndex(const TZevMapIndex&) = delete;
    TZevMapIndex& operator=(const TZevMapIndex&) = delete;

    const std::vector<int32_t>& Cell(int c, int r) const {
        return cells_[size_t(c) * size_t(rows_) + size_t(r)];
    }
    void SetList(const TZevMapList* list) {
        list_ = list;
        ++addressRevision_;
        near_.Clear();
        dropNearBuild();
    }

private:
    int columnOf(double x) const {
        return int(
            std::clamp<int64_t>(gridcell::CoordBy(x, inverseW_, cellW_, columnOffset_), 0, columns_ - 1));
    }
    int rowOf(double y) const {
        return int(std::clamp<int64_t>(gridcell::CoordBy(y, inverseH_, cellH_, rowOffset_), 0, rows_ - 1));
    }
    std::vector<int32_t>& cell(int c, int r) { return cells_[size_t(c) * size_t(rows_) + size_t(r)]; }
    void addAll(int index, bool checkDuplicates);
    bool addressed(int index) const;
    TCellRect cellRect(const TZEVMapObjectMem& obj) const { return cellRect(QuadExtents(obj.Bounds)); }
    // Inline: a reader takes the cells of each object it reads.
    TCellRect cellRect(const TMapExtents& box) const {
#if defined(__SSE2__)
        static_assert(sizeof(TMapExtents) == 4 * sizeof(float));
        // The box's low corner and high corner, X and Y side by side.
        const __m128 both = _mm_loadu_ps(&box.MinX);
        const __m128 least = both, most = _mm_movehl_ps(both, both);
        // CoordBy for the four coordinates, a column and a row per register. Only when
        // every one is settled by the product alone (near the grid, not next to a half);
        // otherwise all four go the scalar way, which decides the same for those.
        const __m128d inverse = _mm_set_pd(inverseH_, inverseW_);
        const __m128d lo = _mm_mul_pd(_mm_cvtps_pd(least), inverse);
        const __m128d hi = _mm_mul_pd(_mm_cvtps_pd(most), inverse);
        const __m128d shift = _mm_set1_pd(gridcell::kShift);
        const __m128d loRound = _mm_sub_pd(_mm_add_pd(lo, shift), shift);
        const __m128d hiRound = _mm_sub_pd(_mm_add_pd(hi, shift), shift);
        auto settled = [](__m128d t, __m128d r) {
            const __m128d sign = _mm_set1_pd(-0.0);
            const __m128d size = _mm_andnot_pd(sign, t);
            const __m128d limit = _mm_sub_pd(
                _mm_set1_pd(0.5), _mm_mul_pd(_mm_set1_pd(1e-9), _mm_add_pd(size, _mm_set1_pd(1.0))));
            // Within int32 reach; a not-a-number compares false.
            return _mm_and_pd(_mm_cmplt_pd(size, _mm_set1_pd(double(1 << 30))),
                              _mm_cmplt_pd(_mm_andnot_pd(sign, _mm_sub_pd(t, r)), limit));
        };
        if (_mm_movemask_pd(_mm_and_pd(settled(lo, loRound), settled(hi, hiRound))) == 3) [[likely]] {
            // Offset and clamped in 32 bits: settled values are below 2^30 and the grid
            // is at most 128000 cells wide, so nothing overflows.
            const __m128i q =
                _mm_add_epi32(_mm_unpacklo_epi64(_mm_cvttpd_epi32(loRound), _mm_cvttpd_epi32(hiRound)),
                              _mm_setr_epi32(columnOffset_, rowOffset_, columnOffset_, rowOffset_));
            const __m128i last = _mm_setr_epi32(columns_ - 1, rows_ - 1, columns_ - 1, rows_ - 1);
            const __m128i low = _mm_andnot_si128(_mm_cmplt_epi32(q, _mm_setzero_si128()), q);
            const __m128i over = _mm_cmpgt_epi32(low, last);
            const __m128i clamped = _mm_or_si128(_mm_and_si128(over, last), _mm_andnot_si128(over, low));
            alignas(16) int32_t cells[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(cells), clamped);
            return {cells[0], cells[1], cells[2], cells[3]};
        }
#endif
        return {columnOf(box.MinX), rowOf(box.MinY), columnOf(box.MaxX), rowOf(box.MaxY)};
    }
    // counted: how many entries each cell takes, when known.
    template <typename Rect> void fill(const std::vector<Rect>& rects, const uint32_t* counted = nullptr);

    // The hit index built aside and the operations met meanwhile, each with the reach
    // its object had then (the object may be gone when they are applied).
    struct TNearBuild {
        std::vector<std::vector<TReachGrid::Entry>> Reach;
        std::vector<int32_t> Everywhere;
        size_t Count = 0;
        TReachGrid Grid;
        std::atomic<bool> Done{false};
        std::atomic<bool> Stop{false}; // set for a build nobody waits for any more
        // For the answers from the cells meanwhile: the objects listed (kept up by the
        // edits), the overhang the cells are widened by and the objects tested always.
        size_t Listed = 0;
        double Overhang = 0;
        std::vector<int32_t> Apart;
    };
    struct TNearEdit {
        enum Kind : uint8_t { Add, AddChecked, Remove, Renumber } What;
        bool HasReach = false;
        TReachGrid::Entry Reach{};
        int32_t Index = 0;
        int32_t Delta = 0;
    };
    void keepNearEdit(TNearEdit::Kind what, const TZEVMapObjectMem* obj, int32_t index, int32_t delta = 0);
    void takeNearBuild();
    void dropNearBuild();
    void scanNear(double x0, double y0, double x1, double y1);
    void nearFromCells(double x0, double y0, double x1, double y1);
    std::shared_ptr<TNearBuild> nearBuild_;
    std::thread nearThread_;
    std::vector<TNearEdit> nearEdits_;
    TNearSource nearSource_ = TNearSource::Index;

    const TZevMapList* list_ = nullptr;
    int cellW_ = 0;
    int cellH_ = 0;
    double inverseW_ = 0;
    double inverseH_ = 0;
    int columns_ = 0;
    int rows_ = 0;
    int columnOffset_ = 0;
    int rowOffset_ = 0;
    bool enabled_ = false;
    uint64_t addressRevision_ = 0;
    std::vector<std::vector<int32_t>> cells_;
    TReachGrid near_;
};
