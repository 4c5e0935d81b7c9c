#pragma once
// The desktop around the program's windows, as the always-on-top watchdog sees it.

#include <optional>
#include <string>

#include "shell/geometry.h"
#include "shell/window.h"

namespace wisplet::shell {

// One top-level window of any program, in the desktop's stacking order.
struct DesktopWindow {
  NativeWindowId id;
  PhysicalRect rect;        // outer rectangle, physical pixels
  bool visible = false;     // mapped and not hidden
  bool minimized = false;   // iconified
  bool other_desktop = false;  // on a virtual desktop other than the current one
  bool topmost = false;     // in the always-on-top band
  bool click_through = false;  // takes no pointer input (an empty input shape)
};

}  // namespace wisplet::shell
