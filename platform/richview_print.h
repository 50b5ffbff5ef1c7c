// Pagination of a rich-text document for printing and preview: a body
// document split into pages below an optional header document that repeats at
// the top of every page, and a per-page callback for footers. Tables split
// across pages. Layout happens in pixels of a 96 dpi screen, so a page looks
// like the view; drawing scales to the device's resolution.
//
// The body and header models are not owned and must stay unchanged between
// FormatPages() and the last DrawPage()/Print().
#pragma once

#include "platform/richview_document.h"
#include "platform/richview_render.h"
#include "platform/richview_style.h"

#include <QRectF>

#include <functional>
#include <memory>

class QPagedPaintDevice;
class QPainter;
class QPrinter;

namespace plat {

class RichView;

class RVPrint {
public:
    RVPrint();
    ~RVPrint();

    double LeftMarginMM = 20;
    double RightMarginMM = 20;
    double TopMarginMM = 20;
    double BottomMarginMM = 20;
    // Pictures wider than the print area, or taller than a page's body, are
    // shown scaled down to fit (the aspect kept).
    bool ClampPictures = true;

    // Called for every printed and previewed page after its content, with the
    // painter in layout pixels and its origin at the top-left of the print area.
    std::function<void(RVPrint* Sender, int PageNo, QPainter& Canvas, bool Preview, QRectF PrintArea)>
        OnPagePrepaint;

    void AssignSource(RVData& body, const RVStyle& style);
    void AssignSource(RichView& view);
    void SetHeader(RVData* header, const RVStyle* style);
    void SetHeader(RichView* view);

    // Applies the margins to the device and lays the pages out for its page
    // size; returns the page count (0 without a source).
    int FormatPages(QPagedPaintDevice& device);
    int PagesCount() const { return pageCount_; }
    // The print area in layout pixels.
    QSizeF PrintAreaSize() const { return area_; }
    // The whole sheet in layout pixels, and the print area's top-left on it.
    QSizeF PageSize() const { return page_; }
    QPointF PrintAreaOrigin() const { return origin_; }

    // Draws page pageNo (1-based); the painter is in layout pixels with its
    // origin at the print area's top-left.
    void DrawPage(QPainter& painter, int pageNo, bool preview = false);
    // The whole sheet of page pageNo on white at zoom (1 = layout pixels), for a preview.
    QImage RenderPageImage(int pageNo, qreal zoom);
    // Before each printed sheet: how many are done of how many; false stops the print.
    std::function<bool(int Done, int Total)> OnProgress;

    // Prints the printer's page range (all pages when it is unset), making the
    // copies itself when the printer cannot. False when nothing could be painted
    // or OnProgress stopped the print (the print job is then aborted).
    bool Print(QPrinter& printer);

private:
    RVData* body_ = nullptr;
    const RVStyle* bodyStyle_ = nullptr;
    RVData* header_ = nullptr;
    const RVStyle* headerStyle_ = nullptr;
    std::unique_ptr<RVRendering> bodyRendering_;
    std::unique_ptr<RVRendering> headerRendering_;
    void clampPictures();

    QSizeF area_;
    QSizeF page_;
    QPointF origin_;
    qreal headerHeight_ = 0;
    qreal bodyPageHeight_ = 0;
    int pageCount_ = 0;
};

} // namespace plat
