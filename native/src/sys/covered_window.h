#pragma once
// The covered-window test of the always-on-top watchdog, over the desktop's stacking order.

#include <vector>

#include "shell/desktop.h"

namespace wisplet::sys {

// True when a window above `bar` in `stacking` (topmost first) overlaps it and counts as covering:
// mapped, not minimised, on the current desktop, outside the always-on-top band, taking pointer
// input, with a non-empty rectangle. Touching edges do not overlap. A bar that is hidden,
// minimised or not in the list is never covered.
bool is_window_overlapped(const std::vector<shell::DesktopWindow>& stacking, shell::NativeWindowId bar);

}  // namespace wisplet::sys
