/*
 * Builds the window-shell options for the three kinds of window the note code makes: bars, the
 * hidden sync window and the tip. Each builder starts from default options and sets only the
 * fields it needs. All three use the same page and browser arguments.
 */
#include "notes/window_builders.h"

#include "notes/bar_label.h"
#include "notes/init_scripts.h"
#include "notes/tip_geometry.h"

namespace wisplet::notes {

shell::WindowOptions bar_window_options(const BarRequest& bar) {
  // A bar with no position from the shell is built hidden, and the same placed flag goes into its
  // init script.
  const bool placed = bar.position.has_value();
  shell::WindowOptions options;
  options.label = bar_label(bar.id);
  options.page = "index.html";
  options.browser_arguments = std::string(kBrowserArguments);
  options.title = "Wisplet";
  options.initialization_script = bar_init_script(bar.slot, bar.expand, placed, bar.size);
  options.inner_size = bar.size;
  options.position = bar.position;
  options.skip_taskbar = true;
  options.visible = placed;
  options.decorations = false;
  options.shadow = false;
  options.resizable = false;
  options.transparent = true;
  options.always_on_top = bar.on_top;
  options.focused = bar.focused;
  return options;
}

shell::WindowOptions sync_window_options() {
  shell::WindowOptions options;
  options.label = std::string(kSyncLabel);
  options.page = "index.html";
  options.browser_arguments = std::string(kBrowserArguments);
  options.title = "Wisplet sync";
  options.skip_taskbar = true;
  // The sync window is never shown and keeps the shell's defaults for size, decorations, focus and
  // stacking.
  options.visible = false;
  return options;
}

shell::WindowOptions tip_window_options(std::string_view text) {
  shell::WindowOptions options;
  options.label = std::string(kTipLabel);
  options.page = "index.html";
  options.browser_arguments = std::string(kBrowserArguments);
  options.title = "Wisplet";
  options.inner_size = shell::LogicalSize{kTipWidth, kTipHeight};
  options.initialization_script = tip_init_script(text);
  options.skip_taskbar = true;
  options.shadow = false;
  options.resizable = false;
  options.decorations = false;
  // The tip is built hidden and unfocused, at a fixed size, always on top.
  options.visible = false;
  options.transparent = true;
  options.always_on_top = true;
  options.focused = false;
  return options;
}

}  // namespace wisplet::notes
