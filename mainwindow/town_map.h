// The map control of a town's tab sheet, with the town maps' option block and
// event bindings to the main window.
#pragma once

#include <QWidget>

class TTown;

// Creates the town's map on tabSheet and stores it in TTown::Map; raises on
// failure. Until the map control is part of the guide it creates nothing and
// TTown::Map stays null.
void CreateTownMap(TTown& town, QWidget* tabSheet);
