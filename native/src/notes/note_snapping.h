#pragma once
// Snapping of the bars: the list of registered bars (the snap targets), the one drag record of
// the process, and the snapping of a rectangle against the work area and the other bars.
//
// Threads: the move-loop handlers, registration and snap_window_now run on the UI thread; the
// bar list and the drag record each have their own lock, never held together nor across a
// window query.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/geometry.h"
#include "shell/window.h"

namespace wisplet::notes {

class NoteSnapping {
 public:
  // Adds the live bar with this label and native id, once. A bar that is gone or has been
  // replaced under its label by the time this runs is not added.
  void register_bar(shell::App& app, const std::string& label, shell::NativeWindowId id);
  // Drops a destroyed bar.
  void forget(const shell::Window& window);
  // Keeps a registered bar's rectangle as the shell reports its moves and resizes, so a drag
  // step needs no geometry query per bar (on X11 each costs several server round trips).
  void moved(const shell::Window& window, shell::PhysicalPosition outer_position);
  void resized(const shell::Window& window, shell::PhysicalSize outer_size);
  bool is_registered(const shell::Window& window) const;
  // The labels of the registered bars, in registration order.
  std::vector<std::string> registered_labels() const;

  // The move loop of a registered bar: where it began (the cursor, physical), every proposed
  // rectangle (rewritten from the cursor, then snapped, in place), and its end.
  void move_started(shell::Window& window, shell::PhysicalPosition cursor);
  void moving(shell::App& app, shell::Window& window, shell::PhysicalRect& proposed);
  void move_ended();

  // Where `rect` goes for `window` by the snapping rules: the "snap" flag, the window's scale,
  // the nearest monitor's work area, the Control key and the other visible registered bars.
  shell::PhysicalRect snapped(shell::App& app, shell::Window& window, shell::PhysicalRect rect);
  // Snaps the window where it stands; moves it only when its position changes. UI thread.
  void snap_window_now(shell::App& app, shell::Window& window);

 private:
  struct Entry {
    std::weak_ptr<shell::Window> window;
    std::string label;
    // Outer position and size as last reported; a bar is no target until both are known.
    std::optional<shell::PhysicalPosition> position;
    std::optional<shell::PhysicalSize> size;
  };
  struct DragRecord {
    bool active = false;
    std::string label;
    shell::PhysicalPosition offset;  // cursor less the window's top-left corner
  };

  std::vector<shell::PhysicalRect> other_bar_rects(const shell::Window& window) const;
  // Reads every registered bar's rectangle afresh (at the start of a drag and of a one-off snap),
  // so a report the shell has not delivered yet cannot leave a target behind.
  void refresh_bar_rects();

  mutable std::mutex bars_mutex_;
  std::vector<Entry> bars_;
  std::mutex drag_mutex_;
  DragRecord drag_;
};

}  // namespace wisplet::notes
