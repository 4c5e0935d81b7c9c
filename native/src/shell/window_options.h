#pragma once
// What a window is built from. Every field left empty keeps the backend's default, which is an
// ordinary framed top-level window with a taskbar entry, shown and focused when built, resizable,
// minimisable, maximisable and closable, not always on top, placed by the system, 800 × 600.

#include <optional>
#include <string>

#include "shell/geometry.h"

namespace wisplet::shell {

struct WindowOptions {
  // Unique among the live windows of the program; a build under a label that is taken fails.
  std::string label;
  // Path of the page in the embedded asset table.
  std::string page = "index.html";
  std::string title;
  std::optional<LogicalSize> inner_size;
  std::optional<LogicalSize> min_inner_size;
  // The outer top-left corner in logical pixels of the primary monitor's scale.
  std::optional<LogicalPosition> position;
  std::optional<bool> visible;
  std::optional<bool> decorations;
  std::optional<bool> shadow;
  // Both the window and its web view are transparent.
  std::optional<bool> transparent;
  std::optional<bool> skip_taskbar;
  std::optional<bool> resizable;
  std::optional<bool> minimizable;
  std::optional<bool> maximizable;
  std::optional<bool> closable;
  // Whether the window and its web view take the keyboard focus when built.
  std::optional<bool> focused;
  std::optional<bool> always_on_top;
  // Runs in the page's main frame before the page's own scripts, on every load.
  std::optional<std::string> initialization_script;
  // Extra arguments for the browser engine of this window's web view. Engines that take no such
  // arguments ignore them.
  std::optional<std::string> browser_arguments;
};

}  // namespace wisplet::shell
