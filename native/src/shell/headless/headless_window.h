#pragma once
// A window of the headless backend: its state in memory, the page events it was sent and the
// requests it got. Every member follows the rules of shell::Window; state is guarded by the
// owning HeadlessApp's lock.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/headless/records.h"
#include "shell/window.h"
#include "shell/window_options.h"

namespace wisplet::shell::headless {

class HeadlessApp;

// The window's state; read a copy with HeadlessWindow::state().
struct WindowState {
  WindowOptions options;  // as built
  NativeWindowId id;
  bool visible = false;
  bool minimized = false;
  bool focused = false;
  bool destroyed = false;
  bool destroy_queued = false;  // destroy() was asked for: gone for the program from then on
  bool always_on_top = false;
  bool resizable = true;
  bool click_through = false;
  bool other_desktop = false;
  PhysicalPosition position;  // outer, physical
  LogicalSize inner_size;     // the outer size is the inner size × scale (no frame is drawn)
  std::optional<LogicalSize> min_size;
  std::vector<EmittedEvent> page_events;  // sent to this window's page
  std::vector<ResizeDirection> resize_drags;
  int drags = 0;
  int redraws = 0;
};

class HeadlessWindow final : public Window, public std::enable_shared_from_this<HeadlessWindow> {
 public:
  HeadlessWindow(HeadlessApp& app, WindowState state);

  const std::string& label() const override { return label_; }

  Result<void> show() override;
  Result<void> hide() override;
  Result<void> set_focus() override;
  Result<void> unminimize() override;
  Result<void> close() override;
  Result<void> destroy() override;
  Result<void> set_position(PhysicalPosition outer_position) override;
  Result<void> set_size(LogicalSize inner_size) override;
  Result<void> set_min_size(std::optional<LogicalSize> inner_size) override;
  Result<void> set_resizable(bool resizable) override;
  Result<void> set_always_on_top(bool always_on_top) override;
  Result<void> start_dragging() override;
  Result<void> start_resize_dragging(ResizeDirection direction) override;
  Result<void> emit(std::string_view event, const nlohmann::json& payload) override;
  Result<void> redraw_web_view() override;

  Result<bool> is_visible() override;
  Result<bool> is_minimized() override;
  Result<PhysicalPosition> outer_position() override;
  Result<PhysicalSize> outer_size() override;
  Result<PhysicalSize> inner_size() override;
  Result<std::string> title() override;
  Result<bool> is_focused() override;
  Result<bool> is_always_on_top() override;
  Result<double> scale_factor() override;
  Result<std::optional<Monitor>> current_monitor() override;
  Result<std::optional<Monitor>> primary_monitor() override;
  Result<NativeWindowId> native_id() override;

  // A copy of the state, for tests.
  WindowState state() const;

 private:
  friend class HeadlessApp;

  // Carries out `change` on the UI thread (at once there, posted otherwise), unless the window
  // is gone by then.
  Result<void> request(const char* what, std::function<void(HeadlessWindow&)> change);
  template <class T>
  Result<T> query(Query which, std::function<Result<T>(HeadlessWindow&)> answer);

  HeadlessApp& app_;
  const std::string label_;
  WindowState state_;  // guarded by app_'s lock
};

}  // namespace wisplet::shell::headless
