/*
 * Builds and edits a tree of rich-text content: containers own items, a table item owns its table,
 * and a table owns its cells, which are containers again. The Add calls fill in one item and pass
 * it to AddItem, which links a table back to its container; ParentData climbs that link from a
 * cell. Rows can be deferred, and BuildRows makes them later through the caller's maker. Merging
 * only marks cells as covered, so CellAt searches for the cell that owns a position.
 */
#include "platform/richview_document.h"

#include <algorithm>

namespace plat {

// A bullet is looked up in the caller's list at each call, so an index outside the list's present
// size gives a null image.
QImage RVItem::Image() const {
    if (Type == RVItemType::Picture) return Picture;
    if (Type == RVItemType::Bullet && ImageList != nullptr && ImageIndex >= 0 &&
        ImageIndex < ImageList->size())
        return ImageList->at(ImageIndex);
    return {};
}

RVData::~RVData() = default;

// Also null for a cell whose table has not been added to a container yet.
RVData* RVData::ParentData() const {
    return ownerTableOfCell_ != nullptr ? ownerTableOfCell_->ParentData() : nullptr;
}

void RVData::Clear() {
    items_.clear();
}

// The table stays at its heap address when the item moves, so its back pointer is set before the
// push. References to items may dangle once the vector grows; keep indexes instead.
int RVData::AddItem(RVItem item) {
    if (item.Type == RVItemType::Table && item.Table) item.Table->parent_ = this;
    items_.push_back(std::move(item));
    return ItemCount() - 1;
}

int RVData::AddNL(const QString& text, int styleNo, int paraNo, int tag) {
    RVItem item;
    item.Text = text;
    item.StyleNo = styleNo;
    item.ParaNo = paraNo;
    item.Tag = tag;
    return AddItem(std::move(item));
}

int RVData::LastParaNo() const {
    for (auto it = items_.rbegin(); it != items_.rend(); ++it)
        if (it->StartsParagraph()) return it->ParaNo;
    return 0;
}

int RVData::AddTextNL(const QString& text, int styleNo, int firstParaNo, int otherParaNo, int tag) {
    QString normalized = text;
    // CR LF must go first: replacing CR alone before it would turn "a\r\nb" into three lines
    // instead of two.
    normalized.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = normalized.split(QLatin1Char('\n'));
    int last = -1;
    for (int i = 0; i < lines.size(); ++i) {
        int para = firstParaNo;
        // Asked anew for each line, after the one before was added. With firstParaNo -1 after a
        // paragraph of style 3, "a\nb" gives -1, then 3.
        if (i > 0) para = otherParaNo >= 0 ? otherParaNo : LastParaNo();
        last = AddNL(lines[i], styleNo, para, tag);
    }
    return last;
}

int RVData::AddPicture(const QImage& picture, int tag, int paraNo, bool vcenter, int width, int height) {
    RVItem item;
    item.Type = RVItemType::Picture;
    item.Picture = picture;
    item.Tag = tag;
    item.ParaNo = paraNo;
    item.VCenter = vcenter;
    item.Width = width;
    item.Height = height;
    return AddItem(std::move(item));
}

int RVData::AddBullet(const RVImageList* list, int imageIndex, int tag, int paraNo) {
    RVItem item;
    item.Type = RVItemType::Bullet;
    item.ImageList = list;
    item.ImageIndex = imageIndex;
    item.Tag = tag;
    item.ParaNo = paraNo;
    item.VCenter = true;
    return AddItem(std::move(item));
}

RVTable* RVData::AddTable(std::unique_ptr<RVTable> table, const QString& name, int tag) {
    RVItem item;
    item.Type = RVItemType::Table;
    item.Name = name;
    item.Tag = tag;
    // Starts a paragraph of style 0, which LastParaNo then reports for whatever follows.
    item.ParaNo = 0;
    item.Table = std::move(table);
    RVTable* added = item.Table.get();
    AddItem(std::move(item));
    return added;
}

int RVData::AddBreak(int width, TColor color) {
    RVItem item;
    item.Type = RVItemType::Break;
    item.ParaNo = 0;
    item.BreakWidth = width;
    item.BreakColor = color;
    return AddItem(std::move(item));
}

int RVData::AddCheckBox(const QString& caption, bool checked, int styleNo, int paraNo,
                        const QString& strTag) {
    RVItem item;
    item.Type = RVItemType::CheckBox;
    item.Text = caption;
    item.Checked = checked;
    item.StyleNo = styleNo;
    item.ParaNo = paraNo;
    item.StrTag = strTag;
    return AddItem(std::move(item));
}

// The range is cut to what exists: with 5 items, first 3 and count 10 remove two. Items behind the
// range move to lower indexes.
void RVData::DeleteItems(int first, int count) {
    first = std::clamp(first, 0, ItemCount());
    const int last = std::clamp(first + count, first, ItemCount());
    items_.erase(items_.begin() + first, items_.begin() + last);
}

// Depth first: an item's own tag is compared before its table's cells. On false, data and itemNo
// keep their values.
bool RVData::FindByStrTag(const QString& strTag, RVData*& data, int& itemNo) {
    for (int i = 0; i < ItemCount(); ++i) {
        RVItem& item = items_[static_cast<size_t>(i)];
        if (item.StrTag == strTag) {
            data = this;
            itemNo = i;
            return true;
        }
        if (item.Type != RVItemType::Table || !item.Table) continue;
        RVTable& table = *item.Table;
        // RowCount covers built rows only, so the loop below would miss deferred ones.
        table.BuildAllRows();
        for (int r = 0; r < table.RowCount(); ++r)
            for (int c = 0; c < table.ColCount(); ++c)
                if (table.Cells(r, c).FindByStrTag(strTag, data, itemNo)) return true;
    }
    return false;
}

RVTable* RVTableCell::Table() const {
    return ownerTableOfCell_;
}

RVTable::RVTable(int rows, int cols) : cols_(std::max(cols, 0)) {
    for (int r = 0; r < rows; ++r)
        AddRow();
}

int RVTable::AddRow() {
    const int row = RowCount();
    std::vector<std::unique_ptr<RVTableCell>> cells;
    cells.reserve(static_cast<size_t>(cols_));
    for (int c = 0; c < cols_; ++c) {
        auto cell = std::make_unique<RVTableCell>();
        cell->ownerTableOfCell_ = this;
        cell->row_ = row;
        cell->col_ = c;
        cells.push_back(std::move(cell));
    }
    rows_.push_back(std::move(cells));
    return row;
}

void RVTable::DeferRows(int count, RowMaker make) {
    make_ = count > 0 ? std::move(make) : RowMaker{};
    // An empty maker leaves the count at 0, so BuildRows never calls it.
    deferredCount_ = make_ ? count : 0;
    deferredNext_ = 0;
}

// rows is a total, not an increment: with 2 built and 5 deferred, BuildRows(4) makes indexes 0 and
// 1.
void RVTable::BuildRows(int rows) {
    while (RowCount() < rows && deferredNext_ < deferredCount_) {
        const int before = RowCount();
        make_(*this, deferredNext_++);
        // A maker that added nothing still leaves a row, so the counts stay true.
        if (RowCount() == before) AddRow();
    }
    if (deferredNext_ >= deferredCount_) {
        // Dropping the maker also frees what it captured.
        make_ = {};
        deferredCount_ = deferredNext_ = 0;
    }
}

void RVTable::MergeCells(int topRow, int leftCol, int colSpan, int rowSpan) {
    if (topRow < 0 || leftCol < 0 || colSpan < 1 || rowSpan < 1) return;
    // Deferred rows do not count here; a merge reaching into them is ignored, so build them first.
    if (topRow + rowSpan > RowCount() || leftCol + colSpan > cols_) return;
    for (int r = topRow; r < topRow + rowSpan; ++r)
        for (int c = leftCol; c < leftCol + colSpan; ++c) {
            RVTableCell& cell = Cells(r, c);
            if (r == topRow && c == leftCol) continue;
            cell.Clear();
            // A zero span makes IsShown false.
            cell.colSpan_ = 0;
            cell.rowSpan_ = 0;
        }
    RVTableCell& owner = Cells(topRow, leftCol);
    owner.colSpan_ = colSpan;
    owner.rowSpan_ = rowSpan;
}

// Walks left, then up, to the first shown cell whose span reaches the position. After
// MergeCells(0, 1, 2, 2), position (1, 2) passes the hidden cells and (1, 0), which is too narrow,
// and ends at (0, 1).
RVTableCell* RVTable::CellAt(int row, int col) {
    if (row < 0 || col < 0 || row >= RowCount() || col >= cols_) return nullptr;
    for (int r = row; r >= 0; --r)
        for (int c = col; c >= 0; --c) {
            RVTableCell& cell = Cells(r, c);
            if (cell.IsShown() && r + cell.RowSpan() > row && c + cell.ColSpan() > col) return &cell;
        }
    return nullptr;
}

} // namespace plat
