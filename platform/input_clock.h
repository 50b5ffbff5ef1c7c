// A monotonic millisecond clock and the time of the user's last input to this
// application (mouse or key), kept by an application event filter: the desktop
// offers no system-wide idle time everywhere.
#pragma once

#include <cstdint>
#include <functional>

namespace plat {

// Milliseconds of a monotonic clock (or of the source set for tests).
int64_t TickCount();
// The tick of the last input event seen; the start of the watch when none yet.
int64_t LastInputTick();
// Installs the event filter on the application once (needs a QCoreApplication).
void InstallInputWatch();
// Records an input now (the filter calls it).
void NoteInput();
// Replaces the clock; an empty function restores the monotonic one.
void SetTickSource(std::function<int64_t()> source);

} // namespace plat
