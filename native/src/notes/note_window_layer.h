#pragma once
// The platform layer behind the bars: snapping while a bar is dragged, wake recovery and the
// always-on-top watchdog. install_note_window_layer registers it as shared application state
// (App::manage<NoteWindowLayer>); the window set only calls it. An empty member means that part
// of the layer is not there: bars then work but do not snap, and no watchdog runs.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "shell/app.h"
#include "shell/window.h"
#include "shell/window_event.h"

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
  // Every window event of every window (UI thread): the move loop, wake messages and the end of
  // a registered bar.
  std::function<void(shell::App&, shell::Window&, shell::WindowEvent&)> on_window_event;
  // The snap_note command's body: snaps the bar of this note where it stands (posted).
  std::function<void(shell::App&, const std::string& id)> snap_note;
};

// What the layer's timing and threads are made of; tests shorten or replace them.
struct NoteWindowLayerParts {
  std::chrono::milliseconds watchdog_interval{30000};
  std::chrono::milliseconds redraw_delay{1500};
  std::function<std::uint64_t()> now_ms;                      // the wall clock by default
  std::function<void(std::function<void()>)> start_thread;  // a detached thread by default
};

// The real layer over the window shell's windows.
std::shared_ptr<NoteWindowLayer> make_note_window_layer(NoteWindowLayerParts parts = {});

// Registers the real layer unless one is registered already, and gives the automation switch
// (when it is on) its "watchdog" operation: one cycle now.
void install_note_window_layer(shell::App& app, NoteWindowLayerParts parts = {});

}  // namespace wisplet::notes
