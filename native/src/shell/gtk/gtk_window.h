#pragma once
// One program window under gtk: a GtkWindow holding one WebKitWebView. Implements the Window
// contract of shell/window.h; all GTK work happens on the UI thread (see GtkShellApp).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/gtk/web_engine.h"
#include "shell/page_load_queue.h"
#include "shell/window.h"
#include "shell/window_options.h"

namespace wisplet::shell::gtk {

class GtkShellApp;

class GtkShellWindow final : public Window, public std::enable_shared_from_this<GtkShellWindow> {
 public:
  GtkShellWindow(GtkShellApp& app, std::string label);
  ~GtkShellWindow() override;

  // UI thread: builds the widgets and shows the window unless the options say otherwise; the web
  // view is made and its page loaded when the page's turn to load comes.
  void start(const WindowOptions& options);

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

  // --- UI thread only ---

  bool alive() const { return !destroyed_.load(); }
  // destroy() has been asked for: the window counts as gone for the program from then on.
  bool destroy_queued() const { return destroy_queued_.load(); }
  WebKitWebView* web_view() const { return web_view_; }
  // Which of the app's web processes the page runs in; chosen when its view is made.
  unsigned process_group() const { return process_group_; }
  GtkWindow* gtk_window() const { return window_; }
  std::string title_now() const;
  bool always_on_top() const { return always_on_top_; }
  // How often redraw_web_view has redrawn the view (automation reports it).
  int redraws() const { return redraws_; }
  bool has_focus() const;
  // Shown for the window system now; is_visible() also counts a show held back until the page's
  // first load has ended.
  bool shown_now() const { return window_ && gtk_widget_get_visible(GTK_WIDGET(window_)); }
  // Event listeners of the page: ids handed out by "plugin:event|listen".
  std::uint32_t listen(const std::string& event);
  void unlisten(std::uint32_t id);
  bool listens_to(std::string_view event) const;
  // Runs `script` in the page's main frame; `done` gets the JSON text of the value or an error.
  void evaluate(const std::string& script, std::function<void(bool ok, std::string)> done);
  // Loads an address, bypassing the navigation rule once (automation only).
  void load_uri_unchecked(const std::string& uri);
  // Destroys the widgets now and reports Destroyed.
  void destroy_now();

 private:
  Result<void> request(std::function<void(GtkShellWindow&)> work);
  template <class T>
  Result<T> query(std::function<Result<T>(GtkShellWindow&)> work);

  void apply_options(const WindowOptions& options);
  // The size hints the window manager gets: fixed at `size` while the window is not resizable,
  // otherwise only the minimum, if any. GTK's own fixed-size mode would size the window by its
  // web view's content instead and ignore later resizes, so the window stays resizable for GTK.
  void apply_size_hints(std::optional<LogicalSize> size);
  LogicalSize inner_size_now() const;
  void on_bridge_message(std::string message, PendingReply reply);
  void connect_signals();
  void connect_view_signals();
  // The page's turn to load has come: makes (or takes from the pool) the web view and loads.
  void start_page(WebViewOptions view, const std::string& uri);
  // Makes the web view (or takes one from the pool) and puts it in the window.
  void make_view(WebViewOptions view);
  void deliver(std::string_view event, const nlohmann::json& payload);
  void on_configure();
  // The window is gone for the program: forgotten, its page's load and replies ended, Destroyed
  // reported. The widgets are left to the caller.
  void forget_widgets();
  // Takes the view out of `window` for the app's pool of views, or destroys it.
  void release_view(GtkWidget* window, WebKitWebView* view);
  bool awaiting_manager() const;
  GdkRectangle outer_frame_now() const;
  // The outer position and size from one reading of the frame: a mapped window's frame costs
  // round trips to the X server, so callers that want both ask for them together.
  struct OuterGeometry {
    PhysicalPosition position;
    PhysicalSize size;
  };
  OuterGeometry outer_geometry_now() const;
  PhysicalPosition outer_position_now() const;
  PhysicalSize outer_size_now() const;
  double scale_now() const;

  // Move loop of start_dragging.
  void begin_move_loop();
  void move_loop_step(double root_x, double root_y);
  void end_move_loop();

  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static void on_widget_destroyed(GtkWidget*, gpointer self);
  static gboolean on_map_event(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_unmap_event(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_configure_event(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_change(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_motion(GtkWidget*, GdkEventMotion*, gpointer self);
  static gboolean on_button_release(GtkWidget*, GdkEventButton*, gpointer self);
  static gboolean on_grab_broken(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton*, gpointer self);
  static gboolean on_page_button_release(GtkWidget*, GdkEventButton*, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  // The page's turn in the load queue ends: now, or once a hidden window has shown.
  void end_load_turn();
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);

  GtkShellApp& app_;
  const std::string label_;
  PageLoadQueue::PageId page_id_ = 0;
  GtkWindow* window_ = nullptr;
  unsigned process_group_ = 0;
  bool transparent_ = false;
  WebKitWebView* web_view_ = nullptr;
  // The view was kept from a destroyed window: its blank page is replaced, not added to.
  bool view_reused_ = false;
  std::atomic<bool> destroyed_{false};
  std::atomic<bool> destroy_queued_{false};
  bool always_on_top_ = false;
  bool allow_one_outside_load_ = false;
  int redraws_ = 0;
  // Calls from pages of another origin get no answer; their replies are held, not answered.
  std::vector<PendingReply> unanswered_;

  std::map<std::uint32_t, std::string> listeners_;
  std::uint32_t next_listener_id_ = 1;

  // The inner size last asked for until the window has taken it: resizes are carried out
  // asynchronously, and set_resizable must keep the size that was asked for, not the one before.
  std::optional<LogicalSize> pending_size_;
  bool resizable_ = true;
  std::optional<LogicalSize> min_size_;
  std::optional<PhysicalPosition> last_position_;
  // Where the window was when it was hidden (or was moved to since), for its next show.
  std::optional<PhysicalPosition> hidden_at_;
  // From a show until the window manager has mapped the window, X may still have it where it
  // was before the manager placed it (the screen's corner); until then the window stands, for
  // the program, where it was asked to appear.
  bool placed_by_manager_ = false;
  std::optional<PhysicalPosition> asked_spot_;
  // Shows whose map has not been reported yet: the report of an earlier show can come in after
  // a hide and the next show, before the manager has placed the window again.
  int maps_awaited_ = 0;
  void map_now();
  // Until its page's first load has ended the window is not mapped: the view would have nothing
  // to draw yet, and the engine then blocks this thread (up to half a second) waiting for the web
  // process to paint, which cannot paint before this thread has served it the page. A show or
  // focus asked for meanwhile is carried out when the load ends.
  bool first_load_done_ = false;
  bool show_after_load_ = false;
  bool focus_after_load_ = false;
  void first_load_ended();
  void focus_now();
  std::optional<PhysicalSize> last_size_;

  struct MoveLoop {
    PhysicalPosition offset;  // cursor less the outer position when the drag began
    PhysicalSize size;
    GdkSeat* seat = nullptr;
  };
  std::optional<MoveLoop> move_loop_;
  // Where the primary button last went down on the page, and where the window was then: a drag
  // that the page starts a little later still keeps the grabbed point under the cursor.
  struct Press {
    PhysicalPosition cursor;
    PhysicalPosition origin;
  };
  std::optional<Press> last_press_;
};

}  // namespace wisplet::shell::gtk
