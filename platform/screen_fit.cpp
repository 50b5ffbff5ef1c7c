/*
 * Works out where a window may lie and how large it may be, then applies that to the widget.
 * FitClientInto is pure geometry; WindowFrame and AvailableArea supply its inputs from the window
 * and its screen. FitOnScreen combines the three and moves or resizes the window, while
 * KeepTitleWhole raises its minimum width, which FitOnScreen then treats as a lower bound. An
 * empty area means no screen is known, and sizes are then not limited by it.
 */
#include "platform/screen_fit.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace plat {

// Sizes first, then position, because the position depends on the final size. With area 1920x1080
// at the origin and margins 4, 30, 4, 4, the room is 1912x1046 at (4, 30); a 2000x500 client at
// (100, 100) becomes 1912x500 at (4, 100).
QRect FitClientInto(const QRect& client, const QMargins& frame, const QRect& area, const QSize& minimum) {
    const QRect room = area.marginsRemoved(frame);
    QRect r = client;
    // The minimum is applied last and so wins over the room.
    r.setWidth(std::max(std::min(r.width(), room.width()), minimum.width()));
    r.setHeight(std::max(std::min(r.height(), room.height()), minimum.height()));
    // Inside the room; where even the least size is larger, its top-left corner (the title bar) stays on it.
    r.moveLeft(std::max(std::min(r.left(), room.right() + 1 - r.width()), room.left()));
    // QRect's bottom() is top + height - 1, so 1 is added to get the true edge.
    r.moveTop(std::max(std::min(r.top(), room.bottom() + 1 - r.height()), room.top()));
    return r;
}

QMargins WindowFrame(const QWidget* window) {
    if (window->windowFlags() & Qt::FramelessWindowHint) return {};
    if (const QWindow* handle = window->windowHandle(); handle != nullptr && window->isVisible()) {
        // Null margins from a visible window are taken as not yet reported, and the assumed frame
        // is used instead.
        const QMargins known = handle->frameMargins();
        if (!known.isNull()) return known;
    }
    // Platforms without a window manager give no frame.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return {};
    return kAssumedFrame;
}

QRect AvailableArea(const QWidget* window) {
    const QScreen* screen = window->isVisible() ? window->screen() : nullptr;
    if (screen == nullptr) screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

// Each dimension is limited by itself, so the proportions of the wanted size may change.
QSize FittedSize(const QWidget* window, const QSize& wanted) {
    const QRect area = AvailableArea(window);
    if (area.isEmpty()) return wanted;
    return wanted.boundedTo(area.marginsRemoved(WindowFrame(window)).size());
}

int TitleWidth(const QWidget* window) {
    // The title bar's icon, its three buttons and the room between them.
    constexpr int kTitleBarControls = 4 * 22 + 24;
    QString title = window->windowTitle();
    const QString application = QGuiApplication::applicationDisplayName();
    // The application's name is left out when the title already is that name.
    if (!application.isEmpty() && title != application) title += QStringLiteral(" — ") + application;
    QFont font = QApplication::font();
    font.setBold(true);
    return QFontMetrics(font).horizontalAdvance(title) + kTitleBarControls;
}

void KeepTitleWhole(QWidget* window) {
    if (window == nullptr) return;
    int width = TitleWidth(window);
    if (const QRect area = AvailableArea(window); !area.isEmpty())
        width = std::min(width, area.marginsRemoved(WindowFrame(window)).width());
    // The minimum is only ever raised, so a larger one set elsewhere stays.
    if (window->minimumWidth() < width) window->setMinimumWidth(width);
    // A layout that sets the window's least size itself (Qt's own dialogs) would undo that.
    QLayout* layout = window->layout();
    if (layout == nullptr) return;
    const QMargins margins = layout->contentsMargins();
    // The strut or spacer lies within the layout's margins, which add their own width; leaving
    // them in would count them twice.
    const int inside = width - margins.left() - margins.right();
    // A strut acts across the box's direction: in a vertical box it holds the width, in a
    // horizontal one it would hold the height. Horizontal boxes therefore get none.
    if (auto* box = qobject_cast<QBoxLayout*>(layout);
        box != nullptr &&
        (box->direction() == QBoxLayout::TopToBottom || box->direction() == QBoxLayout::BottomToTop)) {
        box->addStrut(inside);
    } else if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        // A message box sizes itself from its grid: a row of no height across it holds the width.
        grid->addItem(new QSpacerItem(inside, 0, QSizePolicy::Fixed, QSizePolicy::Fixed), grid->rowCount(), 0,
                      1, std::max(grid->columnCount(), 1));
    }
}

void FitOnScreen(QWidget* window) {
    if (window == nullptr || !window->isWindow()) return;
    if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
    const QRect area = AvailableArea(window);
    if (area.isEmpty()) return;
    const QMargins frame = WindowFrame(window);
    const QRect now = window->geometry();
    // The minimum size comes last here as well, matching FitClientInto; resizing below it would
    // not take effect.
    const QSize size =
        now.size().boundedTo(area.marginsRemoved(frame).size()).expandedTo(window->minimumSize());
    const bool placed = window->isVisible() || window->testAttribute(Qt::WA_Moved);
    // Returning here leaves the place to the window manager. Moving the window would override that
    // choice.
    if (!placed && size == now.size()) return;
    QRect client = placed ? QRect(now.topLeft(), size) : QRect(QPoint(), size);
    // A window that had to change size and has no place yet is centred, since its current position
    // means nothing.
    if (!placed) client.moveCenter(area.center());
    const QRect fitted = FitClientInto(client, frame, area, window->minimumSize());
    if (fitted.size() != now.size()) window->resize(fitted.size());
    // A window's place is that of its frame.
    if (placed || fitted.topLeft() != now.topLeft())
        window->move(fitted.topLeft() - QPoint(frame.left(), frame.top()));
}

} // namespace plat
