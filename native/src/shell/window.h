#pragma once
// One window of the program with its web view, as the backend keeps it. Handles are shared; a
// handle outlives its window, and once the window is destroyed every call answers an error.
//
// Threads: every member may be called from any thread.
//   - Requests (show … start_resize_dragging, emit, redraw_web_view) run at once when called on the
//     UI thread; from any other thread they are posted to it in call order and not waited for.
//     Their result then says whether the request could be made (the window still existed and the
//     loop still runs), not what came of it.
//   - destroy() is always posted, also from the UI thread, and never waited for.
//   - Queries (is_visible … primary_monitor) are answered by the UI thread: at once when called
//     there, otherwise the calling thread waits for the answer. A thread that waits so must not
//     hold a lock that UI-thread work takes (the Store lock, for one), or both stop.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/geometry.h"

namespace wisplet::shell {

enum class ResizeDirection { East, North, NorthEast, NorthWest, South, SouthEast, SouthWest, West };

// The backend's own identity of a top-level window (an X11 window id under gtk), used to find the
// window in the desktop's stacking order. Zero never names a window.
struct NativeWindowId {
  std::uint64_t value = 0;
  friend bool operator==(const NativeWindowId&, const NativeWindowId&) = default;
};

class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;

  // Requests.
  virtual Result<void> show() = 0;
  virtual Result<void> hide() = 0;
  virtual Result<void> set_focus() = 0;
  virtual Result<void> unminimize() = 0;
  // Asks to close as the user's close button does: window-event listeners see CloseRequested and
  // may refuse; otherwise the window is destroyed.
  virtual Result<void> close() = 0;
  // Destroys the window without asking the listeners. Always posted; never waits.
  virtual Result<void> destroy() = 0;
  virtual Result<void> set_position(PhysicalPosition outer_position) = 0;
  virtual Result<void> set_size(LogicalSize inner_size) = 0;
  // nullopt removes the minimum.
  virtual Result<void> set_min_size(std::optional<LogicalSize> inner_size) = 0;
  virtual Result<void> set_resizable(bool resizable) = 0;
  virtual Result<void> set_always_on_top(bool always_on_top) = 0;
  // Starts the backend's move loop under the pointer: while the primary button is held the window
  // follows the cursor, and every step is offered to the window-event listeners as Moving.
  virtual Result<void> start_dragging() = 0;
  virtual Result<void> start_resize_dragging(ResizeDirection direction) = 0;
  // Sends an event to this window's page only.
  virtual Result<void> emit(std::string_view event, const nlohmann::json& payload) = 0;
  // Makes the web view draw itself afresh (after a wake the engine may leave it blank).
  virtual Result<void> redraw_web_view() = 0;

  // Queries.
  virtual Result<bool> is_visible() = 0;
  virtual Result<bool> is_minimized() = 0;
  virtual Result<PhysicalPosition> outer_position() = 0;
  virtual Result<PhysicalSize> outer_size() = 0;
  // The size of the web view, without any frame the window manager draws.
  virtual Result<PhysicalSize> inner_size() = 0;
  virtual Result<std::string> title() = 0;
  virtual Result<bool> is_focused() = 0;
  virtual Result<bool> is_always_on_top() = 0;
  virtual Result<double> scale_factor() = 0;
  // The monitor that holds most of the window; nullopt when none does.
  virtual Result<std::optional<Monitor>> current_monitor() = 0;
  virtual Result<std::optional<Monitor>> primary_monitor() = 0;
  virtual Result<NativeWindowId> native_id() = 0;
};

}  // namespace wisplet::shell
