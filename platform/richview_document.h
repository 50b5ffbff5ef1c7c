// The document model of the rich-text views. A container (RVData: the document
// root or a table cell) holds items; every item has a text style or a kind of
// its own, an integer tag and a string tag, and either starts a paragraph in a
// paragraph style or continues the current one. Tables hold cells, and cells
// are containers again, so tables nest. The model is the source of truth: the
// renderer turns it into a QTextDocument, and hit tests and jumps map back to
// (container, item index).
//
// Containers and cells are heap objects: pointers to them stay valid until the
// table that owns them is deleted or its container cleared.
//
// A table may hold rows not built yet (DeferRows): a list of thousands of rows
// builds those a rendering reaches; whatever needs the whole table (a whole
// rendering, printing, FindByStrTag) builds the rest first.
#pragma once

#include "platform/color.h"

#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace plat {

class RVData;
class RVTable;
class RVTableCell;

using RVImageList = QList<QImage>;

enum class RVItemType { Text, Picture, Bullet, Table, Break, CheckBox };
enum class RVCellVAlign { Top, Middle, Bottom };

// A best width: pixels, or a percentage of the available width; 0 means none.
struct RVWidth {
    int Value = 0;
    bool Percent = false;
    static RVWidth Pixels(int px) { return {px, false}; }
    static RVWidth Percents(int pc) { return {pc, true}; }
    bool IsSet() const { return Value > 0; }
};

struct RVItem {
    RVItemType Type = RVItemType::Text;
    QString Text; // text items; the caption of a check box
    int StyleNo = 0;
    int ParaNo = -1; // >= 0: starts a paragraph in this style; -1: continues the current one
    int Tag = 0;
    QString StrTag;
    QString Name; // item name of tables ("empty", "table", ...)

    // Pictures (an owned copy) and bullets (an image of a list the caller keeps alive).
    QImage Picture;
    int Width = 0; // shown size of a picture in pixels; 0: the picture's own
    int Height = 0;
    bool VCenter = false;
    const RVImageList* ImageList = nullptr;
    int ImageIndex = -1;

    std::unique_ptr<RVTable> Table;

    int BreakWidth = 1;
    TColor BreakColor = clNone;

    bool Checked = false;
    bool Enabled = true;
    bool Visible = true;
    // Runs after a click has toggled Checked.
    std::function<void(RVData& data, int itemNo)> OnClick;

    bool StartsParagraph() const { return ParaNo >= 0; }
    QImage Image() const; // the picture, the bullet's image, or a null image
};

class RVData {
public:
    RVData() = default;
    RVData(const RVData&) = delete;
    RVData& operator=(const RVData&) = delete;
    virtual ~RVData();

    int ItemCount() const { return static_cast<int>(items_.size()); }
    const RVItem& Item(int itemNo) const { return items_.at(static_cast<size_t>(itemNo)); }
    RVItem& Item(int itemNo) { return items_.at(static_cast<size_t>(itemNo)); }
    const std::vector<RVItem>& Items() const { return items_; }

    // The cell this container is, or nullptr for a document root.
    virtual RVTableCell* AsCell() { return nullptr; }
    virtual const RVTableCell* AsCell() const { return nullptr; }
    // The container holding the table of this cell; nullptr for a root.
    RVData* ParentData() const;

    void Clear();
    // One text item. ParaNo -1 continues the current paragraph.
    int AddNL(const QString& text, int styleNo, int paraNo, int tag = 0);
    // Text split into lines at CR LF, CR or LF, one item per line, all with the
    // tag: the first line in firstParaNo, each further line a new paragraph in
    // otherParaNo (-1 there: in the style of the paragraph it follows).
    int AddTextNL(const QString& text, int styleNo, int firstParaNo, int otherParaNo, int tag = 0);
    int AddPicture(const QImage& picture, int tag, int paraNo, bool vcenter = false, int width = 0,
                   int height = 0);
    int AddBullet(const RVImageList* list, int imageIndex, int tag, int paraNo);
    // Appends the table as one item; returns the table, now owned here.
    RVTable* AddTable(std::unique_ptr<RVTable> table, const QString& name = QStringLiteral("table"),
                      int tag = 0);
    int AddBreak(int width = 1, TColor color = clNone);
    int AddCheckBox(const QString& caption, bool checked, int styleNo, int paraNo, const QString& strTag);
    int AddItem(RVItem item);

    // Removes count items from first; tables among them are freed.
    void DeleteItems(int first, int count);
    void SetItemText(int itemNo, const QString& text) { Item(itemNo).Text = text; }
    // The first item with that string tag, searching nested tables too.
    bool FindByStrTag(const QString& strTag, RVData*& data, int& itemNo);
    // The tag of the first item, or fallback when the container is empty.
    int FirstItemTag(int fallback = 0) const { return items_.empty() ? fallback : items_.front().Tag; }
    // The paragraph style in force at the end of the container (0 when none).
    int LastParaNo() const;

protected:
    RVTable* ownerTableOfCell_ = nullptr; // set for cells

private:
    friend class RVTable;
    std::vector<RVItem> items_;
};

class RVTableCell : public RVData {
public:
    TColor Color = clNone;
    RVWidth BestWidth;
    int BestHeight = 0; // a minimum height in pixels
    RVCellVAlign VAlign = RVCellVAlign::Top;
    QString Hint;
    QImage BackgroundImage; // tiled
    bool NoWrap = false;    // its lines never break: the column is at least as wide as they are

    RVTableCell* AsCell() override { return this; }
    const RVTableCell* AsCell() const override { return this; }
    RVTable* Table() const;
    int Row() const { return row_; }
    int Col() const { return col_; }
    int ColSpan() const { return colSpan_; }
    int RowSpan() const { return rowSpan_; }
    // False for a cell covered by another cell's merge.
    bool IsShown() const { return colSpan_ > 0; }

private:
    friend class RVTable;
    int row_ = 0;
    int col_ = 0;
    int colSpan_ = 1;
    int rowSpan_ = 1;
};

class RVTable {
public:
    RVTable(int rows, int cols);
    RVTable(const RVTable&) = delete;
    RVTable& operator=(const RVTable&) = delete;

    int Tag = 0;
    QString StrTag;
    int BorderWidth = 1;
    TColor BorderColor = clGray;
    int CellBorderWidth = 0;
    int CellHSpacing = 2;
    int CellVSpacing = 2;
    int CellPadding = 1;
    // Horizontal rules between rows, drawn under every row but the last; 0: none.
    int HRuleWidth = 0;
    TColor HRuleColor = clGray;
    RVWidth BestWidth;
    TColor Color = clNone;
    QImage BackgroundImage; // tiled

    // The rows built so far.
    int RowCount() const { return static_cast<int>(rows_.size()); }
    int ColCount() const { return cols_; }
    // count rows to come after the built ones: make(table, index) appends the
    // row of index 0..count-1 (one row, with AddRow; it must not defer rows of
    // this table). Replaces rows still deferred.
    using RowMaker = std::function<void(RVTable& table, int index)>;
    void DeferRows(int count, RowMaker make);
    int DeferredRows() const { return deferredCount_ - deferredNext_; }
    // Built and deferred rows.
    int TotalRows() const { return RowCount() + DeferredRows(); }
    // Builds deferred rows until rows are built or none is left.
    void BuildRows(int rows);
    void BuildAllRows() { BuildRows(TotalRows()); }
    RVTableCell& Cells(int row, int col) {
        return *rows_.at(static_cast<size_t>(row)).at(static_cast<size_t>(col));
    }
    const RVTableCell& Cells(int row, int col) const {
        return *rows_.at(static_cast<size_t>(row)).at(static_cast<size_t>(col));
    }
    // Appends a row of empty cells; returns its index.
    int AddRow();
    // The top-left cell spans the range; the others are hidden and emptied.
    void MergeCells(int topRow, int leftCol, int colSpan, int rowSpan);
    // The container this table is an item of; nullptr until added.
    RVData* ParentData() const { return parent_; }
    // The cell a position of the table belongs to, following merges.
    RVTableCell* CellAt(int row, int col);

private:
    friend class RVData;
    std::vector<std::vector<std::unique_ptr<RVTableCell>>> rows_;
    int cols_ = 0;
    RVData* parent_ = nullptr;
    RowMaker make_;
    int deferredCount_ = 0;
    int deferredNext_ = 0;
};

} // namespace plat
