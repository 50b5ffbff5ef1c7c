#include "platform/richview_render.h"

#include "platform/canvas.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace plat {

namespace {

// Blocks whose shaped glyphs a rendering keeps: a first screen and then some.
constexpr int kCachedBlocks = 400;

// A metric-compatible stand-in, tried after the face where the Windows faces are absent.
QString fontAlias(const QString& face) {
    static const QHash<QString, QString> aliases = {
        {QStringLiteral("arial"), QStringLiteral("Liberation Sans")},
        {QStringLiteral("times new roman"), QStringLiteral("Liberation Serif")},
        {QStringLiteral("courier new"), QStringLiteral("Liberation Mono")},
        {QStringLiteral("verdana"), QStringLiteral("DejaVu Sans")},
    };
    return aliases.value(face.toLower());
}

QStringList fontFamilyList(const QString& face) {
    QStringList families{face};
    if (const QString alias = fontAlias(face); !alias.isEmpty()) families << alias;
    return families;
}

// The font, colours and lines of a text style.
QTextCharFormat baseTextFormat(const RVStyle& sheet, const RVTextStyle& s) {
    QTextCharFormat format;
    format.setFontFamilies(fontFamilyList(s.FontName));
    format.setFontPointSize(sheet.EffectiveSize(s));
    format.setFontWeight(s.Bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(s.Italic);
    format.setFontUnderline(s.Underline);
    format.setFontStrikeOut(s.StrikeOut);
    format.setForeground(toQColor(s.Color));
    if (s.BackColor != clNone) format.setBackground(toQColor(s.BackColor));
    if (s.VAlign == RVVAlign::Superscript)
        format.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
    else if (s.VAlign == RVVAlign::Subscript)
        format.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    return format;
}

// The format of a text item's run: the style's look with dotted underlines and raised text.
QTextCharFormat runFormat(const RVStyle& sheet, const RVTextStyle& s) {
    QTextCharFormat format = baseTextFormat(sheet, s);
    if (s.Underline && s.DottedUnderline) format.setUnderlineStyle(QTextCharFormat::DotLine);
    if (s.VShift != 0) {
        // Qt takes the offset in percent of the font's height.
        const QFontMetricsF metrics(format.font());
        const qreal height = metrics.ascent() + metrics.descent();
        if (height > 0) format.setBaselineOffset(100.0 * s.VShift / height);
    }
    return format;
}

// Paragraph styles as block formats; index 0 a paragraph of no known style (no margins).
std::vector<QTextBlockFormat> paraFormats(const RVStyle& style) {
    std::vector<QTextBlockFormat> formats(static_cast<size_t>(style.ParaStyleCount()) + 1);
    for (int i = -1; i < style.ParaStyleCount(); ++i) {
        QTextBlockFormat& format = formats[static_cast<size_t>(i + 1)];
        const RVParaStyle p = i >= 0 ? style.ParaStyle(i) : RVParaStyle{};
        format.setLayoutDirection(Qt::LeftToRight);
        format.setTopMargin(p.SpaceBefore);
        format.setBottomMargin(p.SpaceAfter);
        format.setLeftMargin(p.LeftIndent);
        format.setRightMargin(p.RightIndent);
        if (i < 0) continue;
        format.setTextIndent(p.FirstIndent);
        if (p.Alignment == RVAlignment::Right)
            format.setAlignment(Qt::AlignRight);
        else if (p.Alignment == RVAlignment::Center)
            format.setAlignment(Qt::AlignHCenter);
        else if (p.Alignment == RVAlignment::Justify)
            format.setAlignment(Qt::AlignJustify);
        if (p.Background != clNone) format.setBackground(toQColor(p.Background));
    }
    return formats;
}

QTextLength textLength(const RVWidth& w) {
    return w.Percent ? QTextLength(QTextLength::PercentageLength, w.Value)
                     : QTextLength(QTextLength::FixedLength, w.Value);
}

QImage checkBoxImage(bool checked, bool enabled) {
    const int side = 13;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QStyleOptionButton option;
    option.rect = QRect(0, 0, side, side);
    option.state = (checked ? QStyle::State_On : QStyle::State_Off) |
                   (enabled ? QStyle::State_Enabled : QStyle::State_None);
    QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
    return image;
}

const QChar kObject(QChar::ObjectReplacementCharacter);

bool isBlockBreak(QChar c) {
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar::ParagraphSeparator;
}

// Writes the model straight into the document through one cursor, in document
// order, recording item ranges and tables as it goes. All of it is one edit:
// the document rescans its frames once, at the end, where an edit per insertion
// rescanned them after every nested table (what made cell-by-cell building grow
// faster than linearly); and each table is inserted with all its rows at once,
// so its cell grid is computed once, not after every row.
class DocumentWriter {
public:
    DocumentWriter(QTextDocument& document, const RVStyle& sheet, std::vector<RVRendering::ItemRange>& ranges,
                   std::vector<std::pair<RVData*, int>>& jumps,
                   std::unordered_map<const RVTable*, QTextTable*>& rendered,
                   std::unordered_map<const QTextFrame*, RVTable*>& models)
        : document_(document), sheet_(sheet), cursor_(&document), ranges_(ranges), jumps_(jumps),
          rendered_(rendered), models_(models), paraFormats_(paraFormats(sheet)) {
        runFormats_.reserve(static_cast<size_t>(sheet.TextStyleCount()));
        captionFormats_.reserve(static_cast<size_t>(sheet.TextStyleCount()));
        for (const RVTextStyle& s : sheet.TextStyles) {
            runFormats_.push_back(runFormat(sheet, s));
            captionFormats_.push_back(baseTextFormat(sheet, s));
        }
    }

    // Units left to write at the top level; negative: no limit.
    int budget = -1;

    void write(RVData& root) {
        cursor_.beginEditBlock();
        writeData(root);
        cursor_.endEditBlock();
    }

private:
    const QTextCharFormat& formatOf(const std::vector<QTextCharFormat>& formats, int styleNo) const {
        static const QTextCharFormat none;
        if (formats.empty()) return none;
        if (styleNo < 0 || styleNo >= static_cast<int>(formats.size())) styleNo = 0;
        return formats[static_cast<size_t>(styleNo)];
    }

    static bool showsSomething(const RVItem& item) {
        switch (item.Type) {
        case RVItemType::Text:
            return !item.Text.isEmpty();
        case RVItemType::CheckBox:
            return item.Visible;
        case RVItemType::Picture:
        case RVItemType::Bullet:
            return !item.Image().isNull();
        default:
            return false;
        }
    }

    void writeData(RVData& data) {
        const RVTableCell* cell = data.AsCell();
        const bool top = depth_ == 0;
        ++depth_;
        int strut = cell != nullptr ? cell->BestHeight : 0;
        bool open = false;
        int lastPara = 0;
        const int count = data.ItemCount();
        for (int i = 0; i < count; ++i) {
            RVItem& item = data.Item(i);
            if (top && budget == 0) break;
            if (item.Type == RVItemType::Table) {
                closeParagraph(open);
                if (item.Table)
                    writeTable(*item.Table, top);
                else if (top && budget > 0)
                    --budget;
                strut = 0;
                continue;
            }
            if (top && budget > 0) --budget;
            if (item.Type == RVItemType::Break) {
                closeParagraph(open);
                QTextBlockFormat rule = paraFormats_[0];
                rule.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth, QTextLength());
                // Never the block after a table: Qt lays that one out beside the table, so a rule
                // there would start at the table's right edge and run out of its container.
                newBlock(rule, {}, space_ == Space::Start);
                continue;
            }
            if (!open || item.StartsParagraph()) {
                closeParagraph(open);
                if (item.StartsParagraph()) lastPara = item.ParaNo;
                openParagraph(data, i, lastPara, strut);
                open = true;
                strut = 0;
            }
            writeInline(data, i);
        }
        closeParagraph(open);
        if (strut > 0) {
            newBlock(paraFormats_[0], {}, space_ == Space::Start);
            writeStrut(strut);
        }
        --depth_;
    }

    // Starts a block, or claims the empty one the cursor stands in when reuse says so.
    void newBlock(QTextBlockFormat format, const QTextCharFormat& charFormat, bool reuse) {
        if (noWrap_) format.setNonBreakableLines(true);
        if (reuse) {
            cursor_.setBlockFormat(format);
            // Merged: a cell's first block carries the cell's own format.
            if (!charFormat.properties().isEmpty()) cursor_.mergeBlockCharFormat(charFormat);
        } else {
            cursor_.insertBlock(format, charFormat);
        }
        space_ = Space::Taken;
    }

    void openParagraph(const RVData& data, int first, int paraNo, int strut) {
        bool shows = false;
        for (int i = first; !shows && i < data.ItemCount(); ++i) {
            const RVItem& item = data.Item(i);
            if (i > first &&
                (item.StartsParagraph() || item.Type == RVItemType::Table || item.Type == RVItemType::Break))
                break;
            if (showsSomething(item)) shows = true;
        }
        const bool known = paraNo >= 0 && paraNo < sheet_.ParaStyleCount();
        QTextCharFormat charFormat;
        bool reuse = space_ == Space::Start;
        if (!shows && strut <= 0) {
            // An empty line keeps the height of its text style; in a cell it comes after the
            // cell's first block.
            charFormat.setFontPointSize(sheet_.EffectiveSize(sheet_.TextStyle(data.Item(first).StyleNo)));
            reuse = reuse && data.AsCell() == nullptr;
        }
        newBlock(paraFormats_[known ? static_cast<size_t>(paraNo + 1) : 0], charFormat, reuse);
        if (strut > 0) writeStrut(strut, &sheet_.TextStyle(data.Item(first).StyleNo));
    }

    void closeParagraph(bool& open) {
        if (!open) return;
        closeRange();
        open = false;
    }

    // The open item runs to the next item or the end of its block.
    void closeRange() {
        if (open_ >= 0) ranges_[static_cast<size_t>(open_)].End = cursor_.position();
        open_ = -1;
    }

    void openRange(RVData& data, int itemNo) {
        closeRange();
        open_ = static_cast<int>(ranges_.size());
        const int position = cursor_.position();
        ranges_.push_back({position, position, &data, itemNo});
    }

    // A minimum row height: 1-pixel-wide transparent pictures. With the text style
    // of the line they centre its text: one stands on the baseline and makes the
    // room above the text, one centred on the baseline (as Qt centres pictures)
    // the room below it.
    void writeStrut(int height, const RVTextStyle* style = nullptr) {
        if (!strutAdded_) {
            QImage strut(1, 1, QImage::Format_ARGB32_Premultiplied);
            strut.fill(Qt::transparent);
            document_.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("rvstrut:")), strut);
            strutAdded_ = true;
        }
        auto img = [&](int h, bool middle) { insertImage(QStringLiteral("rvstrut:"), 1, h, middle); };
        if (style != nullptr) {
            auto it = strutMetrics_.constFind(style);
            if (it == strutMetrics_.constEnd()) {
                QFont font(style->FontName);
                font.setPointSize(sheet_.EffectiveSize(*style));
                font.setBold(style->Bold);
                font.setItalic(style->Italic);
                const QFontMetricsF m(font);
                it = strutMetrics_.insert(style, QPointF(m.ascent(), m.descent()));
            }
            const double ascent = it->x(), descent = it->y(), room = (height - ascent - descent) / 2;
            if (room > 0) {
                img(int(std::lround(ascent + room)), false);
                img(int(std::lround(2 * (descent + room))), true);
                return;
            }
        }
        img(height, true);
    }

    QString imageUrl(const QImage& image) {
        const qint64 key = image.cacheKey();
        auto it = imageNames_.constFind(key);
        if (it != imageNames_.constEnd()) return *it;
        const QString name = QLatin1String("rvimg:") + QString::number(imageNames_.size());
        imageNames_.insert(key, name);
        document_.addResource(QTextDocument::ImageResource, QUrl(name), image);
        return name;
    }

    QString checkBoxUrl(bool checked, bool enabled) {
        const int index = (checked ? 1 : 0) + (enabled ? 2 : 0);
        const QString name = QLatin1String("rvcheck:") + QString::number(index);
        if ((checkBoxesAdded_ & (1 << index)) == 0) {
            document_.addResource(QTextDocument::ImageResource, QUrl(name), checkBoxImage(checked, enabled));
            checkBoxesAdded_ |= 1 << index;
        }
        return name;
    }

    void insertImage(const QString& name, int width, int height, bool middle) {
        QTextImageFormat format;
        format.setName(name);
        format.setWidth(width);
        format.setHeight(height);
        format.setVerticalAlignment(middle ? QTextCharFormat::AlignMiddle : cellAlign_);
        cursor_.insertImage(format, QTextFrameFormat::InFlow);
    }

    // A check box caption in its text style; a style's own raising or lowering wins.
    void insertCaption(const QString& text, int styleNo) {
        QTextCharFormat format = formatOf(captionFormats_, styleNo);
        if (format.verticalAlignment() == QTextCharFormat::AlignNormal &&
            cellAlign_ != QTextCharFormat::AlignNormal)
            format.setVerticalAlignment(cellAlign_);
        cursor_.insertText(text, format);
    }

    void writeInline(RVData& data, int itemNo) {
        RVItem& item = data.Item(itemNo);
        if (!showsSomething(item)) return;
        switch (item.Type) {
        case RVItemType::Text: {
            openRange(data, itemNo);
            const int block = cursor_.block().position();
            cursor_.insertText(item.Text, formatOf(runFormats_, item.StyleNo));
            if (sheet_.TextStyle(item.StyleNo).Jump) jumps_.emplace_back(&data, itemNo);
            if (std::any_of(item.Text.cbegin(), item.Text.cend(), isBlockBreak)) {
                // A text that breaks its line into blocks: the item is its first block.
                const QTextBlock first = document_.findBlock(block);
                ranges_[static_cast<size_t>(open_)].End = first.position() + first.length() - 1;
                open_ = -1;
            }
            break;
        }
        case RVItemType::Picture:
        case RVItemType::Bullet: {
            openRange(data, itemNo);
            const QImage image = item.Image();
            // A picture drawn for a HiDPI screen keeps its size in pixels of the text.
            const QSize size = LogicalSize(image);
            insertImage(imageUrl(image), item.Width > 0 ? item.Width : size.width(),
                        item.Height > 0 ? item.Height : size.height(), item.VCenter);
            break;
        }
        case RVItemType::CheckBox:
            openRange(data, itemNo);
            insertImage(checkBoxUrl(item.Checked, item.Enabled), 13, 13, true);
            insertCaption(QLatin1Char(' ') + item.Text, item.StyleNo);
            break;
        default:
            break;
        }
    }

    // The rows of a top-level table are units: a prefix ends inside it.
    void writeTable(RVTable& table, bool top) {
        int rows = table.TotalRows();
        if (top && budget >= 0) {
            rows = std::min(rows, budget);
            budget -= rows;
            if (table.TotalRows() == 0 && budget > 0) --budget;
        }
        table.BuildRows(rows);
        rows = std::min(rows, table.RowCount());
        const int cols = table.ColCount();
        if (rows == 0 || cols == 0) return;

        QTextTable* rendered = cursor_.insertTable(rows, cols, tableFormat(table, rows, cols));
        rendered_[&table] = rendered;
        models_[rendered] = &table;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const RVTableCell& cell = table.Cells(r, c);
                const int rowSpan = std::min(cell.RowSpan(), rows - r);
                if (cell.IsShown() && (rowSpan > 1 || cell.ColSpan() > 1))
                    rendered->mergeCells(r, c, rowSpan, cell.ColSpan());
            }
        const QBrush rule(toQColor(table.HRuleColor));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                RVTableCell& cell = table.Cells(r, c);
                if (cell.IsShown()) writeCell(table, cell, rendered->cellAt(r, c), rows, rule);
            }
        cursor_.setPosition(rendered->lastPosition() + 1);
        space_ = Space::AfterTable;
    }

    // The frame of the first rows rows of table: border, spacing, background, column widths.
    QTextTableFormat tableFormat(const RVTable& table, int rows, int cols) const {
        QTextTableFormat format;
        format.setBorder(std::max(table.BorderWidth, 0));
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setBorderBrush(toQColor(table.BorderColor));
        format.setCellSpacing(std::max({table.CellHSpacing, table.CellVSpacing, 0}));
        format.setCellPadding(std::max(table.CellPadding, 0));
        if (table.BestWidth.IsSet()) format.setWidth(textLength(table.BestWidth));
        // Tiled from the frame's corner.
        if (!table.BackgroundImage.isNull())
            format.setBackground(QBrush(table.BackgroundImage));
        else if (table.Color != clNone)
            format.setBackground(toQColor(table.Color));
        // A column takes the width of its first cell that has one.
        QList<QTextLength> widths(cols);
        bool anyWidth = false;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                const RVTableCell& cell = table.Cells(r, c);
                if (!cell.IsShown() || !cell.BestWidth.IsSet() || cell.ColSpan() > 1) continue;
                if (widths[c].type() != QTextLength::VariableLength) continue;
                widths[c] = textLength(cell.BestWidth);
                anyWidth = true;
            }
        if (anyWidth) format.setColumnWidthConstraints(widths);
        return format;
    }

    // A shown cell of a table of rows rows: its format, then its content at its place.
    void writeCell(const RVTable& table, RVTableCell& cell, QTextTableCell target, int rows,
                   const QBrush& rule) {
        QTextTableCellFormat cellFormat = target.format().toTableCellFormat();
        if (!cell.BackgroundImage.isNull())
            cellFormat.setBackground(QBrush(cell.BackgroundImage));
        else if (cell.Color != clNone)
            cellFormat.setBackground(toQColor(cell.Color));
        // A cell without an alignment of its own takes that of the cell it is in.
        QTextCharFormat::VerticalAlignment align = cellAlign_;
        if (cell.VAlign == RVCellVAlign::Middle)
            align = QTextCharFormat::AlignMiddle;
        else if (cell.VAlign == RVCellVAlign::Bottom)
            align = QTextCharFormat::AlignBottom;
        if (align != QTextCharFormat::AlignNormal) cellFormat.setVerticalAlignment(align);
        // Rules between rows: the bottom border of each cell above another row.
        if (table.HRuleWidth > 0 && target.row() + target.rowSpan() < rows) {
            cellFormat.setBottomBorder(table.HRuleWidth);
            cellFormat.setBottomBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            cellFormat.setBottomBorderBrush(rule);
        }
        target.setFormat(cellFormat);
        cursor_.setPosition(target.firstPosition());
        space_ = Space::Start;
        const bool noWrap = noWrap_;
        const QTextCharFormat::VerticalAlignment outerAlign = cellAlign_;
        noWrap_ = noWrap || cell.NoWrap;
        cellAlign_ = align;
        writeData(cell);
        noWrap_ = noWrap;
        cellAlign_ = outerAlign;
        closeRange();
    }

    QTextDocument& document_;
    const RVStyle& sheet_;
    QTextCursor cursor_;
    std::vector<RVRendering::ItemRange>& ranges_;
    std::vector<std::pair<RVData*, int>>& jumps_;
    std::unordered_map<const RVTable*, QTextTable*>& rendered_;
    std::unordered_map<const QTextFrame*, RVTable*>& models_;
    std::vector<QTextBlockFormat> paraFormats_;
    std::vector<QTextCharFormat> runFormats_;
    std::vector<QTextCharFormat> captionFormats_;
    QHash<qint64, QString> imageNames_;
    QHash<const RVTextStyle*, QPointF> strutMetrics_; // ascent, descent
    bool strutAdded_ = false;
    // The block the cursor stands in: a container's first, the empty one after a
    // table (a rule or a paragraph keeps it and starts the next), or taken.
    enum class Space { Start, AfterTable, Taken };
    Space space_ = Space::Start;
    int open_ = -1; // the range of the item the cursor writes after, or -1
    int checkBoxesAdded_ = 0;
    int depth_ = 0;
    // Of the innermost cell that sets them: its lines are not broken; cells,
    // pictures and captions without a vertical alignment of their own take its one.
    bool noWrap_ = false;
    QTextCharFormat::VerticalAlignment cellAlign_ = QTextCharFormat::AlignNormal;
};

} // namespace

RVRendering::RVRendering(RVData& root, const RVStyle& style, const RVRenderOptions& options) : root_(&root) {
    unitCount_ = CountUnits(root);
    document_ = std::make_unique<QTextDocument>();
    document_->setUndoRedoEnabled(false);
    document_->setDocumentMargin(options.DocumentMargin);
    const RVTextStyle& base = style.TextStyle(0);
    QFont font(base.FontName);
    font.setPointSize(style.EffectiveSize(base));
    document_->setDefaultFont(font);

    DocumentWriter writer(*document_, style, ranges_, jumps_, renderedTables_, modelTables_);
    writer.budget = options.UnitLimit > 0 ? options.UnitLimit : -1;
    writer.write(root);
    renderedUnits_ = writer.budget < 0 ? unitCount_ : std::min(unitCount_, options.UnitLimit - writer.budget);

    // The glyphs of the first blocks (what a view shows first) stay after the
    // layout, so that painting them does not shape their text again.
    int cached = 0;
    for (QTextBlock block = document_->begin(); block.isValid() && cached < kCachedBlocks;
         block = block.next(), ++cached)
        block.layout()->setCacheEnabled(true);
    for (size_t i = 0; i < ranges_.size(); ++i) {
        std::vector<int>& index = rangeIndex_[ranges_[i].Data];
        if (static_cast<int>(index.size()) <= ranges_[i].ItemNo)
            index.resize(static_cast<size_t>(ranges_[i].ItemNo) + 1, -1);
        index[static_cast<size_t>(ranges_[i].ItemNo)] = static_cast<int>(i);
    }
}

RVRendering::~RVRendering() = default;

QString RVRendering::Html() const {
    return document_->toHtml();
}

int RVRendering::CountUnits(const RVData& root) {
    int units = 0;
    for (const RVItem& item : root.Items())
        units += item.Type == RVItemType::Table && item.Table && item.Table->TotalRows() > 0
                     ? item.Table->TotalRows()
                     : 1;
    return units;
}

void RVRendering::Layout(qreal width) {
    document_->setTextWidth(width);
    document_->documentLayout()->documentSize();
}

QSizeF RVRendering::Size() const {
    return document_->documentLayout()->documentSize();
}

bool RVRendering::GetJumpPointLocation(int id, RVData*& data, int& itemNo) const {
    if (id < 0 || id >= JumpCount()) return false;
    data = jumps_[static_cast<size_t>(id)].first;
    itemNo = jumps_[static_cast<size_t>(id)].second;
    return true;
}

int RVRendering::JumpIdOf(const RVData* data, int itemNo) const {
    for (size_t i = 0; i < jumps_.size(); ++i)
        if (jumps_[i].first == data && jumps_[i].second == itemNo) return static_cast<int>(i);
    return -1;
}

bool RVRendering::ItemRangeOf(const RVData* data, int itemNo, int& start, int& end) const {
    auto it = rangeIndex_.find(data);
    if (it == rangeIndex_.end() || itemNo < 0 || itemNo >= static_cast<int>(it->second.size())) return false;
    const int index = it->second[static_cast<size_t>(itemNo)];
    if (index < 0) return false;
    start = ranges_[static_cast<size_t>(index)].Start;
    end = ranges_[static_cast<size_t>(index)].End;
    return true;
}

const RVRendering::ItemRange* RVRendering::rangeAt(int position) const {
    auto it = std::upper_bound(ranges_.begin(), ranges_.end(), position,
                               [](int pos, const ItemRange& r) { return pos < r.Start; });
    if (it == ranges_.begin()) return nullptr;
    --it;
    return position < it->End ? &*it : nullptr;
}

qreal RVRendering::cursorX(int position) const {
    const QTextBlock block = document_->findBlock(position);
    const QTextLayout* layout = block.layout();
    if (layout == nullptr) return 0;
    const int rel = position - block.position();
    const QTextLine line = layout->lineForTextPosition(rel);
    if (!line.isValid()) return 0;
    return document_->documentLayout()->blockBoundingRect(block).left() + line.cursorToX(rel);
}

RVHit RVRendering::ItemAt(QPointF point) const {
    QAbstractTextDocumentLayout* layout = document_->documentLayout();
    const int pos = layout->hitTest(point, Qt::ExactHit);
    if (pos < 0) return {root_, -1};
    // The hit is a caret position; the character under the point is the one before or after it.
    const QTextBlock block = document_->findBlock(pos);
    int charPos = pos;
    if (const QTextLayout* tl = block.layout()) {
        const int rel = pos - block.position();
        const QTextLine line = tl->lineForTextPosition(rel);
        if (line.isValid()) {
            if (rel >= line.textStart() + line.textLength())
                charPos = pos - 1;
            else if (rel > line.textStart() && point.x() < cursorX(pos))
                charPos = pos - 1;
        }
    }
    const ItemRange* range = rangeAt(charPos);
    if (range == nullptr) return {nullptr, -1};
    return {range->Data, range->ItemNo};
}

RVHit RVRendering::HitTest(QPointF point) const {
    QAbstractTextDocumentLayout* layout = document_->documentLayout();
    RVHit hit{root_, -1};
    const int pos = layout->hitTest(point, Qt::FuzzyHit);
    if (pos >= 0) {
        QTextCursor cursor(document_.get());
        cursor.setPosition(pos);
        QTextTable* table = cursor.currentTable();
        // A fuzzy hit below or beside a table still lands in it: climb to a table that holds the point.
        while (table != nullptr && !layout->frameBoundingRect(table).contains(point)) {
            QTextFrame* frame = table->parentFrame();
            table = nullptr;
            while (frame != nullptr && table == nullptr) {
                table = qobject_cast<QTextTable*>(frame);
                frame = frame->parentFrame();
            }
        }
        if (table != nullptr) {
            const QTextTableCell cell = table->cellAt(pos);
            RVTable* model = ModelTable(table);
            if (cell.isValid() && model != nullptr)
                if (RVTableCell* modelCell = model->CellAt(cell.row(), cell.column())) hit.Data = modelCell;
        }
    }
    const RVHit item = ItemAt(point);
    if (item.Data != nullptr && item.Data == hit.Data) hit.ItemNo = item.ItemNo;
    return hit;
}

QTextTable* RVRendering::RenderedTable(const RVTable* table) const {
    auto it = renderedTables_.find(table);
    return it == renderedTables_.end() ? nullptr : it->second;
}

RVTable* RVRendering::ModelTable(const QTextFrame* frame) const {
    auto it = modelTables_.find(frame);
    return it == modelTables_.end() ? nullptr : it->second;
}

} // namespace plat
