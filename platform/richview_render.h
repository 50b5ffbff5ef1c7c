// Rendering of a rich-text document model into a QTextDocument, in one pass:
// the model is written straight into the document through one QTextCursor, as
// one edit, so the document scans its frames once at the end (an edit per
// insertion rescanned the whole document after every nested table, which made
// building grow faster than linearly), and each table is inserted with all its
// rows at once, so its cell grid is computed once. The writer records where
// each item lands and which table renders which, and gives runs, blocks, cells
// and frames their formats as it goes. The rendering keeps those maps for hit
// tests, jumps and hover.
//
// A rendering refers to the model it was built from: it is valid until the
// model changes; build a new one then.
//
// A rendering may hold only a prefix of the document: the first UnitLimit
// units, where a unit is a row of a top-level table or any other top-level
// item (a list of thousands of cards is one table of thousands of rows). Jump
// ids and positions of a prefix are those of the whole document, so a longer
// prefix of the same model keeps them. Deferred rows of a table are built as
// the rendering reaches them.
#pragma once

#include "platform/richview_document.h"
#include "platform/richview_style.h"

#include <QPointF>
#include <QTextDocument>

#include <memory>
#include <unordered_map>
#include <vector>

class QTextTable;
class QTextFrame;

namespace plat {

struct RVRenderOptions {
    qreal DocumentMargin = 4; // pixels around the document
    int UnitLimit = 0;        // > 0: render only that many units from the start
};

// What a point hit: the innermost container (a table cell even on the empty
// space of the cell, the root outside tables) and the item, or -1.
struct RVHit {
    RVData* Data = nullptr;
    int ItemNo = -1;
};

class RVRendering {
public:
    struct ItemRange {
        int Start = 0; // document positions; End exclusive
        int End = 0;
        RVData* Data = nullptr;
        int ItemNo = -1;
    };

    RVRendering(RVData& root, const RVStyle& style, const RVRenderOptions& options = {});
    RVRendering(const RVRendering&) = delete;
    RVRendering& operator=(const RVRendering&) = delete;
    ~RVRendering();

    QTextDocument& Document() { return *document_; }
    const QTextDocument& Document() const { return *document_; }
    RVData& Root() const { return *root_; }
    // The document as Qt writes it out, to compare renderings.
    QString Html() const;

    // Lays the document out at the given width in pixels.
    void Layout(qreal width);
    QSizeF Size() const;

    // Units of the model, and of them rendered here; equal for a whole document.
    int UnitCount() const { return unitCount_; }
    int RenderedUnits() const { return renderedUnits_; }
    bool Complete() const { return renderedUnits_ >= unitCount_; }
    static int CountUnits(const RVData& root);

    // Links: one jump id per shown item whose text style is a jump style, in document order.
    int JumpCount() const { return static_cast<int>(jumps_.size()); }
    bool GetJumpPointLocation(int id, RVData*& data, int& itemNo) const;
    int JumpIdOf(const RVData* data, int itemNo) const;

    // Document positions of an item; false for items that show nothing (empty text, tables).
    bool ItemRangeOf(const RVData* data, int itemNo, int& start, int& end) const;
    const std::vector<ItemRange>& ItemRanges() const { return ranges_; }

    // Hit tests in document coordinates; the document must be laid out.
    RVHit HitTest(QPointF point) const;
    // The item whose rendered characters lie under the point.
    RVHit ItemAt(QPointF point) const;

    QTextTable* RenderedTable(const RVTable* table) const;
    RVTable* ModelTable(const QTextFrame* frame) const;

private:
    const ItemRange* rangeAt(int position) const;
    qreal cursorX(int position) const;

    RVData* root_;
    int unitCount_ = 0;
    int renderedUnits_ = 0;
    std::unique_ptr<QTextDocument> document_;
    std::vector<ItemRange> ranges_;                                  // sorted by Start
    std::unordered_map<const RVData*, std::vector<int>> rangeIndex_; // item -> index into ranges_, -1 none
    std::vector<std::pair<RVData*, int>> jumps_;
    std::unordered_map<const RVTable*, QTextTable*> renderedTables_;
    std::unordered_map<const QTextFrame*, RVTable*> modelTables_;
};

} // namespace plat
