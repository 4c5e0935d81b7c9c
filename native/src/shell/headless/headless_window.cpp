/*
 * Implements each window operation of the headless backend on a WindowState kept in memory and
 * guarded by the owning HeadlessApp's lock. Changes go through request(), which refuses a
 * destroyed window at once and hands app_.request a closure that checks again before applying the
 * change. Queries go through query(), which hands query_on_ui a closure that first checks the
 * app's injected failures. Focus, moved, resized and close events are dispatched through the app
 * after the state lock is released. destroy() does not use request(): it posts its work with
 * post_recorded.
 */
#include "shell/headless/headless_window.h"

#include <cmath>

#include "shell/headless/headless_app.h"

namespace wisplet::shell::headless {

// label_ is declared before state_, so it is initialised first and reads the options before state
// is moved into state_.
HeadlessWindow::HeadlessWindow(HeadlessApp& app, WindowState state)
    : app_(app), label_(state.options.label), state_(std::move(state)) {}

// The copy is taken under the app's lock, so a test sees a consistent snapshot even while queued
// changes are still running.
WindowState HeadlessWindow::state() const {
  std::lock_guard lock(app_.mutex_);
  return state_;
}

// The early check gives the caller an error at once for a window already destroyed.
Result<void> HeadlessWindow::request(const char* what,
                                     std::function<void(HeadlessWindow&)> change) {
  {
    std::lock_guard lock(app_.mutex_);
    if (state_.destroyed) return error("window `" + label_ + "` no longer exists");
  }
  // The captured shared_ptr keeps the window alive while the closure waits in the queue.
  // shared_from_this requires that the window is already owned by a shared_ptr.
  auto self = shared_from_this();
  // The record text is the verb plus the label: show() on window note-a is recorded as "show
  // note-a".
  return app_.request(std::string(what) + " " + label_, [self, change = std::move(change)] {
    {
      std::lock_guard lock(self->app_.mutex_);
      // The window can be destroyed between queuing and running, so the change is skipped here
      // without an error.
      if (self->state_.destroyed) return;
    }
    change(*self);
  });
}

template <class T>
Result<T> HeadlessWindow::query(Query which, std::function<Result<T>(HeadlessWindow&)> answer) {
  auto self = shared_from_this();
  return query_on_ui<T>(app_, [self, which, answer = std::move(answer)]() -> Result<T> {
    // An injected failure is checked before the destroyed flag. So a test that makes IsVisible
    // fail gets that failure's text even for a destroyed window.
    if (auto failure = self->app_.query_failure(self->label_, which)) return error(*failure);
    {
      std::lock_guard lock(self->app_.mutex_);
      if (self->state_.destroyed) return error("window `" + self->label_ + "` no longer exists");
    }
    return answer(*self);
  });
}

Result<void> HeadlessWindow::show() {
  return request("show", [](HeadlessWindow& w) {
    std::lock_guard lock(w.app_.mutex_);
    w.state_.visible = true;
  });
}

Result<void> HeadlessWindow::hide() {
  return request("hide", [](HeadlessWindow& w) {
    std::lock_guard lock(w.app_.mutex_);
    w.state_.visible = false;
    w.state_.focused = false;
  });
}

Result<void> HeadlessWindow::set_focus() {
  return request("focus", [](HeadlessWindow& w) {
    // Every other focused window is unfocused and collected under the lock. Its focus(false) event
    // is dispatched only after the lock is released, before this window's focus(true).
    std::vector<std::shared_ptr<HeadlessWindow>> blurred;
    {
      std::lock_guard lock(w.app_.mutex_);
      for (auto& other : w.app_.windows_) {
        if (other.get() != &w && other->state_.focused) {
          other->state_.focused = false;
          blurred.push_back(other);
        }
      }
      // When this window was already focused, nothing is dispatched.
      if (w.state_.focused) return;
      w.state_.focused = true;
    }
    for (auto& other : blurred) {
      auto lost = WindowEvent::focus(false);
      w.app_.dispatch(*other, lost);
    }
    auto gained = WindowEvent::focus(true);
    w.app_.dispatch(w, gained);
  });
}

Result<void> HeadlessWindow::unminimize() {
  return request("unminimize", [](HeadlessWindow& w) {
    std::lock_guard lock(w.app_.mutex_);
    w.state_.minimized = false;
  });
}

Result<void> HeadlessWindow::close() {
  return request("close", [](HeadlessWindow& w) {
    // A handler of close_requested may prevent the close. destroy_now runs only when none did,
    // inside the same queued change.
    auto event = WindowEvent::close_requested();
    w.app_.dispatch(w, event);
    if (!event.close_prevented()) w.app_.destroy_now(w);
  });
}

Result<void> HeadlessWindow::destroy() {
  {
    std::lock_guard lock(app_.mutex_);
    if (state_.destroyed) return error("window `" + label_ + "` no longer exists");
    // The mark is set under the lock before posting, so the window counts as going from the moment
    // destroy() returns, while the actual destruction still waits in the queue.
    state_.destroy_queued = true;
  }
  auto self = shared_from_this();
  // The work is recorded as "destroy <label>", for example "destroy note-a".
  return app_.post_recorded("destroy " + label_, [self] { self->app_.destroy_now(*self); });
}

Result<void> HeadlessWindow::set_position(PhysicalPosition outer_position) {
  return request("set_position", [outer_position](HeadlessWindow& w) {
    {
      std::lock_guard lock(w.app_.mutex_);
      // The position and the app's moves_ record are updated in one locked step. The moved event
      // then carries the same position.
      w.state_.position = outer_position;
      w.app_.moves_.push_back({w.label_, outer_position});
    }
    auto event = WindowEvent::moved(outer_position);
    w.app_.dispatch(w, event);
  });
}

Result<void> HeadlessWindow::set_size(LogicalSize inner_size) {
  return request("set_size", [inner_size](HeadlessWindow& w) {
    PhysicalSize outer;
    {
      std::lock_guard lock(w.app_.mutex_);
      w.state_.inner_size = inner_size;
      // The outer size is computed from the new inner size while still under the lock, so the
      // resized event matches the stored state.
      outer = w.app_.outer_size_locked(w.state_);
    }
    auto event = WindowEvent::resized(outer);
    w.app_.dispatch(w, event);
  });
}

Result<void> HeadlessWindow::set_min_size(std::optional<LogicalSize> inner_size) {
  return request("set_min_size", [inner_size](HeadlessWindow& w) {
    std::lock_guard lock(w.app_.mutex_);
    w.state_.min_size = inner_size;
  });
}

Result<void> HeadlessWindow::set_resizable(bool resizable) {
  return request("set_resizable", [resizable](HeadlessWindow& w) {
    std::lock_guard lock(w.app_.mutex_);
    w.state_.resizable = resizable;
  });
}

Result<void> HeadlessWindow::set_always_on_top(bool always_on_top) {
  return request("set_always_on_top", [always_on_top](HeadlessWindow& w) {
    std::lock_guard lock(w.app_.mutex_);
    w.state_.always_on_top = always_on_top;
  });
}

Result<void> HeadlessWindow::start_dragging() {
  return request("start_dragging", [](HeadlessWindow& w) {
    std::lock_guard lock(w.app_.mutex_);
    ++w.state_.drags;
  });
}

Result<void> HeadlessWindow::start_resize_dragging(ResizeDirection direction) {
  return request("start_resize_dragging", [direction](HeadlessWindow& w) {
    std::lock_guard lock(w.app_.mutex_);
    w.state_.resize_drags.push_back(direction);
  });
}

// emit is not queued. It checks the window and the app's emit_failure_ under the lock, then
// records the event on the calling thread.
Result<void> HeadlessWindow::emit(std::string_view event, const nlohmann::json& payload) {
  {
    std::lock_guard lock(app_.mutex_);
    if (state_.destroyed) return error("window `" + label_ + "` no longer exists");
    // A set emit_failure_ makes emit fail with its text before anything is recorded.
    if (app_.emit_failure_) return error(*app_.emit_failure_);
  }
  app_.record_event(label_, event, payload);
  return {};
}

Result<void> HeadlessWindow::redraw_web_view() {
  return request("redraw", [](HeadlessWindow& w) {
    std::lock_guard lock(w.app_.mutex_);
    ++w.state_.redraws;
  });
}

Result<bool> HeadlessWindow::is_visible() {
  return query<bool>(Query::IsVisible, [](HeadlessWindow& w) -> Result<bool> {
    std::lock_guard lock(w.app_.mutex_);
    return w.state_.visible;
  });
}

Result<bool> HeadlessWindow::is_minimized() {
  return query<bool>(Query::IsMinimized, [](HeadlessWindow& w) -> Result<bool> {
    std::lock_guard lock(w.app_.mutex_);
    return w.state_.minimized;
  });
}

Result<PhysicalPosition> HeadlessWindow::outer_position() {
  return query<PhysicalPosition>(Query::OuterPosition,
                                 [](HeadlessWindow& w) -> Result<PhysicalPosition> {
                                   std::lock_guard lock(w.app_.mutex_);
                                   return w.state_.position;
                                 });
}

Result<PhysicalSize> HeadlessWindow::outer_size() {
  return query<PhysicalSize>(Query::OuterSize, [](HeadlessWindow& w) -> Result<PhysicalSize> {
    std::lock_guard lock(w.app_.mutex_);
    return w.app_.outer_size_locked(w.state_);
  });
}

Result<PhysicalSize> HeadlessWindow::inner_size() {
  // No frame is drawn, so the inner size is the outer one.
  return query<PhysicalSize>(Query::InnerSize, [](HeadlessWindow& w) -> Result<PhysicalSize> {
    std::lock_guard lock(w.app_.mutex_);
    return w.app_.outer_size_locked(w.state_);
  });
}

Result<std::string> HeadlessWindow::title() {
  return query<std::string>(Query::Title, [](HeadlessWindow& w) -> Result<std::string> {
    std::lock_guard lock(w.app_.mutex_);
    return w.state_.options.title;
  });
}

Result<bool> HeadlessWindow::is_focused() {
  return query<bool>(Query::IsFocused, [](HeadlessWindow& w) -> Result<bool> {
    std::lock_guard lock(w.app_.mutex_);
    return w.state_.focused;
  });
}

Result<bool> HeadlessWindow::is_always_on_top() {
  return query<bool>(Query::IsAlwaysOnTop, [](HeadlessWindow& w) -> Result<bool> {
    std::lock_guard lock(w.app_.mutex_);
    return w.state_.always_on_top;
  });
}

Result<double> HeadlessWindow::scale_factor() {
  return query<double>(Query::ScaleFactor, [](HeadlessWindow& w) -> Result<double> {
    std::lock_guard lock(w.app_.mutex_);
    // The scale is not stored in WindowState; the app derives it from this window's state.
    return w.app_.scale_of_locked(w.state_);
  });
}

Result<std::optional<Monitor>> HeadlessWindow::current_monitor() {
  return query<std::optional<Monitor>>(
      Query::CurrentMonitor, [](HeadlessWindow& w) -> Result<std::optional<Monitor>> {
        std::lock_guard lock(w.app_.mutex_);
        // The window's rectangle, built from its outer position and outer size, is what the app
        // matches against its monitors. The result may be no monitor at all.
        PhysicalRect rect =
            PhysicalRect::from(w.state_.position, w.app_.outer_size_locked(w.state_));
        return w.app_.monitor_holding_locked(rect);
      });
}

Result<std::optional<Monitor>> HeadlessWindow::primary_monitor() {
  return query<std::optional<Monitor>>(
      Query::PrimaryMonitor, [](HeadlessWindow& w) -> Result<std::optional<Monitor>> {
        std::lock_guard lock(w.app_.mutex_);
        // An injected monitor failure turns this query into an error carrying its text.
        if (w.app_.monitor_failure_) return error(*w.app_.monitor_failure_);
        return w.app_.primary_locked();
      });
}

Result<NativeWindowId> HeadlessWindow::native_id() {
  return query<NativeWindowId>(Query::NativeId, [](HeadlessWindow& w) -> Result<NativeWindowId> {
    std::lock_guard lock(w.app_.mutex_);
    return w.state_.id;
  });
}

}  // namespace wisplet::shell::headless
