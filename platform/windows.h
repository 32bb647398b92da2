// Top-level window lookup by exact title on the X11 desktop (EWMH client list).
#pragma once
#include <QString>

namespace plat {

// True when a top-level window with exactly this title exists. No display: false.
bool FindTopLevelWindow(const QString& title);

// Finds the window as above, raises and activates it, and restores it to its normal
// state (not minimised, not maximised) without moving or resizing it.
// Returns false when no such window exists.
bool BringWindowToFront(const QString& title);

} // namespace plat
