#pragma once
// The application handle of the window shell: what commands, background threads and the set-up hook
// hold to reach the running program. Every backend (gtk, headless) implements it. All members are
// safe to call from any thread; window work is carried out on the UI thread.
//
// UI-thread rules (shared with Window, see window.h): requests asked from another thread are
// posted to the UI thread in call order and not waited for; queries and window builds asked from
// another thread wait for the UI thread's answer; asked on the UI thread, both run at once.
// The handle lives as long as the process; background threads may keep references to it.

#include <any>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/context.h"
#include "shell/desktop.h"
#include "shell/geometry.h"
#include "shell/plugins.h"
#include "shell/tray.h"
#include "shell/window.h"
#include "shell/window_options.h"

namespace wisplet::shell {

class App {
 public:
  virtual ~App() = default;

  // The per-user application-data directory ($XDG_DATA_HOME or ~/.local/share, joined with the
  // identifier). It is not created here; callers create it when they need it.
  virtual Result<std::filesystem::path> app_data_dir() = 0;

  // Sends an event with a JSON payload to every window of the program.
  virtual Result<void> emit(std::string_view event, const nlohmann::json& payload) = 0;
  // Sends an event to the one window with this label.
  virtual Result<void> emit_to(std::string_view label, std::string_view event,
                               const nlohmann::json& payload) = 0;

  // Labels of the windows whose pages listen to `event` right now. Backends that do not follow
  // the pages' listeners answer every window.
  virtual std::vector<std::string> listening_windows(std::string_view event) {
    (void)event;
    std::vector<std::string> labels;
    for (const auto& window : windows()) labels.push_back(window->label());
    return labels;
  }

  // Runs `work` on the UI thread: at once when called there, otherwise posted without waiting.
  virtual void run_on_ui(std::function<void()> work) = 0;

  // Ends the process with this exit code from the event loop.
  virtual void exit(int code) = 0;

  // --- UI thread ---

  // True on the thread that runs the event loop.
  virtual bool is_ui_thread() const = 0;
  // Queues `work` on the UI thread, also when called there. Fails once the loop has ended.
  virtual Result<void> post(std::function<void()> work) = 0;

  // --- Windows ---

  // Builds a window with its web view. Runs on the UI thread; from another thread it waits for
  // the answer. Fails when the label is taken by a live window or when the backend cannot make
  // the window. A window whose destruction is queued is not live: it is destroyed at once to make
  // way for the new one.
  virtual Result<std::shared_ptr<Window>> build_window(const WindowOptions& options) = 0;
  // The live window with exactly this label, or nullptr. From the moment its destroy() is asked
  // for, a window is no longer live for this and windows(), so every later run of the program's
  // window work sees it gone (and builds it anew if it must), whenever the destroy is carried out.
  virtual std::shared_ptr<Window> get_window(std::string_view label) = 0;
  // All live windows, in the order they were built.
  virtual std::vector<std::shared_ptr<Window>> windows() = 0;

  // --- Monitors, pointer and desktop (queries: answered by the UI thread) ---

  virtual Result<std::optional<Monitor>> primary_monitor() = 0;
  virtual Result<std::vector<Monitor>> available_monitors() = 0;
  // The monitor that holds most of `rect`, or the nearest one when none does; nullopt without
  // monitors.
  virtual Result<std::optional<Monitor>> monitor_from_rect(PhysicalRect rect) = 0;
  virtual Result<PhysicalPosition> cursor_position() = 0;
  // "dark" when the desktop asks programs for a dark look, otherwise "light".
  virtual Result<std::string> theme() = 0;
  // Whether a Control key is held right now.
  virtual Result<bool> control_key_down() = 0;
  // Every top-level window of the desktop, the program's own included, topmost first.
  virtual Result<std::vector<DesktopWindow>> desktop_stacking() = 0;
  // Puts the window into the always-on-top band and raises it there, without activating, moving
  // or resizing it. Done directly by the calling thread; nothing is posted.
  virtual Result<void> raise_to_topmost(NativeWindowId window) = 0;

  // --- Tray ---

  // Builds the notification-area icon. Runs on the UI thread (waits from others). Call once.
  virtual Result<void> build_tray(TrayOptions options) = 0;

  // --- Configuration and plugins ---

  // The context the application was built with.
  virtual const Context& context() const = 0;
  // The running plugins; nullptr for one that was not added.
  virtual UrlOpener* url_opener() = 0;
  virtual Autostart* autostart() = 0;
  virtual OAuthListener* oauth_listener() = 0;

  // Shared application state registered by type before the application is built. The registered
  // object lives as long as the application.
  template <class T>
  void manage(std::shared_ptr<T> value) {
    std::lock_guard lock(state_mutex_);
    state_[std::type_index(typeid(T))] = std::shared_ptr<void>(std::move(value));
  }
  // The registered state of type T, or nullptr when none was registered.
  template <class T>
  T* try_state() {
    std::lock_guard lock(state_mutex_);
    auto it = state_.find(std::type_index(typeid(T)));
    return it == state_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

 private:
  std::mutex state_mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> state_;
};

// Runs `query` on the UI thread and answers its result: at once on the UI thread, otherwise the
// calling thread waits. A loop that has ended answers an error.
template <class T>
Result<T> query_on_ui(App& app, std::function<Result<T>()> query) {
  if (app.is_ui_thread()) return query();
  auto answer = std::make_shared<std::promise<Result<T>>>();
  auto future = answer->get_future();
  // Only the posted work holds the promise, so work dropped by an ending loop breaks it and the
  // wait below ends.
  Result<void> posted = app.post(
      [answer = std::move(answer), query = std::move(query)] { answer->set_value(query()); });
  if (!posted.ok()) return error(posted.error());
  try {
    return future.get();
  } catch (const std::future_error&) {
    // The loop ended with the query still queued.
    return error("the event loop has ended");
  }
}

}  // namespace wisplet::shell
