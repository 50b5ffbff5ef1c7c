// The grid index of a map: which objects may lie in a world rectangle.
//
// A square extent of 128000 world units centred on 0 is cut into cells; each cell
// lists the indices of the objects whose bounding box touches it (everything
// beyond the grid lands in the border cells). While disabled no operation touches
// the cells. The index observes an object list it does not own.
#pragma once

#include "map/object_model.h"

#include <cstdint>
#include <vector>

struct TCellRect {
    int C0 = 0;
    int R0 = 0;
    int C1 = -1;
    int R1 = -1;
};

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
    // keepStorage: the cells stay allocated (empty) for a rebuild that follows,
    // so a reload does not allocate every cell again.
    void SetEnabled(bool value, bool keepStorage = false);
    void RebuildIndex();
    void ClearIndex(bool keepStorage = false);

    void AddToIndex(int index);
    // Like AddToIndex for an index above every index the cells hold (an object just
    // appended to the list), without looking for it in the cells first.
    void AddNewObject(int index);
    bool ObjectCells(int index, TCellRect& rect) const;
    bool CellRectOf(const TZEVMapObjectMem& obj, TCellRect& rect) const;
    void RemoveFromIndex(TCellRect rect, int index);
    void AddToCell(int c, int r, int index);
    void RemoveFromCell(int c, int r, int index);
    void DecrementFrom(int index);
    void IncrementFrom(int index);

    // Fills QueryResult: the covered cells' entries, sorted ascending, an object
    // once per covered cell that lists it.
    void QueryIndexRect(float x0, float y0, float x1, float y1);
    std::vector<int32_t> QueryResult;

    const std::vector<int32_t>& Cell(int c, int r) const { return cells_[size_t(c) * size_t(rows_) + size_t(r)]; }
    void SetList(const TZevMapList* list) { list_ = list; }

private:
    int columnOf(double x) const;
    int rowOf(double y) const;
    std::vector<int32_t>& cell(int c, int r) { return cells_[size_t(c) * size_t(rows_) + size_t(r)]; }
    void addAll(int index, bool checkDuplicates);
    void cellRect(const TZEVMapObjectMem& obj, TCellRect& rect) const;

    const TZevMapList* list_ = nullptr;
    int cellW_ = 0;
    int cellH_ = 0;
    int columns_ = 0;
    int rows_ = 0;
    int columnOffset_ = 0;
    int rowOffset_ = 0;
    bool enabled_ = false;
    std::vector<std::vector<int32_t>> cells_;
};
