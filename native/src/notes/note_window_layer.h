#pragma once
// The platform layer behind the bars: snapping while a bar is dragged, wake recovery and the
// always-on-top watchdog. The snapping code fills this in and registers it as shared application
// state (App::manage<NoteWindowLayer>); the window set only calls it. An empty member means that
// part of the layer is not there: bars then work but do not snap, and no watchdog runs.

#include <functional>
#include <string>

#include "shell/app.h"
#include "shell/window.h"

namespace wisplet::notes {

struct NoteWindowLayer {
  // Adds a freshly built bar to the layer (snap target, wake messages). Runs on the UI thread,
  // queued by the window set right after the build; never waited for.
  std::function<void(shell::App&, const std::string& label, shell::NativeWindowId)>
      register_note_window;
  // Body of the always-on-top watchdog thread; never returns.
  std::function<void(shell::App&)> topmost_watchdog;
  // Installs the process-wide wake handler, bound to this application.
  std::function<void(shell::App&)> set_wake_handler;
};

}  // namespace wisplet::notes
