#pragma once
// The in-memory window shell: windows, monitors, the desktop's stacking order, the pointer and the
// Control key, all kept in memory; a real UI thread runs the event loop, so posting and waiting
// behave as they do on a display. It records what the program did (windows built, moves, events,
// posts, raises, exit codes, the tray) and lets tests make operations fail.
//
// Test controls may be called from any thread; they take the state lock and never wait for the UI
// thread unless they say so.

#include <filesystem>
#include <future>
#include <thread>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/app.h"
#include "shell/builder.h"
#include "shell/headless/headless_plugins.h"
#include "shell/headless/headless_window.h"
#include "shell/headless/records.h"
#include "shell/headless/ui_loop.h"
#include "shell/page_router.h"

namespace wisplet::shell::headless {

// The answer a page call got.
struct PageAnswer {
  bool ok = false;
  nlohmann::json value;  // the value, or the error text as a JSON string
  std::string text;      // the value as the bridge would write it
};

class HeadlessApp final : public App {
 public:
  explicit HeadlessApp(Context context = {});
  ~HeadlessApp() override;

  // --- App ---
  Result<std::filesystem::path> app_data_dir() override;
  Result<void> emit(std::string_view event, const nlohmann::json& payload) override;
  Result<void> emit_to(std::string_view label, std::string_view event,
                       const nlohmann::json& payload) override;
  // The windows whose page registered a listener for `event` ("plugin:event|listen") and has not
  // removed it, in build order.
  std::vector<std::string> listening_windows(std::string_view event) override;
  void run_on_ui(std::function<void()> work) override;
  void exit(int code) override;
  bool is_ui_thread() const override;
  Result<void> post(std::function<void()> work) override;
  Result<std::shared_ptr<Window>> build_window(const WindowOptions& options) override;
  std::shared_ptr<Window> get_window(std::string_view label) override;
  std::vector<std::shared_ptr<Window>> windows() override;
  Result<std::optional<Monitor>> primary_monitor() override;
  Result<std::vector<Monitor>> available_monitors() override;
  Result<std::optional<Monitor>> monitor_from_rect(PhysicalRect rect) override;
  Result<PhysicalPosition> cursor_position() override;
  // The in-memory desktop has no theme setting: always "light".
  Result<std::string> theme() override { return std::string("light"); }
  Result<bool> control_key_down() override;
  Result<std::vector<DesktopWindow>> desktop_stacking() override;
  Result<void> raise_to_topmost(NativeWindowId window) override;
  Result<void> build_tray(TrayOptions options) override;
  const Context& context() const override { return context_; }
  UrlOpener* url_opener() override { return opener_.get(); }
  Autostart* autostart() override { return autostart_.get(); }
  OAuthListener* oauth_listener() override { return oauth_.get(); }

  // --- Running ---

  // Installs what the builder collected: plugins, shared state, handlers, listeners.
  void install(const BuildPlan& plan);
  // Runs the event loop on the calling thread: the set-up hook first, then Ready, then queued
  // work until exit(). Answers the exit code (101 after a failed set-up hook).
  int run(const RunEventHandler& on_run_event);
  // Whether the single-instance guard handed this launch over to a running instance.
  void set_handed_over(bool handed_over);
  // Runs the loop on a thread of its own (for tests that act as other threads) and returns once
  // the set-up hook has run. The destructor stops and joins it.
  void start_ui_thread(RunEventHandler on_run_event = {});
  // Waits until the UI thread has run everything queued before this call. Not on the UI thread.
  void flush();
  // Whether the set-up hook failed, and its text.
  std::optional<std::string> setup_error() const;

  // --- Driving it as a user or a page would ---

  // A call from the page of window `label`; the answer arrives when the command answers.
  std::future<PageAnswer> page_call(std::string label, std::string command,
                                    nlohmann::json args = nlohmann::json::object(),
                                    bool origin_is_local = true);
  // The close button of a window (listeners may refuse). Waits for the UI thread.
  void user_close(std::string_view label);
  // A move loop under the pointer along `cursor_path` (first point: where the drag begins):
  // MoveStarted, one Moving per further point with the window moved to the rectangle the
  // listeners leave, MoveEnded. Waits for the UI thread.
  void user_drag(std::string_view label, const std::vector<PhysicalPosition>& cursor_path);
  // Sends Wake to every window. Waits for the UI thread.
  void wake(WakeReason reason);
  // A later launch of the program, handed over by the single-instance guard.
  void second_launch(std::vector<std::string> args, std::string cwd);
  // The tray: a menu item chosen, or a pointer event on the icon.
  void tray_menu(std::string id);
  void tray_icon(TrayIconEvent event);

  // --- Setting the scene ---

  void set_data_dir(std::filesystem::path dir);
  // Replaces the monitors; `primary` indexes them, nullopt for no primary monitor.
  void set_monitors(std::vector<Monitor> monitors, std::optional<std::size_t> primary = 0);
  void set_cursor(PhysicalPosition position);
  void set_control_key(bool down);
  // Puts a window of another program into the stacking order, `depth` places from the top.
  void add_foreign_window(DesktopWindow window, std::size_t depth = 0);
  // Moves one of the program's windows to `depth` places from the top of the stacking order.
  void restack(std::string_view label, std::size_t depth);
  void set_minimized(std::string_view label, bool minimized);
  void set_other_desktop(std::string_view label, bool other_desktop);
  void set_click_through(std::string_view label, bool click_through);

  // --- Making things fail ---

  // The next `count` builds of a window with this label (empty: any label) fail with `text`.
  void fail_builds(std::string label, std::string text, int count = 1);
  // Queries of the window with this label fail with `text` until cleared with nullopt.
  void fail_query(std::string label, Query query, std::optional<std::string> text);
  // App-wide primary-monitor and monitor_from_rect queries fail with `text` until cleared.
  void fail_monitor_queries(std::optional<std::string> text);
  void fail_tray(std::optional<std::string> text);
  void fail_emits(std::optional<std::string> text);
  // Posts to the UI thread fail with `text` until cleared (as after the loop ended).
  void fail_posts(std::optional<std::string> text);

  // --- What happened ---

  std::vector<WindowOptions> built_windows() const;
  std::vector<std::string> failed_builds() const;  // labels
  std::vector<WindowMove> moves() const;
  std::vector<EmittedEvent> emitted() const;  // App::emit, App::emit_to and Window::emit
  std::vector<PostRecord> posts() const;
  std::vector<NativeWindowId> raised() const;
  std::vector<std::string> destroyed() const;  // labels, in order
  std::optional<int> exit_code() const;
  std::vector<int> exit_requests() const;
  std::optional<TrayOptions> tray() const;
  std::vector<std::string> plugins() const;  // in the order they were added
  // The builder calls that made this app, in order (BuildPlan::steps).
  std::vector<std::string> build_steps() const;
  HeadlessUrlOpener* headless_opener() { return opener_.get(); }
  HeadlessAutostart* headless_autostart() { return autostart_.get(); }
  HeadlessOAuthListener* headless_oauth() { return oauth_.get(); }
  // The live window as the headless type, or nullptr.
  std::shared_ptr<HeadlessWindow> window(std::string_view label);

 private:
  friend class HeadlessWindow;

  // Runs `work` on the UI thread: at once there, otherwise posted and recorded as `what`.
  Result<void> request(std::string what, std::function<void()> work);
  Result<void> post_recorded(std::string what, std::function<void()> work);
  std::shared_ptr<Window> build_now(const WindowOptions& options, std::string* failure);
  void dispatch(HeadlessWindow& window, WindowEvent& event);
  void destroy_now(HeadlessWindow& window);
  std::optional<std::string> query_failure(const std::string& label, Query query) const;
  // Lock held: the monitor with the largest overlap with `rect`; the nearest one as well.
  std::optional<Monitor> monitor_holding_locked(PhysicalRect rect) const;
  std::optional<Monitor> monitor_nearest_locked(PhysicalRect rect) const;
  std::optional<Monitor> primary_locked() const;
  double primary_scale_locked() const;
  double scale_of_locked(const WindowState& state) const;
  PhysicalSize outer_size_locked(const WindowState& state) const;
  int run_loop(RunEventHandler on_run_event, std::function<void()> after_setup);
  bool handle_backend_command(PageRequest& request);
  void record_event(std::optional<std::string> target, std::string_view event,
                    const nlohmann::json& payload);

  Context context_;
  UiLoop loop_;
  std::thread ui_thread_;

  mutable std::mutex mutex_;
  std::filesystem::path data_dir_;
  std::vector<std::shared_ptr<HeadlessWindow>> windows_;  // live, in build order
  std::vector<NativeWindowId> stacking_;                  // topmost first
  std::map<std::uint64_t, DesktopWindow> foreign_;
  std::uint64_t next_native_id_ = 1;
  std::vector<Monitor> monitors_;
  std::optional<std::size_t> primary_;
  PhysicalPosition cursor_;
  bool control_down_ = false;

  struct BuildFailure {
    std::string label;
    std::string text;
    int count;
  };
  std::vector<BuildFailure> build_failures_;
  std::map<std::pair<std::string, Query>, std::string> query_failures_;
  std::optional<std::string> monitor_failure_;
  std::optional<std::string> tray_failure_;
  std::optional<std::string> emit_failure_;
  std::optional<std::string> post_failure_;

  std::vector<WindowOptions> built_;
  std::vector<std::string> failed_builds_;
  std::vector<WindowMove> moves_;
  std::vector<EmittedEvent> emitted_;
  std::vector<PostRecord> posts_;
  std::vector<NativeWindowId> raised_;
  std::vector<std::string> destroyed_;
  std::vector<int> exit_requests_;
  std::optional<TrayOptions> tray_;
  std::vector<std::string> plugin_names_;
  std::vector<std::string> build_steps_;
  std::optional<std::string> setup_error_;
  bool handed_over_ = false;
  RunEventHandler run_handler_;
  std::uint64_t next_listener_id_ = 1;
  struct PageListener {
    std::string label;
    std::string event;
    std::uint64_t id;
  };
  std::vector<PageListener> page_listeners_;
  std::optional<int> exit_code_;

  // Installed once before the loop runs; read-only afterwards.
  std::unique_ptr<PageRouter> router_;
  SetupHook setup_;
  std::vector<WindowEventListener> listeners_;
  std::function<void(App&, const std::vector<std::string>&, const std::string&)> second_instance_;
  std::unique_ptr<HeadlessUrlOpener> opener_;
  std::unique_ptr<HeadlessAutostart> autostart_;
  std::unique_ptr<HeadlessOAuthListener> oauth_;
};

}  // namespace wisplet::shell::headless
