/*
 * Lays out a body document and an optional header with RVRendering, then paints them page by page
 * onto any painter, a preview image or a printer. FormatPages turns the device's sheet and the
 * margins into layout pixels, renders both documents and fixes the page count and slice height
 * that drawing relies on. DrawPage shows one page by shifting the single tall body layout under a
 * clip. RenderPageImage and Print only set up scale and origin before calling it. Print formats
 * first if there are no pages yet.
 */
#include "platform/richview_print.h"

#include "platform/richview_view.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <vector>

namespace plat {

namespace {

constexpr qreal kLayoutDpi = 96.0;

// A 20 mm margin gives 20 * 96 / 25.4, about 75.6 layout pixels; fractions are kept.
qreal mmToLayout(qreal mm) {
    return mm * kLayoutDpi / 25.4;
}

// Qt lays a paged document out in lazy steps, and each step lays every frame of
// the root flow out again: a body that is one long table costs two full layouts.
// A first step with every block hidden (no text to lay out) leaves the layout at
// or past the table's end, so the whole document then marked changed is laid out
// once, to the same pages. That step is made at the page size straight away: one
// made without pages first walked every table once more.
void paginate(QTextDocument& document, QSizeF page) {
    // Only blocks hidden here are remembered, so one that was already invisible stays so.
    std::vector<QTextBlock> hidden;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        if (block.isVisible()) {
            block.setVisible(false);
            hidden.push_back(block);
        }
    document.setPageSize(page);
    // Called for its effect: Qt creates the layout on demand, and that must happen while the
    // blocks are still hidden.
    document.documentLayout();
    for (QTextBlock& block : hidden) block.setVisible(true);
    // Changing visibility does not itself tell the layout, so without this the blocks would keep
    // their hidden, empty geometry.
    document.markContentsDirty(0, document.characterCount());
}

} // namespace

RVPrint::RVPrint() = default;
RVPrint::~RVPrint() = default;

void RVPrint::AssignSource(RVData& body, const RVStyle& style) {
    body_ = &body;
    bodyStyle_ = &style;
}

void RVPrint::AssignSource(RichView& view) {
    // Static because bodyStyle_ keeps its address after this call returns.
    static const RVStyle emptySheet;
    AssignSource(view.Data(), view.Style != nullptr ? *view.Style : emptySheet);
}

void RVPrint::SetHeader(RVData* header, const RVStyle* style) {
    header_ = header;
    headerStyle_ = style;
}

void RVPrint::SetHeader(RichView* view) {
    if (view == nullptr)
        SetHeader(nullptr, nullptr);
    else
        SetHeader(&view->Data(), view->Style);
}

int RVPrint::FormatPages(QPagedPaintDevice& device) {
    static const RVStyle emptySheet;
    // Cleared before the source check, so a call without a source leaves nothing for DrawPage to
    // draw.
    pageCount_ = 0;
    bodyRendering_.reset();
    headerRendering_.reset();
    if (body_ == nullptr || bodyStyle_ == nullptr) return 0;

    device.setPageMargins(QMarginsF(LeftMarginMM, TopMarginMM, RightMarginMM, BottomMarginMM),
                          QPageLayout::Millimeter);
    // The area is the sheet less our margins whatever the device's page mode,
    // so footers can be drawn into the margins of a full-page printer.
    const QRectF fullMM = device.pageLayout().fullRect(QPageLayout::Millimeter);
    page_ = QSizeF(mmToLayout(fullMM.width()), mmToLayout(fullMM.height()));
    origin_ = QPointF(mmToLayout(LeftMarginMM), mmToLayout(TopMarginMM));
    // Margins wider than the sheet would give a negative size; the floor of 1 keeps it positive.
    area_ = QSizeF(std::max<qreal>(1, mmToLayout(fullMM.width() - LeftMarginMM - RightMarginMM)),
                   std::max<qreal>(1, mmToLayout(fullMM.height() - TopMarginMM - BottomMarginMM)));

    RVRenderOptions options;
    // With no document margin, layout coordinates coincide with the print area.
    options.DocumentMargin = 0;
    headerHeight_ = 0;
    if (header_ != nullptr) {
        headerRendering_ = std::make_unique<RVRendering>(
            *header_, headerStyle_ != nullptr ? *headerStyle_ : emptySheet, options);
        headerRendering_->Layout(area_.width());
        // The header gets at most half the area: of 970 pixels, a 600-pixel header keeps 485 and
        // DrawPage clips the rest.
        headerHeight_ = std::min(headerRendering_->Size().height(), area_.height() / 2);
    }
    bodyPageHeight_ = area_.height() - headerHeight_;
    bodyRendering_ = std::make_unique<RVRendering>(*body_, *bodyStyle_, options);
    // Must come before pagination, since picture sizes decide line heights and so page breaks.
    if (ClampPictures) clampPictures();
    paginate(bodyRendering_->Document(), QSizeF(area_.width(), bodyPageHeight_));
    pageCount_ = bodyRendering_->Document().pageCount();
    return pageCount_;
}

void RVPrint::clampPictures() {
    QTextDocument& doc = bodyRendering_->Document();
    const qreal maxW = area_.width();
    const qreal maxH = std::max<qreal>(1, bodyPageHeight_ - 2);
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !fragment.charFormat().isImageFormat()) continue;
            QTextImageFormat format = fragment.charFormat().toImageFormat();
            const qreal w = format.width(), h = format.height();
            // Pictures without an explicit size are left alone, which also keeps the divisions
            // below from dividing by zero.
            if (w <= 0 || h <= 0) continue;
            // For a 640 by 900 limit, a 1280 by 600 picture gets min(1, 0.5, 1.5) = 0.5 and
            // becomes 640 by 300. The 1.0 prevents enlarging.
            const qreal factor = std::min({1.0, maxW / w, maxH / h});
            if (factor >= 1.0) continue;
            format.setWidth(w * factor);
            format.setHeight(h * factor);
            QTextCursor cursor(&doc);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            cursor.setCharFormat(format);
        }
    }
}

QImage RVPrint::RenderPageImage(int pageNo, qreal zoom) {
    const QSize size(std::max(1, qRound(page_.width() * zoom)), std::max(1, qRound(page_.height() * zoom)));
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Scaling comes before the translation so that origin_ is measured in layout pixels at any
    // zoom.
    painter.scale(zoom, zoom);
    painter.translate(origin_);
    DrawPage(painter, pageNo, true);
    return image;
}

void RVPrint::DrawPage(QPainter& painter, int pageNo, bool preview) {
    if (!bodyRendering_ || pageNo < 1 || pageNo > pageCount_) return;
    QAbstractTextDocumentLayout::PaintContext context;
    // Text without a colour of its own prints black, whatever the application's palette.
    context.palette.setColor(QPalette::Text, Qt::black);
    if (headerRendering_) {
        painter.save();
        context.clip = QRectF(0, 0, area_.width(), headerHeight_);
        painter.setClipRect(context.clip);
        headerRendering_->Document().documentLayout()->draw(&painter, context);
        painter.restore();
    }
    painter.save();
    // Page 3 with an 800-pixel body starts at 1600 in the layout. Moving up by that and down by
    // the header height puts the slice 1600 to 2400 right below the header.
    const qreal top = (pageNo - 1) * bodyPageHeight_;
    painter.translate(0, headerHeight_ - top);
    context.clip = QRectF(0, top, area_.width(), bodyPageHeight_);
    painter.setClipRect(context.clip);
    bodyRendering_->Document().documentLayout()->draw(&painter, context);
    painter.restore();
    // Runs after restore, so the callback is free of the body's shift and clip.
    if (OnPagePrepaint) OnPagePrepaint(this, pageNo, painter, preview, QRectF(QPointF(0, 0), area_));
}

bool RVPrint::Print(QPrinter& printer) {
    // Pages already laid out are reused as they are; after changing source, margins or paper, call
    // FormatPages first.
    if (pageCount_ == 0) FormatPages(printer);
    if (pageCount_ == 0) return false;
    int from = printer.fromPage();
    int to = printer.toPage();
    // Qt reports 0 for both ends when no range is set.
    if (from <= 0 && to <= 0) {
        from = 1;
        to = pageCount_;
    }
    // With 5 pages, a range of 4 to 9 prints 4 to 5, and 8 to 9 prints page 5 alone.
    from = std::clamp(from, 1, pageCount_);
    to = std::clamp(to, from, pageCount_);
    const int copies = printer.supportsMultipleCopies() ? 1 : std::max(printer.copyCount(), 1);
    const bool collate = printer.collateCopies();

    // Full-page mode puts the painter's origin at the sheet's corner, so the
    // footer and header can use the margins.
    printer.setFullPage(true);
    QPainter painter;
    if (!painter.begin(&printer)) return false;
    // At 600 dpi one layout pixel becomes 6.25 device pixels.
    const qreal scale = printer.resolution() / kLayoutDpi;
    bool first = true;
    bool stopped = false;
    const int total = (to - from + 1) * copies;
    int done = 0;
    auto printOne = [&](int page) {
        // Asked before the sheet is counted, so the first call reports 0 done. After a refusal the
        // remaining loop passes do nothing.
        if (stopped || (OnProgress && !OnProgress(done, total))) {
            stopped = true;
            return;
        }
        ++done;
        // The painter's begin already opened the first sheet; a new page there would leave a blank
        // one.
        if (!first) printer.newPage();
        first = false;
        painter.save();
        painter.scale(scale, scale);
        painter.translate(origin_);
        DrawPage(painter, page, false);
        painter.restore();
    };
    // Two copies of three pages come out as 1 2 3 1 2 3 collated, otherwise as 1 1 2 2 3 3.
    if (collate) {
        for (int c = 0; c < copies; ++c)
            for (int page = from; page <= to; ++page)
                printOne(page);
    } else {
        for (int page = from; page <= to; ++page)
            for (int c = 0; c < copies; ++c)
                printOne(page);
    }
    if (stopped) {
        printer.abort();
        painter.end();
        return false;
    }
    return painter.end();
}

} // namespace plat
