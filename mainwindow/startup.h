// The start of the main program: catalogue, settings, user id, skin, windows
// and the first town, in that order.
#pragma once

#include <QStringList>

// Runs the start-up on the program's arguments (without the program name).
// Returns false when the program must end without running its event loop.
bool StartUp(const QStringList& arguments);
// Frees the windows and data modules the start-up made, in reverse order.
void ShutDown();
