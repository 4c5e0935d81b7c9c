/*
 * Builds the layer that the window set calls into for bars. make_note_window_layer fills in a
 * default clock and thread starter, then places the parts, the snapping and the wake slot in one
 * shared LayerState. It returns a NoteWindowLayer whose function members all capture that state.
 * on_window_event routes bar move, resize, wake and destroy events to the snapping and wake
 * pieces, and snap_note posts one snap to the UI thread. install_note_window_layer registers a
 * layer only when none exists, and adds a one-cycle watchdog operation when the automation state
 * is present.
 */
#include "notes/note_window_layer.h"

#include <system_error>
#include <thread>

#include "notes/bar_label.h"
#include "notes/note_snapping.h"
#include "notes/topmost_watchdog.h"
#include "notes/wake_redraw.h"
#include "shell/automation_operations.h"
#include "sys/wake_rule.h"

namespace wisplet::notes {
namespace {

using shell::WindowEvent;

// A thread that cannot be started throws std::system_error; swallowing it keeps the failure inside
// this call.
void start_detached(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error&) {
    // No thread, no redraw this time; the next wake tries again.
  }
}

struct LayerState {
  NoteWindowLayerParts parts;
  NoteSnapping snapping;
  WakeHandlerSlot wake;
};

void on_bar_event(LayerState& state, shell::App& app, shell::Window& window, WindowEvent& event) {
  // Events of other windows, or of bars the snapping never registered, are dropped, wake messages
  // included.
  if (!is_bar_label(window.label()) || !state.snapping.is_registered(window)) return;
  switch (event.kind()) {
    case WindowEvent::Kind::MoveStarted: state.snapping.move_started(window, event.cursor()); break;
    case WindowEvent::Kind::Moving: state.snapping.moving(app, window, event.proposed()); break;
    case WindowEvent::Kind::MoveEnded: state.snapping.move_ended(); break;
    case WindowEvent::Kind::Wake: state.wake.message(state.parts.now_ms()); break;
    case WindowEvent::Kind::Moved: state.snapping.moved(window, event.position()); break;
    case WindowEvent::Kind::Resized: state.snapping.resized(window, event.size()); break;
    case WindowEvent::Kind::Destroyed: state.snapping.forget(window); break;
    default: break;
  }
}

void snap_note_now(LayerState& state, shell::App& app, const std::string& id) {
  auto window = app.get_window(bar_label(id));
  if (!window) return;
  if (!window->native_id().ok()) return;
  // Only a weak pointer enters the posted task, so a bar destroyed before the task runs is simply
  // not snapped; the raw state pointer relies on the layer members keeping the state alive.
  std::weak_ptr<shell::Window> weak = window;
  auto* shared = &state;
  (void)app.post([shared, &app, weak] {
    if (auto live = weak.lock()) shared->snapping.snap_window_now(app, *live);
  });
}

}  // namespace

std::shared_ptr<NoteWindowLayer> make_note_window_layer(NoteWindowLayerParts parts) {
  // Empty parts get the real wall clock and a detached thread, so a caller can replace either one
  // alone.
  if (!parts.now_ms) parts.now_ms = sys::wall_clock_ms;
  if (!parts.start_thread) parts.start_thread = start_detached;
  // The state lives as long as the layer's members, which the application keeps for its life.
  auto state = std::make_shared<LayerState>();
  state->parts = std::move(parts);

  auto layer = std::make_shared<NoteWindowLayer>();
  layer->register_note_window = [state](shell::App& app, const std::string& label, shell::NativeWindowId id) {
    state->snapping.register_bar(app, label, id);
  };
  layer->topmost_watchdog = [state](shell::App& app) {
    topmost_watchdog(app, state->parts.watchdog_interval);
  };
  layer->set_wake_handler = [state](shell::App& app) {
    // Each wake hands the redraw to a separate thread that first sleeps redraw_delay (1500 ms by
    // default) and then refreshes the note webviews.
    state->wake.set([state, &app](std::uint64_t) {
      state->parts.start_thread([state, &app] {
        std::this_thread::sleep_for(state->parts.redraw_delay);
        refresh_note_webviews(app);
      });
    });
  };
  layer->on_window_event = [state](shell::App& app, shell::Window& window, WindowEvent& event) {
    on_bar_event(*state, app, window, event);
  };
  layer->snap_note = [state](shell::App& app, const std::string& id) { snap_note_now(*state, app, id); };
  return layer;
}

void install_note_window_layer(shell::App& app, NoteWindowLayerParts parts) {
  // An already registered layer is kept, and the parts passed here are then unused.
  if (!app.try_state<NoteWindowLayer>()) app.manage(make_note_window_layer(std::move(parts)));
  if (auto* automation = app.try_state<shell::AutomationOperations>())
    automation->run["watchdog"] = [](shell::App& on) { run_watchdog_cycle(on); };
}

}  // namespace wisplet::notes
