// Rendering of a rich-text document model into a QTextDocument, in one pass:
// the model is written as one HTML text that QTextDocument parses at once
// (building large documents cell by cell through QTextCursor grows faster than
// linearly). The items are written as plain text and pictures and found again
// in the parsed blocks by their order and their characters; when the parser has
// not kept a text as written, the model is written once more with every item
// carrying its number (the href of an anchor around its text, the URL fragment
// of its picture), which the parser spends more on. Tables are matched in
// document order. The rendering keeps those maps for hit tests, jumps and hover.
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

struct RVToken;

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
    const QString& Html() const { return html_; }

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
    // Writes the model and parses it; false when the items cannot be found again without anchors.
    bool build(const RVStyle& style, const RVRenderOptions& options, bool anchors);
    void mapFragments();
    bool mapTokens(const std::vector<RVToken>& tokens);
    void mapTables();
    void applyFormats(const RVStyle& style);
    const ItemRange* rangeAt(int position) const;
    qreal cursorX(int position) const;

    RVData* root_;
    int unitCount_ = 0;
    int renderedUnits_ = 0;
    std::unique_ptr<QTextDocument> document_;
    QString html_;
    std::vector<std::pair<RVData*, int>> refs_;                      // anchor number -> item
    std::vector<int> refParas_;                                      // anchor number -> paragraph it opens
    std::vector<std::pair<int, int>> blockParas_;                    // block position, paragraph style
    std::vector<RVTable*> tables_;                                   // model tables in document order
    std::vector<ItemRange> ranges_;                                  // sorted by Start
    std::unordered_map<const RVData*, std::vector<int>> rangeIndex_; // item -> index into ranges_, -1 none
    std::vector<std::pair<RVData*, int>> jumps_;
    std::unordered_map<const RVTable*, QTextTable*> renderedTables_;
    std::unordered_map<const QTextFrame*, RVTable*> modelTables_;
};

} // namespace plat
