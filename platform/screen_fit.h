// Keeps a top-level window on the screen it opens on: no larger than the
// screen's available area, its frame included, and placed inside it. A window
// manager's frame is known only once a window has been shown; before that a
// usual title bar and border are allowed for.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace plat {

// The frame a decorated window is given before the window manager says.
inline constexpr QMargins kAssumedFrame{4, 30, 4, 4};

// The client geometry that puts client (with frame round it) inside area:
// shrunk to fit when larger, moved inside when it reaches out, else unchanged.
QRect FitClientInto(const QRect& client, const QMargins& frame, const QRect& area, const QSize& minimum = {});

// The frame round window: the one the window manager gave, the assumed one
// before that, none for a frameless window or a platform without frames.
QMargins WindowFrame(const QWidget* window);
// The available area of the screen window is on (the primary screen before it is shown).
QRect AvailableArea(const QWidget* window);

// Shrinks window to its screen's available area and moves it onto it. A window
// whose place the window manager still chooses is moved only when it had to shrink.
void FitOnScreen(QWidget* window);
// The size wanted, or the available area less the frame where that is smaller.
QSize FittedSize(const QWidget* window, const QSize& wanted);

// The width a window manager needs to show window's title whole: the title as
// the desktop shows it (with the application's name after it) in a bold face
// of the application font, and room for the title bar's icon and buttons.
int TitleWidth(const QWidget* window);
// Makes window at least TitleWidth wide, within its screen's available area:
// a small dialog's title is otherwise cut by the window manager.
void KeepTitleWhole(QWidget* window);

} // namespace plat
