#pragma once
// The App of the gtk backend. The thread that calls run() is the UI thread: it owns every GTK
// object, runs the GLib main loop, the set-up hook, page calls and window-event listeners. Other
// threads reach it through the UiQueue (requests posted, queries waited for), as app.h says.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/app.h"
#include "shell/builder.h"
#include "shell/page_load_queue.h"
#include "shell/page_router.h"
#include "shell/process_spread.h"
#include "shell/gtk/gtk_window.h"
#include "shell/gtk/ui_queue.h"

namespace wisplet::shell::gtk {

class WebEngine;
class TrayIcon;
class PageCommands;
class AutomationServer;
class SingleInstanceGuard;
class X11Desktop;
class WakeSignals;
class SessionEnd;
class HeapCollector;
class ViewPool;

class GtkShellApp final : public App {
 public:
  GtkShellApp(Context context, const BuildPlan& plan);
  ~GtkShellApp() override;

  // --- App ---
  Result<std::filesystem::path> app_data_dir() override;
  Result<void> emit(std::string_view event, const nlohmann::json& payload) override;
  Result<void> emit_to(std::string_view label, std::string_view event,
                       const nlohmann::json& payload) override;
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
  Result<std::string> theme() override;
  Result<bool> control_key_down() override;
  Result<std::vector<DesktopWindow>> desktop_stacking() override;
  Result<void> raise_to_topmost(NativeWindowId window) override;
  Result<void> build_tray(TrayOptions options) override;
  const Context& context() const override { return context_; }
  UrlOpener* url_opener() override { return opener_.get(); }
  Autostart* autostart() override { return autostart_.get(); }
  OAuthListener* oauth_listener() override { return oauth_.get(); }

  // --- Running (UI thread) ---

  // Starts the plugins and the single-instance guard. An error means the program cannot run;
  // `handed_over` is set when another instance runs and was given this launch.
  Result<void> start(bool* handed_over);
  int run(const RunEventHandler& on_run_event);

  // --- For the backend's own parts (UI thread) ---

  void route_page_call(PageRequest request);
  void dispatch_window_event(GtkShellWindow& window, WindowEvent& event);
  void forget_window(GtkShellWindow& window);
  std::shared_ptr<GtkShellWindow> gtk_window(std::string_view label);
  std::vector<std::shared_ptr<GtkShellWindow>> gtk_windows();
  WebEngine& web_engine() { return *engine_; }
  PageLoadQueue& page_loads() { return page_loads_; }
  PageLoadQueue::PageId next_page_id() { return ++last_page_id_; }
  TrayIcon* tray_icon() { return tray_.get(); }
  HeapCollector* heap_collector() { return heap_collector_.get(); }
  // A view of the pool for a window of `group`, or null (see ViewPool).
  WebKitWebView* pooled_view(unsigned group, bool transparent);
  // Offers the pool the view of a window being destroyed, out of its window; false: not taken.
  bool pool_view(WebKitWebView* view, unsigned group, bool transparent);
  double primary_scale() const;
  // Whether the system has the Windows faces the pages' style sheet names first (font_faces.h);
  // waits for the font thread's answer.
  bool windows_faces() const;
  // The monitors as the shell reports them, physical pixels. UI thread.
  std::vector<Monitor> monitors_now() const;
  std::optional<Monitor> primary_monitor_now() const;
  std::optional<Monitor> monitor_for_rect_now(PhysicalRect rect) const;

 private:
  std::shared_ptr<GtkShellWindow> build_now(const WindowOptions& options, std::string* failure);
  // A live web view of the group, whose web process a new view of the group shares; none before
  // the group's first view.
  WebKitWebView* view_of_process_group(unsigned group);
  // The group whose web process a window's new view joins, from the views and windows now live.
  unsigned process_group_for_new_view();
  void remove_sockets();
  void end_web_engine();
  // One live web view of each web process.
  std::vector<WebKitWebView*> views_per_process();

  Context context_;
  UiQueue queue_;
  std::thread::id ui_thread_;
  std::thread font_setup_;
  std::shared_future<bool> windows_faces_;
  std::atomic<bool> loop_running_{false};
  std::atomic<bool> exiting_{false};
  int exit_code_ = 0;

  mutable std::mutex windows_mutex_;
  std::vector<std::shared_ptr<GtkShellWindow>> windows_;  // live, in build order

  SetupHook setup_;
  std::vector<WindowEventListener> listeners_;
  std::unique_ptr<PageRouter> router_;
  std::unique_ptr<PageCommands> page_commands_;
  std::optional<SingleInstanceSpec> single_instance_;
  std::unique_ptr<UrlOpener> opener_;
  std::unique_ptr<Autostart> autostart_;
  std::unique_ptr<OAuthListener> oauth_;
  std::unique_ptr<WebEngine> engine_;
  std::unique_ptr<HeapCollector> heap_collector_;
  std::unique_ptr<ViewPool> view_pool_;
  std::unique_ptr<TrayIcon> tray_;
  std::unique_ptr<SingleInstanceGuard> guard_;
  std::unique_ptr<AutomationServer> automation_;
  std::unique_ptr<X11Desktop> desktop_;
  std::unique_ptr<WakeSignals> wake_signals_;
  std::unique_ptr<SessionEnd> session_end_;
  RunEventHandler on_run_event_;
  // The first page alone, then 32 at a time. Measured with 200 bars on a loaded machine: all at
  // once, the first bar showed after 7-8 s and the last after 14 s; 32 at a time, the first after
  // 2 s and the last after 12.5-14.5 s. Fewer at a time cost the web process more in all
  // (sixteen: the last bar after 19 s).
  PageLoadQueue page_loads_{1, 32};
  PageLoadQueue::PageId last_page_id_ = 0;
  bool link_click_rule_ = false;
  // The most web processes the pages are spread over (WISPLET_WEB_PROCESSES); see
  // process_spread.h for when a further one starts.
  unsigned web_processes_ = kMostWebProcesses;

  friend class GtkShellWindow;
  friend class AutomationServer;
};

}  // namespace wisplet::shell::gtk
