// The rich-text view widget: shows a document model (RVData) in the styles of
// a style sheet, laid out to the width of the view. Links (items in a jump
// style) take their hover colours and the hand cursor under the mouse and
// report a click through OnJump with a jump id that GetJumpPointLocation turns
// back into (container, item). Every mouse release is reported through
// OnRVMouseUp with viewport coordinates; GetItemAt hit-tests them (scroll
// offset included) down to the innermost table cell.
//
// Fill the model through Data() or the Add* calls, then call Format(): the view
// shows what the last Format() rendered. Clear() also drops the shown document.
// Format() keeps the vertical scroll position (clamped to the new height);
// ScrollToTop() moves to the top.
//
// A long document is rendered as a prefix that covers what is shown; scrolling
// past its end renders a longer prefix, and the scroll range counts the units
// not rendered yet at the mean height of those rendered. Deferred table rows are
// built as a prefix reaches them.
// Printing renders the model itself, whole.
#pragma once

#include "platform/richview_document.h"
#include "platform/richview_render.h"
#include "platform/richview_style.h"

#include <QAbstractScrollArea>

#include <functional>
#include <memory>

class QMenu;

namespace plat {

class RichView : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit RichView(QWidget* parent = nullptr);
    ~RichView() override;

    // The style sheet; not owned, set before Format().
    RVStyle* Style = nullptr;
    RVRenderOptions Options;
    // Opened on a right-button release, after OnRVMouseUp has run. Not owned.
    QMenu* PopupMenu = nullptr;
    // False: links look like links but a click reports no jump (coupon, preview).
    bool JumpsEnabled = true;

    std::function<void(RichView* Sender, int id)> OnJump;
    // Not called for a release whose jump handler rendered the view again: the
    // point would hit the new document, not what the user clicked.
    std::function<void(RichView* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int ItemNo,
                       int X, int Y)>
        OnRVMouseUp;

    RVData& Data() { return root_; }
    const RVData& Data() const { return root_; }

    void Clear();
    int AddNL(const QString& text, int styleNo, int paraNo, int tag = 0) {
        return root_.AddNL(text, styleNo, paraNo, tag);
    }
    int AddTextNL(const QString& text, int styleNo, int firstParaNo, int otherParaNo, int tag = 0) {
        return root_.AddTextNL(text, styleNo, firstParaNo, otherParaNo, tag);
    }
    int AddPicture(const QImage& picture, int tag, int paraNo, bool vcenter = false, int width = 0,
                   int height = 0) {
        return root_.AddPicture(picture, tag, paraNo, vcenter, width, height);
    }
    int AddBullet(const RVImageList* list, int imageIndex, int tag, int paraNo) {
        return root_.AddBullet(list, imageIndex, tag, paraNo);
    }
    RVTable* AddTable(std::unique_ptr<RVTable> table, const QString& name = QStringLiteral("table"),
                      int tag = 0) {
        return root_.AddTable(std::move(table), name, tag);
    }
    int AddBreak(int width = 1, TColor color = clNone) { return root_.AddBreak(width, color); }

    // Renders the model and lays it out; keeps the vertical position.
    void Format();
    // The same after partial changes of the model.
    void Reformat() { Format(); }
    void ScrollToTop() { ScrollTo(0); }
    void ScrollTo(int y);
    int VScrollPos() const;
    int HScrollPos() const;
    // Document height in pixels of the last Format(); an estimate while only a
    // prefix is rendered.
    int DocumentHeight() const;
    // Renders far enough to show the document down to y (document pixels).
    void EnsureRendered(int y);

    TColor Color() const { return color_; }
    void SetColor(TColor color);
    // True: never scroll sideways (content wider than the view is cut).
    void SetNoHScroll(bool on);

    bool GetJumpPointLocation(int id, RVData*& data, int& itemNo) const;
    // Viewport coordinates; the scroll offset is added here.
    RVHit GetItemAt(QPoint viewportPoint) const;
    // The link item under the mouse, if any.
    RVHit HoveredItem() const { return hovered_; }
    // Counts the renderings, so that a handler can tell whether one happened.
    int FormatGeneration() const { return generation_; }
    const RVRendering* Rendering() const { return rendering_.get(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    QPointF toDocument(QPoint viewportPoint) const;
    void render(int limit);
    int wantedHeight(int y) const;
    int firstUnits(int y) const;
    int estimatedHeight() const;
    void updateScrollBars();
    void setHovered(const RVHit& hit);
    bool isJump(const RVHit& hit) const;

    RVData root_;
    std::unique_ptr<RVRendering> rendering_;
    TColor color_ = clWindow;
    RVHit hovered_;
    RVHit pressed_;
    int generation_ = 0;
    bool extending_ = false;
    qreal unitHeight_ = 0; // mean height of a unit, as a Format last learnt it
};

} // namespace plat
