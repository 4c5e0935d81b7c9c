#pragma once
// The icon the window shell gives windows and the tray when they set none of their own.

#include "shell/context.h"

namespace wisplet::config {

// The 32 × 32 program icon, carried in the executable.
shell::Icon default_window_icon();

}  // namespace wisplet::config
