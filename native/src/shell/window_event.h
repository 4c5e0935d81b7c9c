#pragma once
// Events that the backend reports about one window. Listeners (Builder::on_window_event) run on the
// UI thread, in the order they were added, before the backend acts on the event.

#include <cstdint>

#include "shell/geometry.h"

namespace wisplet::shell {

enum class WakeReason {
  DisplayChanged,   // monitors were added, removed or changed their layout or scale
  Resumed,          // the machine came back from sleep
  SessionUnlocked,  // the user unlocked the session
};

class WindowEvent {
 public:
  enum class Kind {
    CloseRequested,  // the user or a page asked to close; a listener may refuse (prevent_close)
    Destroyed,       // the window is gone; its handle answers errors from now on
    Moved,           // position(): the new outer position
    Resized,         // size(): the new outer size
    Focused,         // focused(): gained (true) or lost (false) the keyboard focus
    MoveStarted,     // a move loop (start_dragging) began; cursor() is where the drag holds the
                     // window (where the primary button went down)
    Moving,          // proposed(): where the move loop will put the window; listeners may change it
    MoveEnded,       // the move loop ended
    Wake,            // wake_reason(): sent to every window of the program
  };

  static WindowEvent close_requested() { return WindowEvent(Kind::CloseRequested); }
  static WindowEvent destroyed() { return WindowEvent(Kind::Destroyed); }
  static WindowEvent moved(PhysicalPosition position) {
    WindowEvent event(Kind::Moved);
    event.position_ = position;
    return event;
  }
  static WindowEvent resized(PhysicalSize size) {
    WindowEvent event(Kind::Resized);
    event.size_ = size;
    return event;
  }
  static WindowEvent focus(bool focused) {
    WindowEvent event(Kind::Focused);
    event.focused_ = focused;
    return event;
  }
  static WindowEvent move_started(PhysicalPosition cursor) {
    WindowEvent event(Kind::MoveStarted);
    event.position_ = cursor;
    return event;
  }
  static WindowEvent moving(PhysicalRect proposed) {
    WindowEvent event(Kind::Moving);
    event.proposed_ = proposed;
    return event;
  }
  static WindowEvent move_ended() { return WindowEvent(Kind::MoveEnded); }
  static WindowEvent wake(WakeReason reason) {
    WindowEvent event(Kind::Wake);
    event.wake_reason_ = reason;
    return event;
  }

  Kind kind() const { return kind_; }
  PhysicalPosition position() const { return position_; }
  PhysicalPosition cursor() const { return position_; }
  PhysicalSize size() const { return size_; }
  bool focused() const { return focused_; }
  WakeReason wake_reason() const { return wake_reason_; }

  // Moving only: the outer rectangle the move loop proposes (the cursor position less the offset
  // at which the drag began). A listener may rewrite it; the backend moves the window to the
  // rectangle as the last listener left it.
  PhysicalRect& proposed() { return proposed_; }
  const PhysicalRect& proposed() const { return proposed_; }

  // CloseRequested only: keeps the window open. The backend then neither closes nor destroys it.
  void prevent_close() { close_prevented_ = true; }
  bool close_prevented() const { return close_prevented_; }

 private:
  explicit WindowEvent(Kind kind) : kind_(kind) {}

  Kind kind_;
  PhysicalPosition position_;
  PhysicalSize size_;
  PhysicalRect proposed_;
  bool focused_ = false;
  bool close_prevented_ = false;
  WakeReason wake_reason_ = WakeReason::DisplayChanged;
};

}  // namespace wisplet::shell
