#include "platform/richview_view.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextCursor>
#include <QToolTip>
#include <QtMath>

namespace plat {

RichView::RichView(QWidget* parent) : QAbstractScrollArea(parent) {
    // Without tracking, Qt sends moves only while a button is down, and links would not react to
    // the bare pointer.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    // paintEvent fills all it repaints with an opaque colour: the widgets under
    // the viewport need not be painted first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
}

RichView::~RichView() = default;

// What points into the model goes before the model itself. The scroll bars are left alone, so a
// refill and Format can come back to the same position.
void RichView::Clear() {
    setHovered({});
    pressed_ = {};
    rendering_.reset();
    root_.Clear();
    viewport()->update();
}

namespace {
// Units of a first prefix while the view has rendered nothing to measure; later
// prefixes grow by at least half, so scrolling to the end renders the document a
// few times at most.
constexpr int kFirstUnits = 24;
} // namespace

void RichView::render(int limit) {
    static const RVStyle emptySheet;
    RVRenderOptions options = Options;
    options.UnitLimit = limit;
    rendering_.reset();
    rendering_ = std::make_unique<RVRendering>(root_, Style != nullptr ? *Style : emptySheet, options);
    rendering_->Layout(viewport()->width());
}

int RichView::wantedHeight(int y) const {
    // What is shown: a new document pays only for its first screen; scrolling
    // on renders more, in steps that grow by half.
    const int screen = std::max(viewport()->height(), 100);
    return y + screen;
}

int RichView::firstUnits(int y) const {
    // The units that fill the wanted height at the unit height of the last
    // rendering (the same view shows much the same documents), and one more; a
    // guess too low costs one more rendering in EnsureRendered.
    if (unitHeight_ <= 0) return kFirstUnits;
    // 600 pixels at 50 a unit ask for 12 + 1 = 13 units.
    return std::max(2, qCeil(wantedHeight(y) / unitHeight_) + 1);
}

void RichView::EnsureRendered(int y) {
    if (!rendering_ || extending_) return;
    extending_ = true;
    const int want = wantedHeight(y);
    while (!rendering_->Complete() && rendering_->Size().height() < want) {
        const int done = std::max(1, rendering_->RenderedUnits());
        const qreal perUnit = std::max<qreal>(1, rendering_->Size().height() / done);
        const int needed = done + qCeil((want - rendering_->Size().height()) / perUnit);
        // With 24 units 480 pixels tall and 1000 wanted, a unit takes 20, so 24 + 26 = 50 are
        // needed, and a quarter more makes 62, above the half step of 36. The limit is larger than
        // done on every turn, so the loop makes progress.
        render(std::max({needed + needed / 4, done + done / 2, kFirstUnits}));
    }
    extending_ = false;
    updateScrollBars();
}

int RichView::estimatedHeight() const {
    if (!rendering_) return 0;
    const qreal height = rendering_->Size().height();
    const int done = rendering_->RenderedUnits();
    if (rendering_->Complete() || done <= 0) return qCeil(height);
    // 24 of 100 units at 480 pixels give 480 + 20 * 76 = 2000.
    return qCeil(height + height / done * (rendering_->UnitCount() - done));
}

void RichView::Format() {
    // Read first, because the new rendering can shrink the scroll range and clamp the value.
    const int keep = verticalScrollBar()->value();
    setHovered({});
    pressed_ = {};
    const int guess = firstUnits(keep);
    render(guess);
    ++generation_;
    EnsureRendered(keep);
    // The unit height is learnt again only when its guess missed: too short, or
    // more than a unit over the guess the new height would give. The same
    // document formatted again then renders the same prefix, and its estimated
    // height and the scroll bar stay as they were.
    const int done = rendering_->RenderedUnits();
    if (done > 0) {
        const qreal learnt = rendering_->Size().height() / done;
        const int next = std::max(2, qCeil(wantedHeight(keep) / learnt) + 1);
        // With 600 wanted and 13 units guessed and rendered, a learnt 40 gives next = 16 and the
        // old height stays; a learnt 60 gives 11, and 13 > 12 takes the new one.
        if (unitHeight_ <= 0 || done != guess || guess > next + 1) unitHeight_ = learnt;
    }
    verticalScrollBar()->setValue(std::min(keep, verticalScrollBar()->maximum()));
    viewport()->update();
}

void RichView::ScrollTo(int y) {
    // Rendering comes first: setValue clamps to the range, which may grow once more units are
    // measured.
    EnsureRendered(y);
    verticalScrollBar()->setValue(y);
}

int RichView::VScrollPos() const {
    return verticalScrollBar()->value();
}

int RichView::HScrollPos() const {
    return horizontalScrollBar()->value();
}

int RichView::DocumentHeight() const {
    return estimatedHeight();
}

void RichView::SetColor(TColor color) {
    color_ = color;
    viewport()->update();
}

void RichView::SetNoHScroll(bool on) {
    setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    if (on) horizontalScrollBar()->setValue(0);
    updateScrollBars();
}

bool RichView::GetJumpPointLocation(int id, RVData*& data, int& itemNo) const {
    return rendering_ && rendering_->GetJumpPointLocation(id, data, itemNo);
}

// The inverse of the translation in paintEvent; the two must change together or hits drift from
// what is drawn.
QPointF RichView::toDocument(QPoint viewportPoint) const {
    return QPointF(viewportPoint) + QPointF(HScrollPos(), VScrollPos());
}

RVHit RichView::GetItemAt(QPoint viewportPoint) const {
    if (!rendering_) return {const_cast<RVData*>(&root_), -1};
    return rendering_->HitTest(toDocument(viewportPoint));
}

void RichView::updateScrollBars() {
    const QSizeF size = rendering_ ? rendering_->Size() : QSizeF();
    const QSize vp = viewport()->size();
    verticalScrollBar()->setPageStep(vp.height());
    verticalScrollBar()->setRange(0, std::max(0, estimatedHeight() - vp.height()));
    horizontalScrollBar()->setPageStep(vp.width());
    const bool noH = horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff;
    horizontalScrollBar()->setRange(0, noH ? 0 : std::max(0, qCeil(size.width()) - vp.width()));
}

// The prefix is laid out again, not rebuilt. A wider view can leave it shorter than the screen, so
// EnsureRendered may have to extend it; the scroll position is read before the range changes and
// restored within the new one.
void RichView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (rendering_) {
        const int keep = verticalScrollBar()->value();
        setHovered({});
        rendering_->Layout(viewport()->width());
        EnsureRendered(keep);
        verticalScrollBar()->setValue(std::min(keep, verticalScrollBar()->maximum()));
    }
}

void RichView::scrollContentsBy(int, int) {
    // The content is not shifted; it is repainted at the new offset, after the prefix has been
    // extended to reach it.
    EnsureRendered(verticalScrollBar()->value());
    viewport()->update();
}

void RichView::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), toQColor(color_));
    if (!rendering_) return;
    const QPointF offset(HScrollPos(), VScrollPos());
    painter.translate(-offset);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = QRectF(event->rect()).translated(offset);
    context.palette = palette();
    // Text without a colour of its own takes this palette entry, so it stays black under a dark
    // system theme.
    context.palette.setColor(QPalette::Text, Qt::black);
    int start = 0;
    int end = 0;
    // The hover look is painted as a selection over the link's characters, so the document itself
    // is not changed or laid out again on mouse moves.
    if (hovered_.Data != nullptr && rendering_->ItemRangeOf(hovered_.Data, hovered_.ItemNo, start, end) &&
        Style != nullptr) {
        const RVTextStyle& style = Style->TextStyle(hovered_.Data->Item(hovered_.ItemNo).StyleNo);
        QAbstractTextDocumentLayout::Selection selection;
        selection.cursor = QTextCursor(&rendering_->Document());
        selection.cursor.setPosition(start);
        selection.cursor.setPosition(end, QTextCursor::KeepAnchor);
        if (style.HoverColor != clNone) selection.format.setForeground(toQColor(style.HoverColor));
        if (style.HoverBackColor != clNone) selection.format.setBackground(toQColor(style.HoverBackColor));
        if (style.HoverUnderline) selection.format.setFontUnderline(true);
        context.selections.append(selection);
    }
    painter.setClipRect(context.clip);
    rendering_->Document().documentLayout()->draw(&painter, context);
}

bool RichView::isJump(const RVHit& hit) const {
    if (hit.Data == nullptr || hit.ItemNo < 0 || Style == nullptr) return false;
    const RVItem& item = hit.Data->Item(hit.ItemNo);
    // Items other than text are never links here, whatever their style number.
    return item.Type == RVItemType::Text && Style->TextStyle(item.StyleNo).Jump;
}

void RichView::setHovered(const RVHit& hit) {
    if (hit.Data == hovered_.Data && hit.ItemNo == hovered_.ItemNo) return;
    hovered_ = hit;
    viewport()->setCursor(hit.Data != nullptr ? Qt::PointingHandCursor : Qt::ArrowCursor);
    viewport()->update();
}

void RichView::mouseMoveEvent(QMouseEvent* event) {
    if (!rendering_) return;
    const RVHit item = rendering_->ItemAt(toDocument(event->position().toPoint()));
    setHovered(isJump(item) ? item : RVHit{});
}

void RichView::leaveEvent(QEvent* event) {
    setHovered({});
    QAbstractScrollArea::leaveEvent(event);
}

void RichView::mousePressEvent(QMouseEvent* event) {
    pressed_ = rendering_ ? rendering_->ItemAt(toDocument(event->position().toPoint())) : RVHit{};
}

void RichView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const RVHit item = rendering_ ? rendering_->ItemAt(toDocument(point)) : RVHit{};
    // Only a press and release on one item click it; a point on no item (ItemNo -1) clicks nothing.
    const bool samePressed = item.Data != nullptr && item.ItemNo >= 0 && item.ItemNo < item.Data->ItemCount() &&
                             item.Data == pressed_.Data && item.ItemNo == pressed_.ItemNo;
    pressed_ = {};
    // Handlers below may format the view again or delete it; generation shows the first, the
    // QPointer the second, and no member may be touched after a handler before self is checked.
    const int generation = generation_;
    QPointer<RichView> self(this);
    if (event->button() == Qt::LeftButton && samePressed) {
        RVItem& clicked = item.Data->Item(item.ItemNo);
        if (clicked.Type == RVItemType::CheckBox && clicked.Enabled) {
            clicked.Checked = !clicked.Checked;
            // Copied, since the handler may change the model and destroy the item that holds it.
            // Format runs first, so the new mark is already rendered when the handler is called.
            const auto onClick = clicked.OnClick;
            Format();
            if (onClick) onClick(*item.Data, item.ItemNo);
            if (!self) return;
        } else if (JumpsEnabled && isJump(item) && OnJump) {
            OnJump(this, rendering_->JumpIdOf(item.Data, item.ItemNo));
            // A jump handler that called Format also suppresses the popup menu, not only
            // OnRVMouseUp.
            if (!self || generation != generation_) return;
        }
    }
    if (OnRVMouseUp)
        OnRVMouseUp(this, event->button(), event->modifiers(), item.ItemNo, point.x(), point.y());
    if (!self) return;
    if (event->button() == Qt::RightButton && PopupMenu != nullptr)
        PopupMenu->popup(event->globalPosition().toPoint());
}

void RichView::contextMenuEvent(QContextMenuEvent* event) {
    // A mouse-driven menu opens on release, after OnRVMouseUp has prepared it.
    if (event->reason() == QContextMenuEvent::Keyboard && PopupMenu != nullptr)
        PopupMenu->popup(event->globalPos());
    event->accept();
}

bool RichView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave) setHovered({});
    if (event->type() == QEvent::ToolTip && rendering_) {
        auto* help = static_cast<QHelpEvent*>(event);
        // HitTest rather than ItemAt, so the hint also shows over the empty space of a cell. Only
        // the innermost cell is asked.
        const RVHit hit = rendering_->HitTest(toDocument(help->pos()));
        const RVTableCell* cell = hit.Data != nullptr ? hit.Data->AsCell() : nullptr;
        if (cell != nullptr && !cell->Hint.isEmpty())
            QToolTip::showText(help->globalPos(), cell->Hint, viewport());
        else
            QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

} // namespace plat
