// The window's half of a town's set-up: its module pages, the minimap and the
// zoom slider over its map.
#pragma once

class TCartorix;
class TOptions;
class TTown;

// TTown.ApplyModules: tabs, pages, menu items and buttons of the town's modules.
void ApplyModules(TTown& town);
void AttachMinimap(TTown& town);
// The town's zoom slider over its map, bound to the main window.
void CreateScaleBar(TTown& town, TCartorix& map, const TOptions& o);
