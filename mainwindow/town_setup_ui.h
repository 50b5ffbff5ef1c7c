// The window's half of a town's set-up: its module pages, the minimap and the
// zoom slider over its map.
#pragma once

#include <functional>

class QObject;
class QWidget;
class TCartorix;
class TOptions;
class TTown;

// TTown.ApplyModules: tabs, pages, menu items and buttons of the town's modules.
void ApplyModules(TTown& town);
void AttachMinimap(TTown& town);
// The town's zoom slider over its map, bound to the main window.
void CreateScaleBar(TTown& town, TCartorix& map, const TOptions& o);
// Runs step once painted has shown its first frame (or a moment later if it shows
// none), for as long as context lives. In a window not shown, step is posted at once.
void AfterFirstFrame(QWidget& painted, QObject& context, std::function<void()> step);
