/*
 * Shows the icons of one library as a grid of thumbnails and lets the user pick one by mouse or
 * keyboard. Cells are drawn into an off-screen picture of the widget's size, which Paint brings up
 * to date before the base class paints. A new set, library, colour or option redraws it whole
 * through Rebuild; a new selection redraws two cells, unless EnsureVisible has to scroll.
 * firstIndex_ is the position in the top left cell, and cell positions count on from it row by
 * row.
 */
#include "map/icon_view.h"

#include "platform/rtl.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

TZevViewIcon::TZevViewIcon(QWidget* parent) : TMyImage(parent) {}

// The set keeps a bare pointer to this view, which must be removed first. zevIcon_ is null when
// the set was destroyed earlier.
TZevViewIcon::~TZevViewIcon() {
    if (zevIcon_ != nullptr) zevIcon_->DetachView(this);
}

void TZevViewIcon::SetColor(plat::TColor color) {
    if (color == color_) return;
    color_ = color;
    Rebuild();
}

void TZevViewIcon::SetZevIcon(TZevIcon* set) {
    if (set == zevIcon_) return;
    if (zevIcon_ != nullptr) zevIcon_->DetachView(this);
    zevIcon_ = set;
    if (zevIcon_ != nullptr) zevIcon_->AttachView(this);
    Rebuild();
}

// Needs a set: without one the name is dropped. Names are kept upper-cased, so a change of letter
// case alone does nothing.
void TZevViewIcon::SetNameLib(const QString& name) {
    if (zevIcon_ == nullptr) return;
    const QString upper = plat::AnsiUpperCase(name);
    if (upper == nameLib_) return;
    nameLib_ = upper;
    firstIndex_ = 0;
    Rebuild();
}

void TZevViewIcon::SetNamePic(const QString& name) {
    if (zevIcon_ == nullptr || name == namePic_) return;
    namePic_ = name;
    const int index = zevIcon_->IndexOfIcon(nameLib_, name);
    if (index >= 0) SetNomerSelect(index);
}

void TZevViewIcon::SetNomerSelect(int position) {
    if (zevIcon_ == nullptr) return;
    // The upper bound is applied last, so 70 among 62 icons becomes 61, and in an empty library
    // the result is -1: nothing selected.
    position = std::min(std::max(position, 0), IconCount() - 1);
    const int old = nomerSelect_;
    nomerSelect_ = position;
    // A scroll has already redrawn everything; otherwise the old cell must lose its mark and the
    // new one gain it. DrawCell compares with nomerSelect_, so that is set beforehand.
    if (!EnsureVisible()) {
        RedrawPosition(old);
        RedrawPosition(position);
    }
    namePic_ = zevIcon_->GetIconName(nameLib_, position);
    FireClick(position);
}

void TZevViewIcon::SetOptions(const TZevViewOptions& options) {
    if (options == options_) return;
    options_ = options;
    // A size of at least 1 and a step of at least 0 keep the distance between cells above zero,
    // which Columns, Rows and CellAt divide by.
    options_.XSizeThumbnail = std::max(options_.XSizeThumbnail, 1);
    options_.YSizeThumbnail = std::max(options_.YSizeThumbnail, 1);
    options_.StepThumbnail = std::max(options_.StepThumbnail, 0);
    options_.SizeBorder = std::max(options_.SizeBorder, 0);
    Rebuild();
}

// A control narrower or lower than one cell still has one column and one row,
// so clicks and row scrolling never divide by or clamp to nothing.
int TZevViewIcon::Columns() const {
    return std::max(1, width() / (options_.XSizeThumbnail + options_.StepThumbnail));
}

int TZevViewIcon::Rows() const {
    return std::max(1, height() / (options_.YSizeThumbnail + options_.StepThumbnail));
}

// The gap after a cell counts as part of it, and a leftover strip at the edge goes to the last
// column or row. With 32-pixel cells, step 4 and width 150 there are 4 columns; x = 147 gives 4,
// held to 3.
void TZevViewIcon::CellAt(int x, int y, int& column, int& row) const {
    column = std::clamp(x / (options_.XSizeThumbnail + options_.StepThumbnail), 0, Columns() - 1);
    row = std::clamp(y / (options_.YSizeThumbnail + options_.StepThumbnail), 0, Rows() - 1);
}

int TZevViewIcon::IconCount() const {
    return zevIcon_ != nullptr ? zevIcon_->GetIconCount(nameLib_) : 0;
}

QRect TZevViewIcon::CellRect(int column, int row) const {
    return QRect(column * (options_.XSizeThumbnail + options_.StepThumbnail),
                 row * (options_.YSizeThumbnail + options_.StepThumbnail), options_.XSizeThumbnail,
                 options_.YSizeThumbnail);
}

void TZevViewIcon::Rebuild() {
    // A call that arrives while the cells are being drawn returns at once instead of starting
    // over.
    if (rebuilding_) return;
    rebuilding_ = true;
    QImage& picture = Picture();
    if (picture.size() != size()) picture = QImage(size(), QImage::Format_RGB32);
    if (!picture.isNull()) {
        picture.fill(plat::toQColor(color_));
        QPainter painter(&picture);
        for (int row = 0; row < Rows(); ++row)
            for (int column = 0; column < Columns(); ++column)
                DrawCell(painter, column, row);
    }
    rebuilding_ = false;
    update();
}

void TZevViewIcon::DrawCell(QPainter& painter, int column, int row) {
    // Cell edges in the GDI sense: right and bottom exclusive.
    const QRect cell = CellRect(column, row);
    const int left = cell.x();
    const int top = cell.y();
    const int right = left + cell.width();
    const int bottom = top + cell.height();

    const QColor light(Qt::white);
    const QColor dark = palette().color(QPalette::Shadow);
    const bool raised = options_.Grid3DStyle == zevRaised;
    painter.fillRect(left, top, right - left, 1, raised ? light : dark);
    painter.fillRect(left, top, 1, bottom - top, raised ? light : dark);
    painter.fillRect(right - 1, top, 1, bottom - top, raised ? dark : light);
    painter.fillRect(left, bottom - 1, right - left, 1, raised ? dark : light);

    const int position = firstIndex_ + row * Columns() + column;
    if (zevIcon_ == nullptr || position >= IconCount()) return;

    // QRect includes both corners: a 32 x 32 cell at the origin gives x 2 to 30 and y 1 to 30,
    // inside the border lines at 0 and 31.
    const QRect inner(QPoint(left + 2, top + 1), QPoint(right - 2, bottom - 2));
    if (position == nomerSelect_)
        painter.fillRect(inner, QBrush(plat::toQColor(options_.ColorSelect), options_.StyleBrushSelect));
    else
        painter.fillRect(inner, plat::toQColor(color_));

    const QImage bitmap = zevIcon_->GetIconBitmapByIndex(nameLib_, position);
    const QRect area =
        inner.adjusted(options_.SizeBorder, options_.SizeBorder, -options_.SizeBorder, -options_.SizeBorder);
    if (bitmap.isNull() || area.width() <= 0 || area.height() <= 0) return;
    // Scaled down to fit, proportions kept, never enlarged; nearest-pixel stretch.
    const double scale =
        std::min({1.0, double(area.width()) / bitmap.width(), double(area.height()) / bitmap.height()});
    // A 64 x 32 picture in a 28 x 28 area has scale 0.4375 and becomes 28 x 14. The minimum of 1
    // keeps a 400 x 2 picture, whose height would round to 0, visible.
    const int w = std::max<int>(1, int(plat::Round(bitmap.width() * scale)));
    const int h = std::max<int>(1, int(plat::Round(bitmap.height() * scale)));
    const QRect target(area.x() + (area.width() - w) / 2, area.y() + (area.height() - h) / 2, w, h);
    painter.drawImage(target, bitmap);
}

// Positions out of view, and -1, are passed over. With 4 columns and firstIndex_ 4, position 13 is
// 9 cells in: column 1, row 2.
void TZevViewIcon::RedrawPosition(int position) {
    if (Picture().size() != size()) {
        Rebuild();
        return;
    }
    const int relative = position - firstIndex_;
    if (position < 0 || relative < 0 || relative >= Columns() * Rows()) return;
    const int column = relative % Columns();
    const int row = relative / Columns();
    {
        QPainter painter(&Picture());
        DrawCell(painter, column, row);
    }
    update(CellRect(column, row));
}

// Scrolls by whole rows, just far enough, and returns true when it redrew the grid. With 4
// columns, 3 rows and firstIndex_ 0, selecting 13 (row 3) gives (3 - 3 + 1) * 4 = 4.
bool TZevViewIcon::EnsureVisible() {
    if (nomerSelect_ < 0) return false;
    const int columns = Columns();
    const int selectedRow = nomerSelect_ / columns;
    const int firstRow = firstIndex_ / columns;
    int first = firstIndex_;
    if (selectedRow < firstRow)
        first = selectedRow * columns;
    else if (selectedRow > firstRow + Rows() - 1)
        first = (selectedRow - Rows() + 1) * columns;
    first = std::max(first, 0);
    if (first == firstIndex_) return false;
    firstIndex_ = first;
    Rebuild();
    return true;
}

void TZevViewIcon::FireClick(int position) {
    if (!OnClickThumbnail || position < 0) return;
    const int relative = position - firstIndex_;
    OnClickThumbnail(this, relative % Columns(), relative / Columns(), nameLib_, namePic_, position);
}

void TZevViewIcon::ZevIconChanged(TZevIcon*) {
    Rebuild();
}

void TZevViewIcon::ZevIconDestroyed(TZevIcon* set) {
    if (set != zevIcon_) return;
    // Cleared before Rebuild, which then draws empty cells without calling into the dying set.
    zevIcon_ = nullptr;
    Rebuild();
}

void TZevViewIcon::Paint(QPainter& painter) {
    if (Picture().size() != size()) Rebuild();
    TMyImage::Paint(painter);
}

void TZevViewIcon::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    int column = 0;
    int row = 0;
    const QPoint at = event->position().toPoint();
    CellAt(at.x(), at.y(), column, row);
    const int old = nomerSelect_;
    const int position = firstIndex_ + row * Columns() + column;
    nomerSelect_ = position;
    // Without a set IconCount is 0, so hit is false and zevIcon_ is not used. A click past the
    // last icon clears the name and calls no handler.
    const bool hit = position < IconCount();
    namePic_ = hit ? zevIcon_->GetIconName(nameLib_, position) : QString();
    RedrawPosition(old);
    RedrawPosition(position);
    if (hit && OnClickThumbnail) OnClickThumbnail(this, column, row, nameLib_, namePic_, position);
}

void TZevViewIcon::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Home:
        SetNomerSelect(0);
        break;
    case Qt::Key_End:
        SetNomerSelect(IconCount() - 1);
        break;
    case Qt::Key_Left:
        SetNomerSelect(nomerSelect_ - 1);
        break;
    case Qt::Key_Right:
        SetNomerSelect(nomerSelect_ + 1);
        break;
    case Qt::Key_Up:
        // In the first row this goes below zero, such as 2 - 4 = -2, and SetNomerSelect turns it
        // into 0.
        SetNomerSelect(nomerSelect_ - Columns());
        break;
    case Qt::Key_Down:
        SetNomerSelect(nomerSelect_ + Columns());
        break;
    default:
        TMyImage::keyPressEvent(event);
        return;
    }
    event->accept();
}
