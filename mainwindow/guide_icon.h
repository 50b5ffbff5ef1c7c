// The guide's own icon: a folded town map with a pin, drawn at any size so the
// window, the taskbar and the installed hicolor icons are crisp at every scale.
#pragma once

#include <QIcon>
#include <QImage>

// The icon as a square picture of size x size pixels, transparent around it.
QImage DrawGuideIcon(int size);

// The icon at the sizes a desktop asks for, 16 to 256 pixels.
QIcon GuideIcon();
