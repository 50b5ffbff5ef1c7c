#include "platform/richview_render.h"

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

// What an item (or a strut, ref -1) puts into the document, in document order.
struct RVToken {
    int ref = -1;
    QString text;
};

namespace {

// The paragraph style a reference's item opens: -1 a paragraph without a known
// style (no margins), kNoParagraph for an item inside a paragraph.
constexpr int kNoParagraph = -2;

// Blocks whose shaped glyphs a rendering keeps: a first screen and then some.
constexpr int kCachedBlocks = 400;

QString htmlColor(TColor color) {
    return toQColor(color).name();
}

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

QString fontFamilies(const QString& face) {
    const QString alias = fontAlias(face);
    QString families = QLatin1Char('\'') + face + QLatin1Char('\'');
    if (!alias.isEmpty()) families += QLatin1String(",'") + alias + QLatin1Char('\'');
    return families;
}

QString textCss(const RVStyle& sheet, const RVTextStyle& s) {
    QString css;
    css.reserve(160);
    css += QLatin1String("font-family:") + fontFamilies(s.FontName);
    css += QLatin1String(";font-size:") + QString::number(sheet.EffectiveSize(s)) + QLatin1String("pt");
    css += s.Bold ? QLatin1String(";font-weight:700") : QLatin1String(";font-weight:400");
    css += s.Italic ? QLatin1String(";font-style:italic") : QLatin1String(";font-style:normal");
    if (s.Underline && s.StrikeOut)
        css += QLatin1String(";text-decoration:underline line-through");
    else if (s.Underline)
        css += QLatin1String(";text-decoration:underline");
    else if (s.StrikeOut)
        css += QLatin1String(";text-decoration:line-through");
    else
        css += QLatin1String(";text-decoration:none");
    css += QLatin1String(";color:") + htmlColor(s.Color);
    if (s.BackColor != clNone) css += QLatin1String(";background-color:") + htmlColor(s.BackColor);
    if (s.VAlign == RVVAlign::Superscript)
        css += QLatin1String(";vertical-align:super");
    else if (s.VAlign == RVVAlign::Subscript)
        css += QLatin1String(";vertical-align:sub");
    return css;
}

QString paraCss(const RVParaStyle& p) {
    QString css =
        QStringLiteral(
            "margin-top:%1px;margin-bottom:%2px;margin-left:%3px;margin-right:%4px;text-indent:%5px")
            .arg(p.SpaceBefore)
            .arg(p.SpaceAfter)
            .arg(p.LeftIndent)
            .arg(p.RightIndent)
            .arg(p.FirstIndent);
    switch (p.Alignment) {
    case RVAlignment::Left:
        break;
    case RVAlignment::Right:
        css += QLatin1String(";text-align:right");
        break;
    case RVAlignment::Center:
        css += QLatin1String(";text-align:center");
        break;
    case RVAlignment::Justify:
        css += QLatin1String(";text-align:justify");
        break;
    }
    if (p.Background != clNone) css += QLatin1String(";background-color:") + htmlColor(p.Background);
    return css;
}

QString widthAttr(const RVWidth& w) {
    if (!w.IsSet()) return {};
    return QLatin1String(" width=\"") + QString::number(w.Value) +
           (w.Percent ? QLatin1String("%\"") : QLatin1String("\""));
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

// Images come from the rendering's own table; the URL fragment names the item only.
class ImageDocument : public QTextDocument {
public:
    QHash<QString, QVariant> images;

protected:
    QVariant loadResource(int type, const QUrl& name) override {
        if (type == QTextDocument::ImageResource) {
            QUrl plain = name;
            plain.setFragment({});
            auto it = images.constFind(plain.toString());
            if (it != images.constEnd()) return *it;
        }
        return QTextDocument::loadResource(type, name);
    }
};

const QChar kObject(QChar::ObjectReplacementCharacter);

// Writes the model as HTML, numbering the items and collecting images and tables.
// With anchors every item names itself in the document; without, the items are
// found again by the order and the text of their tokens, which the parser spends
// far less on.
class HtmlWriter {
public:
    HtmlWriter(const RVStyle& sheet, std::vector<std::pair<RVData*, int>>& refs, std::vector<int>& refParas,
               std::vector<RVTable*>& tables, std::vector<std::pair<RVData*, int>>& jumps)
        : sheet_(sheet), refs_(refs), tables_(tables), jumps_(jumps), refParas_(refParas) {
        textCss_.reserve(static_cast<size_t>(sheet.TextStyleCount()));
        for (const RVTextStyle& s : sheet.TextStyles)
            textCss_.push_back(textCss(sheet, s));
        for (const RVParaStyle& p : sheet.ParaStyles)
            paraCss_.push_back(paraCss(p));
    }

    QString html;
    std::vector<std::pair<QUrl, QImage>> resources;

    // Units left to write at the top level; negative: no limit.
    int budget = -1;
    bool anchors = false;
    std::vector<RVToken> tokens;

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
                html += QLatin1String("<hr");
                if (item.BreakWidth > 0)
                    html += QLatin1String(" style=\"border-width:") + QString::number(item.BreakWidth) +
                            QLatin1String("px\"");
                html += QLatin1String("/>");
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
            html += QLatin1String("<p style=\"margin:0px\">");
            writeStrut(strut);
            html += QLatin1String("</p>");
        }
        --depth_;
    }

private:
    const QString& textCssOf(int styleNo) const {
        static const QString none;
        if (textCss_.empty()) return none;
        if (styleNo < 0 || styleNo >= static_cast<int>(textCss_.size())) styleNo = 0;
        return textCss_[static_cast<size_t>(styleNo)];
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

    void openParagraph(const RVData& data, int first, int paraNo, int strut) {
        bool shows = false;
        for (int i = first; !shows && i < data.ItemCount(); ++i) {
            const RVItem& item = data.Item(i);
            if (i > first &&
                (item.StartsParagraph() || item.Type == RVItemType::Table || item.Type == RVItemType::Break))
                break;
            if (showsSomething(item)) shows = true;
        }
        const bool empty = !shows && strut <= 0;
        const bool known = paraNo >= 0 && paraNo < static_cast<int>(paraCss_.size());
        if (shows) {
            // Its first item names it: the rendering gives the block its style after parsing.
            html += QLatin1String("<p>");
            pendingPara_ = known ? paraNo : -1;
        } else {
            html += QLatin1String("<p style=\"");
            html += known ? paraCss_[static_cast<size_t>(paraNo)] : QLatin1String("margin:0px");
            if (empty) {
                // An empty line keeps the height of its text style.
                const RVTextStyle& s = sheet_.TextStyle(data.Item(first).StyleNo);
                html += QLatin1String(";-qt-paragraph-type:empty;font-size:") +
                        QString::number(sheet_.EffectiveSize(s)) + QLatin1String("pt");
            }
            html += QLatin1String("\">");
        }
        if (strut > 0) writeStrut(strut, &sheet_.TextStyle(data.Item(first).StyleNo));
    }

    void closeParagraph(bool& open) {
        if (!open) return;
        html += QLatin1String("</p>");
        open = false;
    }

    // A minimum row height: 1-pixel-wide transparent pictures. With the text style
    // of the line they centre its text: one stands on the baseline and makes the
    // room above the text, one centred on the baseline (as Qt centres pictures)
    // the room below it.
    void writeStrut(int height, const RVTextStyle* style = nullptr) {
        if (!strutAdded_) {
            QImage strut(1, 1, QImage::Format_ARGB32_Premultiplied);
            strut.fill(Qt::transparent);
            resources.emplace_back(QUrl(QStringLiteral("rvstrut:")), strut);
            strutAdded_ = true;
        }
        // Attributes, not inline CSS: Qt parses them far faster. An image without
        // align sits on the baseline.
        auto img = [&](int h, bool middle) {
            tokens.push_back({-1, QString(kObject)});
            html += QLatin1String("<img src=\"rvstrut:\" width=\"1\" height=\"") + QString::number(h) +
                    (middle ? QLatin1String("\" align=\"middle\"/>") : QLatin1String("\"/>"));
        };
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
        resources.emplace_back(QUrl(name), image);
        return name;
    }

    QString checkBoxUrl(bool checked, bool enabled) {
        const int index = (checked ? 1 : 0) + (enabled ? 2 : 0);
        const QString name = QLatin1String("rvcheck:") + QString::number(index);
        if ((checkBoxesAdded_ & (1 << index)) == 0) {
            resources.emplace_back(QUrl(name), checkBoxImage(checked, enabled));
            checkBoxesAdded_ |= 1 << index;
        }
        return name;
    }

    // An image names its item in its own URL: the parser gives images no anchor names.
    QString refUrl(const QString& imageName, RVData& data, int itemNo, QString text) {
        tokens.push_back({static_cast<int>(refs_.size()), std::move(text)});
        const QString url =
            anchors ? imageName + QLatin1String("#") + QString::number(refs_.size()) : imageName;
        addRef(data, itemNo);
        return url;
    }

    void addRef(RVData& data, int itemNo) {
        refs_.emplace_back(&data, itemNo);
        refParas_.push_back(pendingPara_);
        pendingPara_ = kNoParagraph;
    }

    // A bare anchor: inline styles on every run made parsing several times slower
    // (also a style sheet with classes); the rendering formats the runs after parsing.
    void openAnchor(RVData& data, int itemNo) {
        tokens.push_back({static_cast<int>(refs_.size()), data.Item(itemNo).Text});
        if (anchors)
            html += QLatin1String("<a href=\"") + QString::number(refs_.size()) + QLatin1String("\">");
        addRef(data, itemNo);
    }

    void writeInline(RVData& data, int itemNo) {
        RVItem& item = data.Item(itemNo);
        if (!showsSomething(item)) return;
        switch (item.Type) {
        case RVItemType::Text:
            openAnchor(data, itemNo);
            html += item.Text.toHtmlEscaped();
            if (anchors) html += QLatin1String("</a>");
            if (sheet_.TextStyle(item.StyleNo).Jump) jumps_.emplace_back(&data, itemNo);
            break;
        case RVItemType::Picture:
        case RVItemType::Bullet: {
            const QImage image = item.Image();
            const int w = item.Width > 0 ? item.Width : image.width();
            const int h = item.Height > 0 ? item.Height : image.height();
            html += QLatin1String("<img src=\"") + refUrl(imageUrl(image), data, itemNo, QString(kObject)) +
                    QLatin1String("\" width=\"") + QString::number(w) + QLatin1String("\" height=\"") +
                    QString::number(h) + QLatin1Char('"');
            if (item.VCenter) html += QLatin1String(" align=\"middle\"");
            html += QLatin1String("/>");
            break;
        }
        case RVItemType::CheckBox:
            html += QLatin1String("<img src=\"") +
                    refUrl(checkBoxUrl(item.Checked, item.Enabled), data, itemNo,
                           kObject + QLatin1Char(' ') + item.Text) +
                    QLatin1String("\" width=\"13\" height=\"13\" align=\"middle\"/>");
            html += QLatin1String("<span style=\"") + textCssOf(item.StyleNo) + QLatin1String("\"> ") +
                    item.Text.toHtmlEscaped() + QLatin1String("</span>");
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
        if (rows == 0 || table.ColCount() == 0) return;
        tables_.push_back(&table);
        html += QLatin1String("<table border=\"") + QString::number(std::max(table.BorderWidth, 0)) +
                QLatin1String("\" cellspacing=\"") +
                QString::number(std::max({table.CellHSpacing, table.CellVSpacing, 0})) +
                QLatin1String("\" cellpadding=\"") + QString::number(std::max(table.CellPadding, 0)) +
                QLatin1Char('"');
        html += widthAttr(table.BestWidth);
        if (table.Color != clNone)
            html += QLatin1String(" bgcolor=\"") + htmlColor(table.Color) + QLatin1Char('"');
        if (!table.BackgroundImage.isNull())
            html += QLatin1String(" background=\"") + imageUrl(table.BackgroundImage) + QLatin1Char('"');
        html += QLatin1Char('>');
        for (int r = 0; r < rows; ++r) {
            html += QLatin1String("<tr>");
            for (int c = 0; c < table.ColCount(); ++c) {
                RVTableCell& cell = table.Cells(r, c);
                if (!cell.IsShown()) continue;
                html += QLatin1String("<td");
                if (cell.ColSpan() > 1)
                    html += QLatin1String(" colspan=\"") + QString::number(cell.ColSpan()) + QLatin1Char('"');
                if (const int span = std::min(cell.RowSpan(), rows - r); span > 1)
                    html += QLatin1String(" rowspan=\"") + QString::number(span) + QLatin1Char('"');
                // The cell's colour comes with its format: parsed from the text, it cost more.
                html += widthAttr(cell.BestWidth);
                if (cell.VAlign == RVCellVAlign::Middle)
                    html += QLatin1String(" valign=\"middle\"");
                else if (cell.VAlign == RVCellVAlign::Bottom)
                    html += QLatin1String(" valign=\"bottom\"");
                if (!cell.BackgroundImage.isNull())
                    html +=
                        QLatin1String(" background=\"") + imageUrl(cell.BackgroundImage) + QLatin1Char('"');
                html += QLatin1Char('>');
                writeData(cell);
                html += QLatin1String("</td>");
            }
            html += QLatin1String("</tr>");
        }
        html += QLatin1String("</table>");
    }

    const RVStyle& sheet_;
    std::vector<std::pair<RVData*, int>>& refs_;
    std::vector<RVTable*>& tables_;
    std::vector<std::pair<RVData*, int>>& jumps_;
    std::vector<QString> textCss_;
    std::vector<QString> paraCss_;
    std::vector<int>& refParas_;
    int pendingPara_ = kNoParagraph;
    QHash<qint64, QString> imageNames_;
    QHash<const RVTextStyle*, QPointF> strutMetrics_; // ascent, descent
    bool strutAdded_ = false;
    int checkBoxesAdded_ = 0;
    int depth_ = 0;
};

} // namespace

RVRendering::RVRendering(RVData& root, const RVStyle& style, const RVRenderOptions& options) : root_(&root) {
    unitCount_ = CountUnits(root);
    // Items are found by their order first; a text the parser does not keep as
    // written (line breaks, say) needs the anchors.
    if (!build(style, options, false)) build(style, options, true);
    mapTables();
    applyFormats(style);
}

bool RVRendering::build(const RVStyle& style, const RVRenderOptions& options, bool anchors) {
    refs_.clear();
    refParas_.clear();
    blockParas_.clear();
    tables_.clear();
    ranges_.clear();
    rangeIndex_.clear();
    jumps_.clear();
    auto document = std::make_unique<ImageDocument>();
    ImageDocument& images = *document;
    document_ = std::move(document);
    HtmlWriter writer(style, refs_, refParas_, tables_, jumps_);
    writer.anchors = anchors;
    writer.budget = options.UnitLimit > 0 ? options.UnitLimit : -1;
    writer.html.reserve(4096);
    writer.html += QLatin1String("<html><body style=\"white-space:pre-wrap\">");
    writer.writeData(*root_);
    renderedUnits_ = writer.budget < 0 ? unitCount_ : std::min(unitCount_, options.UnitLimit - writer.budget);
    writer.html += QLatin1String("</body></html>");
    html_ = std::move(writer.html);

    document_->setUndoRedoEnabled(false);
    document_->setDocumentMargin(options.DocumentMargin);
    const RVTextStyle& base = style.TextStyle(0);
    QFont font(base.FontName);
    font.setPointSize(style.EffectiveSize(base));
    document_->setDefaultFont(font);
    document_->setHtml(html_);
    for (const auto& [url, image] : writer.resources)
        images.images.insert(url.toString(), QVariant(image));

    // The glyphs of the first blocks (what a view shows first) stay after the
    // layout, so that painting them does not shape their text again.
    int cached = 0;
    for (QTextBlock block = document_->begin(); block.isValid() && cached < kCachedBlocks;
         block = block.next(), ++cached)
        block.layout()->setCacheEnabled(true);
    if (anchors)
        mapFragments();
    else if (!mapTokens(writer.tokens))
        return false;
    for (size_t i = 0; i < ranges_.size(); ++i) {
        std::vector<int>& index = rangeIndex_[ranges_[i].Data];
        if (static_cast<int>(index.size()) <= ranges_[i].ItemNo)
            index.resize(static_cast<size_t>(ranges_[i].ItemNo) + 1, -1);
        index[static_cast<size_t>(ranges_[i].ItemNo)] = static_cast<int>(i);
    }
    return true;
}

RVRendering::~RVRendering() = default;

int RVRendering::CountUnits(const RVData& root) {
    int units = 0;
    for (const RVItem& item : root.Items())
        units += item.Type == RVItemType::Table && item.Table && item.Table->TotalRows() > 0
                     ? item.Table->TotalRows()
                     : 1;
    return units;
}

void RVRendering::mapFragments() {
    // An item runs from its first marked character to the next item's or the end
    // of its block, so a check box's caption belongs to its box.
    ranges_.clear();
    ranges_.reserve(refs_.size());
    for (QTextBlock block = document_->begin(); block.isValid(); block = block.next()) {
        const int blockEnd = block.position() + block.length() - 1;
        ItemRange* open = nullptr;
        int openRef = -1;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            QString name;
            if (format.isImageFormat()) {
                const QString url = format.toImageFormat().name();
                const qsizetype hash = url.lastIndexOf(QLatin1Char('#'));
                if (hash >= 0) name = url.mid(hash + 1);
            } else if (format.isAnchor()) {
                name = format.anchorHref();
            }
            if (name.isEmpty()) continue;
            bool ok = false;
            const int ref = name.toInt(&ok);
            if (!ok || ref < 0 || ref >= static_cast<int>(refs_.size())) continue;
            if (ref == openRef) continue;
            openRef = ref;
            if (open != nullptr) open->End = fragment.position();
            if (open == nullptr && refParas_[static_cast<size_t>(ref)] != kNoParagraph)
                blockParas_.emplace_back(block.position(), refParas_[static_cast<size_t>(ref)]);
            const auto& [data, itemNo] = refs_[static_cast<size_t>(ref)];
            ranges_.push_back({fragment.position(), blockEnd, data, itemNo});
            open = &ranges_.back();
        }
    }
}

bool RVRendering::mapTokens(const std::vector<RVToken>& tokens) {
    // The blocks hold the tokens' texts one after another; an item runs to the
    // next item or the end of its block, as mapFragments has it.
    ranges_.reserve(refs_.size());
    size_t next = 0;
    for (QTextBlock block = document_->begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        const int blockEnd = block.position() + block.length() - 1;
        ItemRange* open = nullptr;
        qsizetype at = 0;
        while (at < text.size()) {
            if (next >= tokens.size()) return false;
            const RVToken& token = tokens[next++];
            if (QStringView(text).mid(at, token.text.size()) != token.text) return false;
            const int position = block.position() + static_cast<int>(at);
            at += token.text.size();
            if (token.ref < 0) continue;
            if (open != nullptr) open->End = position;
            if (open == nullptr && refParas_[static_cast<size_t>(token.ref)] != kNoParagraph)
                blockParas_.emplace_back(block.position(), refParas_[static_cast<size_t>(token.ref)]);
            const auto& [data, itemNo] = refs_[static_cast<size_t>(token.ref)];
            ranges_.push_back({position, blockEnd, data, itemNo});
            open = &ranges_.back();
        }
    }
    return next == tokens.size();
}

void RVRendering::mapTables() {
    size_t next = 0;
    // Depth first, children in document order: the order the writer emitted the tables in.
    std::vector<QTextTable*> ordered;
    auto visit = [&](auto&& self, QTextFrame* frame) -> void {
        for (QTextFrame* child : frame->childFrames()) {
            if (auto* table = qobject_cast<QTextTable*>(child)) ordered.push_back(table);
            self(self, child);
        }
    };
    visit(visit, document_->rootFrame());
    Q_ASSERT(ordered.size() == tables_.size());
    for (QTextTable* table : ordered) {
        if (next >= tables_.size()) break;
        renderedTables_[tables_[next]] = table;
        modelTables_[table] = tables_[next];
        ++next;
    }
}

void RVRendering::applyFormats(const RVStyle& style) {
    QTextCursor cursor(document_.get());
    // One edit for all the changes: each change on its own finishes an edit and
    // places the cursor on its line.
    struct Edit {
        QTextCursor& cursor;
        explicit Edit(QTextCursor& c) : cursor(c) { cursor.beginEditBlock(); }
        ~Edit() { cursor.endEditBlock(); }
    } edit(cursor);
    // Paragraph styles, on the blocks their first items name.
    std::vector<QTextBlockFormat> paraFormats(static_cast<size_t>(style.ParaStyleCount()) + 1);
    for (int i = -1; i < style.ParaStyleCount(); ++i) {
        QTextBlockFormat& format = paraFormats[static_cast<size_t>(i + 1)];
        const RVParaStyle p = i >= 0 ? style.ParaStyle(i) : RVParaStyle{};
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
    for (const auto& [position, paraNo] : blockParas_) {
        cursor.setPosition(position);
        cursor.mergeBlockFormat(paraFormats[static_cast<size_t>(paraNo + 1)]);
    }
    // Table frames, cell colours, background pictures (tiled from each frame's
    // corner) and row rules, which the HTML import leaves out.
    for (const auto& [model, rendered] : renderedTables_) {
        QTextTableFormat format = rendered->format();
        format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        format.setBorderBrush(toQColor(model->BorderColor));
        if (!model->BackgroundImage.isNull()) format.setBackground(QBrush(model->BackgroundImage));
        rendered->setFormat(format);
        // A prefix renders fewer rows than the model has.
        const int rows = std::min(model->RowCount(), rendered->rows());
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < model->ColCount(); ++c) {
                const RVTableCell& cell = model->Cells(r, c);
                if (!cell.IsShown()) continue;
                QTextTableCell target = rendered->cellAt(r, c);
                if (!cell.BackgroundImage.isNull() || cell.Color != clNone) {
                    QTextTableCellFormat format = target.format().toTableCellFormat();
                    format.setBackground(!cell.BackgroundImage.isNull() ? QBrush(cell.BackgroundImage)
                                                                        : QBrush(toQColor(cell.Color)));
                    target.setFormat(format);
                }
                if (cell.NoWrap) {
                    // The table layout then counts each line's whole width as the column's minimum.
                    QTextBlockFormat unbroken;
                    unbroken.setNonBreakableLines(true);
                    QTextCursor blocks = target.firstCursorPosition();
                    blocks.setPosition(target.lastCursorPosition().position(), QTextCursor::KeepAnchor);
                    blocks.mergeBlockFormat(unbroken);
                }
            }
        // Rules between table rows: the bottom border of each cell above another row.
        if (model->HRuleWidth <= 0) continue;
        const QBrush rule(toQColor(model->HRuleColor));
        for (int r = 0; r + 1 < rendered->rows(); ++r)
            for (int c = 0; c < rendered->columns(); ++c) {
                QTextTableCell cell = rendered->cellAt(r, c);
                if (cell.row() + cell.rowSpan() >= rendered->rows()) continue;
                QTextTableCellFormat format = cell.format().toTableCellFormat();
                format.setBottomBorder(model->HRuleWidth);
                format.setBottomBorderStyle(QTextFrameFormat::BorderStyle_Solid);
                format.setBottomBorderBrush(rule);
                cell.setFormat(format);
            }
    }
    // Text styles, with dotted underlines and raised text, which the HTML subset cannot express.
    std::vector<QTextCharFormat> textFormats;
    textFormats.reserve(static_cast<size_t>(style.TextStyleCount()));
    for (const RVTextStyle& s : style.TextStyles) {
        QTextCharFormat& format = textFormats.emplace_back();
        QStringList families{s.FontName};
        if (const QString alias = fontAlias(s.FontName); !alias.isEmpty()) families << alias;
        format.setFontFamilies(families);
        format.setFontPointSize(style.EffectiveSize(s));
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
        if (s.Underline && s.DottedUnderline) format.setUnderlineStyle(QTextCharFormat::DotLine);
        if (s.VShift != 0) {
            // Qt takes the offset in percent of the font's height.
            const QFontMetricsF metrics(format.font());
            const qreal height = metrics.ascent() + metrics.descent();
            if (height > 0) format.setBaselineOffset(100.0 * s.VShift / height);
        }
    }
    if (textFormats.empty()) return;
    for (const ItemRange& range : ranges_) {
        const RVItem& item = range.Data->Item(range.ItemNo);
        if (item.Type != RVItemType::Text) continue;
        const int styleNo = item.StyleNo >= 0 && item.StyleNo < style.TextStyleCount() ? item.StyleNo : 0;
        cursor.setPosition(range.Start);
        cursor.setPosition(range.End, QTextCursor::KeepAnchor);
        // Set, not merged: anchors only named the items for mapFragments, and
        // without them the items of a style share one format, whose font the
        // layout resolves once, and neighbours of a style shape as one run.
        cursor.setCharFormat(textFormats[static_cast<size_t>(styleNo)]);
    }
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
