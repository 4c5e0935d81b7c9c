#include "shell/gtk/gtk_window.h"

#include <gdk/gdkx.h>

#include <cmath>
#include <utility>

#include "shell/app.h"
#include "shell/bridge_message.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/page_bridge.h"
#include "shell/gtk/x11_coordinate.h"

namespace wisplet::shell::gtk {
namespace {

using nlohmann::json;

constexpr std::size_t kMaxUnanswered = 64;

std::string dump(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

GdkWindowEdge edge_of(ResizeDirection direction) {
  switch (direction) {
    case ResizeDirection::East: return GDK_WINDOW_EDGE_EAST;
    case ResizeDirection::North: return GDK_WINDOW_EDGE_NORTH;
    case ResizeDirection::NorthEast: return GDK_WINDOW_EDGE_NORTH_EAST;
    case ResizeDirection::NorthWest: return GDK_WINDOW_EDGE_NORTH_WEST;
    case ResizeDirection::South: return GDK_WINDOW_EDGE_SOUTH;
    case ResizeDirection::SouthEast: return GDK_WINDOW_EDGE_SOUTH_EAST;
    case ResizeDirection::SouthWest: return GDK_WINDOW_EDGE_SOUTH_WEST;
    case ResizeDirection::West: return GDK_WINDOW_EDGE_WEST;
  }
  return GDK_WINDOW_EDGE_SOUTH_EAST;
}

}  // namespace

GtkShellWindow::GtkShellWindow(GtkShellApp& app, std::string label)
    : app_(app), label_(std::move(label)) {}

GtkShellWindow::~GtkShellWindow() {
  for (PendingReply& reply : unanswered_) reply.drop();
}

void GtkShellWindow::start(const WindowOptions& options) {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  std::weak_ptr<GtkShellWindow> weak = weak_from_this();
  WebViewOptions view;
  view.label = label_;
  view.initialization_script = options.initialization_script;
  view.transparent = options.transparent.value_or(false);
  view.link_click_rule = app_.link_click_rule_;
  view.windows_faces = app_.windows_faces();
  view.on_message = [weak](std::string message, PendingReply reply) {
    auto self = weak.lock();
    if (!self || !self->alive()) return reply.drop();
    self->on_bridge_message(std::move(message), reply);
  };
  view.allow_outside_navigation = [weak](std::string_view) {
    auto self = weak.lock();
    if (!self || !self->allow_one_outside_load_) return false;
    self->allow_one_outside_load_ = false;
    return true;
  };
  transparent_ = view.transparent;
  // A window that shows at once is one the user waits for; hidden ones (bars that place and show
  // themselves, the sync window) take their turn. Their web views are made then too: making a view
  // makes its page in the web process, and two hundred pages made there at once would all come
  // before the first one's load. A window shown at once gets its view before its options, as the
  // window's first size and realisation then take the view with them.
  const bool now = options.visible.value_or(true);
  if (now) make_view(view);
  apply_options(options);
  connect_signals();
  page_id_ = app_.next_page_id();
  app_.page_loads().request(
      page_id_,
      [weak, view = std::move(view), uri = app_uri(options.page)] {
        if (auto self = weak.lock(); self && self->alive()) self->start_page(view, uri);
      },
      now);

  // Realised at once, so size, position and the native id answer before the first show.
  gtk_widget_realize(GTK_WIDGET(window_));
  if (now) map_now();
  const auto outer = outer_geometry_now();
  last_position_ = outer.position;
  last_size_ = outer.size;
}

void GtkShellWindow::start_page(WebViewOptions view, const std::string& uri) {
  if (!web_view_) make_view(std::move(view));
  connect_view_signals();
  // A kept view's blank page gives way to this one without leaving an item behind.
  if (view_reused_) {
    load_in_place(web_view_, uri);
  } else {
    webkit_web_view_load_uri(web_view_, uri.c_str());
  }
}

void GtkShellWindow::make_view(WebViewOptions view) {
  process_group_ = app_.process_group_for_new_view();
  // A pooled view has its page emptied and is bound to this window before it loads anything.
  WebKitWebView* pooled = app_.pooled_view(process_group_, transparent_);
  if (pooled) {
    WebEngine::rebind_view(pooled, view);
  } else {
    view.related = app_.view_of_process_group(process_group_);
  }
  web_view_ = pooled ? pooled : app_.web_engine().create_view(view);
  view_reused_ = pooled != nullptr;
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(web_view_));
  if (pooled) g_object_unref(pooled);  // the window holds it now
  gtk_widget_show(GTK_WIDGET(web_view_));
}

void GtkShellWindow::apply_options(const WindowOptions& options) {
  gtk_window_set_title(window_, options.title.c_str());
  LogicalSize size = options.inner_size.value_or(LogicalSize{800, 600});
  gtk_window_set_default_size(window_, static_cast<int>(std::lround(size.width)),
                              static_cast<int>(std::lround(size.height)));
  min_size_ = options.min_inner_size;
  if (options.position) {
    gtk_window_move(window_, x11_coordinate(options.position->x), x11_coordinate(options.position->y));
    const double scale = scale_now();
    asked_spot_ = PhysicalPosition{static_cast<std::int32_t>(std::lround(options.position->x * scale)),
                                   static_cast<std::int32_t>(std::lround(options.position->y * scale))};
  }
  gtk_window_set_decorated(window_, options.decorations.value_or(true));
  if (options.transparent.value_or(false)) {
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window_));
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen))
      gtk_widget_set_visual(GTK_WIDGET(window_), visual);
    gtk_widget_set_app_paintable(GTK_WIDGET(window_), TRUE);
  }
  bool skip = options.skip_taskbar.value_or(false);
  gtk_window_set_skip_taskbar_hint(window_, skip);
  gtk_window_set_skip_pager_hint(window_, skip);
  resizable_ = options.resizable.value_or(true);
  apply_size_hints(size);
  gtk_window_set_deletable(window_, options.closable.value_or(true));
  if (!options.focused.value_or(true)) gtk_window_set_focus_on_map(window_, FALSE);
  always_on_top_ = options.always_on_top.value_or(false);
  gtk_window_set_keep_above(window_, always_on_top_);
  if (options.maximizable == false || options.minimizable == false) {
    gtk_widget_realize(GTK_WIDGET(window_));
    int functions = GDK_FUNC_ALL;  // with GDK_FUNC_ALL set, the others listed are taken away
    if (options.maximizable == false) functions |= GDK_FUNC_MAXIMIZE;
    if (options.minimizable == false) functions |= GDK_FUNC_MINIMIZE;
    gdk_window_set_functions(gtk_widget_get_window(GTK_WIDGET(window_)), GdkWMFunction(functions));
  }
}

void GtkShellWindow::connect_signals() {
  gtk_widget_add_events(GTK_WIDGET(window_), GDK_POINTER_MOTION_MASK | GDK_BUTTON_RELEASE_MASK |
                                                 GDK_STRUCTURE_MASK | GDK_FOCUS_CHANGE_MASK);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_widget_destroyed), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(on_map_event), this);
  g_signal_connect(window_, "unmap-event", G_CALLBACK(on_unmap_event), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure_event), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_change), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_change), this);
  g_signal_connect(window_, "motion-notify-event", G_CALLBACK(on_motion), this);
  g_signal_connect(window_, "button-release-event", G_CALLBACK(on_button_release), this);
  g_signal_connect(window_, "grab-broken-event", G_CALLBACK(on_grab_broken), this);
}

void GtkShellWindow::connect_view_signals() {
  g_signal_connect(web_view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(web_view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  g_signal_connect(web_view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(web_view_, "button-release-event", G_CALLBACK(on_page_button_release), this);
}

// --- the bridge ---

void GtkShellWindow::on_bridge_message(std::string message, PendingReply reply) {
  const char* uri = webkit_web_view_get_uri(web_view_);
  if (!uri || !is_app_uri(uri)) {
    // A page of another origin has no bridge; should it post anyway, it is never answered.
    if (unanswered_.size() >= kMaxUnanswered) {
      unanswered_.front().drop();
      unanswered_.erase(unanswered_.begin());
    }
    unanswered_.push_back(reply);
    return;
  }
  auto call = read_bridge_message(message);
  if (!call.ok()) {
    reply.answer(dump({{"ok", false}, {"error", call.error()}}));
    return;
  }
  PageRequest request;
  request.window_label = label_;  // from the web view the call came on, never from the call
  request.origin_is_local = true;
  request.command = std::move(call->command);
  request.args = std::move(call->args);
  GtkShellApp* app = &app_;
  auto send = [app, reply](std::string envelope) mutable {
    app->run_on_ui([reply, envelope = std::move(envelope)]() mutable { reply.answer(envelope); });
  };
  request.respond = Responder(
      [send](bool ok, json value) mutable {
        send(ok ? dump({{"ok", true}, {"value", std::move(value)}})
                : dump({{"ok", false}, {"error", std::move(value)}}));
      },
      [send](std::string json_text) mutable { send(R"({"ok":true,"value":)" + json_text + "}"); });
  app_.route_page_call(std::move(request));
}

// --- requests and queries ---

Result<void> GtkShellWindow::request(std::function<void(GtkShellWindow&)> work) {
  if (!alive()) return error("window `" + label_ + "` not found");
  std::weak_ptr<GtkShellWindow> weak = weak_from_this();
  auto run = [weak, work = std::move(work)] {
    auto self = weak.lock();
    if (self && self->alive()) work(*self);
  };
  if (app_.is_ui_thread()) {
    run();
    return {};
  }
  return app_.post(std::move(run));
}

template <class T>
Result<T> GtkShellWindow::query(std::function<Result<T>(GtkShellWindow&)> work) {
  std::weak_ptr<GtkShellWindow> weak = weak_from_this();
  std::string label = label_;
  return query_on_ui<T>(app_, [weak, label, work = std::move(work)]() -> Result<T> {
    auto self = weak.lock();
    if (!self || !self->alive()) return error("window `" + label + "` not found");
    return work(*self);
  });
}

Result<void> GtkShellWindow::show() {
  return request([](GtkShellWindow& w) {
    // Re-mapped without a position hint, the window manager would place the window anew; asking
    // for its old place again sends the hint with the map.
    if (w.hidden_at_ && !gtk_widget_get_visible(GTK_WIDGET(w.window_))) {
      double scale = w.scale_now();
      gtk_window_move(w.window_, x11_logical(w.hidden_at_->x, scale), x11_logical(w.hidden_at_->y, scale));
      w.asked_spot_ = w.hidden_at_;
    }
    w.hidden_at_.reset();
    w.map_now();
    // A loaded page's turn ends with its showing. One still waiting for its turn, or loading,
    // keeps it: ending it would take the page off the queue before it has loaded, and the load's
    // own end sees the window shown.
    if (w.first_load_done_) w.app_.page_loads().ended(w.page_id_);
  });
}

void GtkShellWindow::map_now() {
  if (!first_load_done_) {
    show_after_load_ = true;
    return;
  }
  if (!gtk_widget_get_visible(GTK_WIDGET(window_))) ++maps_awaited_;
  gtk_widget_show(GTK_WIDGET(window_));
}

void GtkShellWindow::first_load_ended() {
  if (first_load_done_) return;
  first_load_done_ = true;
  if (!show_after_load_) return;
  show_after_load_ = false;
  map_now();
  if (focus_after_load_) focus_now();
  focus_after_load_ = false;
}

void GtkShellWindow::focus_now() {
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  guint32 time = native ? gdk_x11_get_server_time(native) : GDK_CURRENT_TIME;
  gtk_window_present_with_time(window_, time);
  if (web_view_) gtk_widget_grab_focus(GTK_WIDGET(web_view_));
}

Result<void> GtkShellWindow::hide() {
  return request([](GtkShellWindow& w) {
    // Hidden right after a show, before the window manager has placed it, the window keeps the
    // spot it was shown at, not the corner X had it in for that moment.
    if (gtk_widget_get_visible(GTK_WIDGET(w.window_))) w.hidden_at_ = w.outer_position_now();
    w.show_after_load_ = false;
    w.focus_after_load_ = false;
    gtk_widget_hide(GTK_WIDGET(w.window_));
    w.placed_by_manager_ = false;
    if (w.hidden_at_) w.asked_spot_ = w.hidden_at_;
  });
}

Result<void> GtkShellWindow::set_focus() {
  return request([](GtkShellWindow& w) {
    // Presenting maps the window; one waiting for its first load takes the focus when it shows.
    if (w.show_after_load_) {
      w.focus_after_load_ = true;
      return;
    }
    w.focus_now();
  });
}

Result<void> GtkShellWindow::unminimize() {
  return request([](GtkShellWindow& w) { gtk_window_deiconify(w.window_); });
}

Result<void> GtkShellWindow::close() {
  return request([](GtkShellWindow& w) {
    WindowEvent event = WindowEvent::close_requested();
    w.app_.dispatch_window_event(w, event);
    if (!event.close_prevented()) (void)w.destroy();
  });
}

Result<void> GtkShellWindow::destroy() {
  if (!alive()) return error("window `" + label_ + "` not found");
  destroy_queued_ = true;
  std::weak_ptr<GtkShellWindow> weak = weak_from_this();
  // Always posted: the caller may be inside this window's own signal or page call.
  return app_.post([weak] {
    if (auto self = weak.lock()) self->destroy_now();
  });
}

void GtkShellWindow::destroy_now() {
  if (destroyed_.exchange(true)) return;
  forget_widgets();
  GtkWidget* widget = GTK_WIDGET(window_);
  if (web_view_) release_view(widget, web_view_);
  window_ = nullptr;
  web_view_ = nullptr;
  gtk_widget_destroy(widget);
}

void GtkShellWindow::release_view(GtkWidget* window, WebKitWebView* view) {
  // Nothing of this window may reach the view once it has left: not its signals, not its page's
  // calls, not its navigation rule.
  g_signal_handlers_disconnect_by_data(view, this);
  WebEngine::unbind_view(view);
  g_object_ref(view);
  gtk_container_remove(GTK_CONTAINER(window), GTK_WIDGET(view));
  if (!app_.pool_view(view, process_group_, transparent_)) gtk_widget_destroy(GTK_WIDGET(view));
  g_object_unref(view);
}

void GtkShellWindow::forget_widgets() {
  end_move_loop();
  app_.forget_window(*this);
  app_.page_loads().ended(page_id_);
  WindowEvent event = WindowEvent::destroyed();
  app_.dispatch_window_event(*this, event);
  for (PendingReply& reply : unanswered_) reply.drop();
  unanswered_.clear();
}

Result<void> GtkShellWindow::set_position(PhysicalPosition outer) {
  return request([outer](GtkShellWindow& w) {
    double scale = w.scale_now();
    // A hidden window shows again where it was last asked to be.
    if (w.hidden_at_) w.hidden_at_ = outer;
    if (!w.placed_by_manager_) w.asked_spot_ = outer;
    gtk_window_move(w.window_, x11_logical(outer.x, scale), x11_logical(outer.y, scale));
  });
}

Result<void> GtkShellWindow::set_size(LogicalSize inner) {
  return request([inner](GtkShellWindow& w) {
    LogicalSize size{std::max(1.0, std::round(inner.width)), std::max(1.0, std::round(inner.height))};
    w.pending_size_ = size;
    if (!w.resizable_) w.apply_size_hints(size);
    gtk_window_resize(w.window_, static_cast<int>(size.width), static_cast<int>(size.height));
  });
}

Result<void> GtkShellWindow::set_min_size(std::optional<LogicalSize> inner) {
  return request([inner](GtkShellWindow& w) {
    w.min_size_ = inner;
    w.apply_size_hints(w.inner_size_now());
  });
}

Result<void> GtkShellWindow::set_resizable(bool resizable) {
  return request([resizable](GtkShellWindow& w) {
    w.resizable_ = resizable;
    w.apply_size_hints(w.inner_size_now());
  });
}

Result<void> GtkShellWindow::set_always_on_top(bool on_top) {
  return request([on_top](GtkShellWindow& w) {
    w.always_on_top_ = on_top;
    gtk_window_set_keep_above(w.window_, on_top);
  });
}

Result<void> GtkShellWindow::start_dragging() {
  return request([](GtkShellWindow& w) { w.begin_move_loop(); });
}

Result<void> GtkShellWindow::start_resize_dragging(ResizeDirection direction) {
  return request([direction](GtkShellWindow& w) {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    int x = 0, y = 0;
    gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
    gtk_window_begin_resize_drag(w.window_, edge_of(direction), 1, x, y, GDK_CURRENT_TIME);
  });
}

Result<void> GtkShellWindow::emit(std::string_view event, const nlohmann::json& payload) {
  return request([event = std::string(event), payload](GtkShellWindow& w) { w.deliver(event, payload); });
}

Result<void> GtkShellWindow::redraw_web_view() {
  return request([](GtkShellWindow& w) {
    // Unmapping and mapping the view makes the engine paint it from scratch; a queued draw
    // would only repaint what it thinks is stale. The window itself is left as it is.
    if (!w.web_view_) return;  // its page has not started yet
    GtkWidget* view = GTK_WIDGET(w.web_view_);
    const bool had_focus = gtk_widget_has_focus(view);
    gtk_widget_hide(view);
    gtk_widget_show(view);
    if (had_focus) gtk_widget_grab_focus(view);  // a panel being typed in keeps the keyboard
    ++w.redraws_;
  });
}

Result<bool> GtkShellWindow::is_visible() {
  return query<bool>([](GtkShellWindow& w) -> Result<bool> {
    // A window that shows once its first load has ended counts as shown already: it stands where
    // it was asked to, and placement around it must leave it that room.
    return w.show_after_load_ || w.shown_now();
  });
}

Result<bool> GtkShellWindow::is_minimized() {
  return query<bool>([](GtkShellWindow& w) -> Result<bool> {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(w.window_));
    return native && (gdk_window_get_state(native) & GDK_WINDOW_STATE_ICONIFIED) != 0;
  });
}

Result<PhysicalPosition> GtkShellWindow::outer_position() {
  return query<PhysicalPosition>([](GtkShellWindow& w) -> Result<PhysicalPosition> {
    return w.outer_position_now();
  });
}

Result<PhysicalSize> GtkShellWindow::outer_size() {
  return query<PhysicalSize>([](GtkShellWindow& w) -> Result<PhysicalSize> { return w.outer_size_now(); });
}

Result<PhysicalSize> GtkShellWindow::inner_size() {
  return query<PhysicalSize>([](GtkShellWindow& w) -> Result<PhysicalSize> {
    const double scale = w.scale_now();
    GtkAllocation view{};
    if (w.web_view_) gtk_widget_get_allocation(GTK_WIDGET(w.web_view_), &view);
    int width = view.width, height = view.height;
    // Before the first layout (or before its page started) the view has no allocation; the
    // window's own size stands in.
    if (!w.web_view_ || !gtk_widget_get_realized(GTK_WIDGET(w.web_view_)) || width <= 1 || height <= 1)
      gtk_window_get_size(w.window_, &width, &height);
    return PhysicalSize{static_cast<std::uint32_t>(std::lround(std::max(0, width) * scale)),
                        static_cast<std::uint32_t>(std::lround(std::max(0, height) * scale))};
  });
}

Result<std::string> GtkShellWindow::title() {
  return query<std::string>([](GtkShellWindow& w) -> Result<std::string> { return w.title_now(); });
}

Result<bool> GtkShellWindow::is_focused() {
  return query<bool>([](GtkShellWindow& w) -> Result<bool> { return w.has_focus(); });
}

Result<bool> GtkShellWindow::is_always_on_top() {
  return query<bool>([](GtkShellWindow& w) -> Result<bool> { return w.always_on_top_; });
}

Result<double> GtkShellWindow::scale_factor() {
  return query<double>([](GtkShellWindow& w) -> Result<double> { return w.scale_now(); });
}

Result<std::optional<Monitor>> GtkShellWindow::current_monitor() {
  return query<std::optional<Monitor>>([](GtkShellWindow& w) -> Result<std::optional<Monitor>> {
    const auto outer = w.outer_geometry_now();
    return w.app_.monitor_for_rect_now(PhysicalRect::from(outer.position, outer.size));
  });
}

Result<std::optional<Monitor>> GtkShellWindow::primary_monitor() {
  return query<std::optional<Monitor>>([](GtkShellWindow& w) -> Result<std::optional<Monitor>> {
    return w.app_.primary_monitor_now();
  });
}

Result<NativeWindowId> GtkShellWindow::native_id() {
  return query<NativeWindowId>([](GtkShellWindow& w) -> Result<NativeWindowId> {
    gtk_widget_realize(GTK_WIDGET(w.window_));
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(w.window_));
    if (!native || !GDK_IS_X11_WINDOW(native)) return error("the window has no X11 id");
    return NativeWindowId{static_cast<std::uint64_t>(GDK_WINDOW_XID(native))};
  });
}

// --- UI-thread helpers ---

void GtkShellWindow::apply_size_hints(std::optional<LogicalSize> size) {
  GdkGeometry hints{};
  int mask = 0;
  if (!resizable_ && size) {
    hints.min_width = hints.max_width = static_cast<int>(std::lround(size->width));
    hints.min_height = hints.max_height = static_cast<int>(std::lround(size->height));
    mask = GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE;
  } else if (min_size_) {
    hints.min_width = static_cast<int>(std::lround(min_size_->width));
    hints.min_height = static_cast<int>(std::lround(min_size_->height));
    mask = GDK_HINT_MIN_SIZE;
  }
  gtk_window_set_geometry_hints(window_, nullptr, mask ? &hints : nullptr, GdkWindowHints(mask));
}

LogicalSize GtkShellWindow::inner_size_now() const {
  // A size that was asked for and not yet carried out is the size the window is about to have.
  if (pending_size_) return *pending_size_;
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  return {static_cast<double>(width), static_cast<double>(height)};
}

std::string GtkShellWindow::title_now() const {
  const char* text = window_ ? gtk_window_get_title(window_) : nullptr;
  return text ? text : "";
}

bool GtkShellWindow::has_focus() const {
  return window_ && gtk_window_has_toplevel_focus(window_);
}

double GtkShellWindow::scale_now() const {
  return window_ ? std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window_))) : 1.0;
}

GdkRectangle GtkShellWindow::outer_frame_now() const {
  // A mapped window knows its frame from the window manager; before that, the position and size
  // asked for are the best answer there is.
  GdkRectangle frame{0, 0, 0, 0};
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  if (native && gtk_widget_get_mapped(GTK_WIDGET(window_))) {
    gdk_window_get_frame_extents(native, &frame);
  } else {
    gtk_window_get_position(window_, &frame.x, &frame.y);
    gtk_window_get_size(window_, &frame.width, &frame.height);
  }
  return frame;
}

bool GtkShellWindow::awaiting_manager() const {
  return asked_spot_ && !placed_by_manager_ && gtk_widget_get_mapped(GTK_WIDGET(window_));
}

namespace {

PhysicalPosition frame_position(const GdkRectangle& frame, double scale) {
  return {static_cast<std::int32_t>(std::lround(frame.x * scale)),
          static_cast<std::int32_t>(std::lround(frame.y * scale))};
}

PhysicalSize frame_size(const GdkRectangle& frame, double scale) {
  return {static_cast<std::uint32_t>(std::lround(std::max(0, frame.width) * scale)),
          static_cast<std::uint32_t>(std::lround(std::max(0, frame.height) * scale))};
}

}  // namespace

GtkShellWindow::OuterGeometry GtkShellWindow::outer_geometry_now() const {
  const double scale = scale_now();
  const GdkRectangle frame = outer_frame_now();
  return {awaiting_manager() ? *asked_spot_ : frame_position(frame, scale), frame_size(frame, scale)};
}

PhysicalPosition GtkShellWindow::outer_position_now() const {
  if (awaiting_manager()) return *asked_spot_;
  return frame_position(outer_frame_now(), scale_now());
}

PhysicalSize GtkShellWindow::outer_size_now() const { return frame_size(outer_frame_now(), scale_now()); }

std::uint32_t GtkShellWindow::listen(const std::string& event) {
  std::uint32_t id = next_listener_id_++;
  listeners_[id] = event;
  return id;
}

void GtkShellWindow::unlisten(std::uint32_t id) { listeners_.erase(id); }

bool GtkShellWindow::listens_to(std::string_view event) const {
  for (const auto& [id, name] : listeners_)
    if (name == event) return true;
  return false;
}

void GtkShellWindow::deliver(std::string_view event, const json& payload) {
  if (!web_view_ || !listens_to(event)) return;
  std::string script = deliver_script(event, dump(payload));
  webkit_web_view_evaluate_javascript(web_view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

namespace {
struct EvaluateCall {
  std::function<void(bool, std::string)> done;
};

void on_evaluated(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<EvaluateCall> call(static_cast<EvaluateCall*>(data));
  GError* failure = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                         result, &failure);
  if (!value) {
    call->done(false, failure ? failure->message : "the script failed");
    if (failure) g_error_free(failure);
    return;
  }
  std::string text = "null";
  if (!jsc_value_is_undefined(value)) {
    if (char* json_text = jsc_value_to_json(value, 0)) {
      text = json_text;
      g_free(json_text);
    }
  }
  g_object_unref(value);
  call->done(true, text);
}
}  // namespace

void GtkShellWindow::evaluate(const std::string& script, std::function<void(bool, std::string)> done) {
  if (!web_view_) return done(false, "window `" + label_ + "` not found");
  webkit_web_view_call_async_javascript_function(web_view_, script.c_str(), -1, nullptr, nullptr,
                                                 nullptr, nullptr, &on_evaluated,
                                                 new EvaluateCall{std::move(done)});
}

void GtkShellWindow::load_uri_unchecked(const std::string& uri) {
  if (!web_view_) return;
  allow_one_outside_load_ = true;
  webkit_web_view_load_uri(web_view_, uri.c_str());
}

void GtkShellWindow::on_configure() {
  if (!alive()) return;
  if (pending_size_) {
    int width = 0, height = 0;
    gtk_window_get_size(window_, &width, &height);
    if (width == static_cast<int>(pending_size_->width) && height == static_cast<int>(pending_size_->height))
      pending_size_.reset();
  }
  const auto [position, size] = outer_geometry_now();
  if (position != last_position_) {
    last_position_ = position;
    WindowEvent event = WindowEvent::moved(position);
    app_.dispatch_window_event(*this, event);
    if (alive()) deliver("window-moved", {{"x", position.x}, {"y", position.y}});
  }
  if (alive() && size != last_size_) {
    last_size_ = size;
    WindowEvent event = WindowEvent::resized(size);
    app_.dispatch_window_event(*this, event);
    if (alive()) deliver("window-resized", {{"width", size.width}, {"height", size.height}});
  }
}

// --- the move loop ---

void GtkShellWindow::begin_move_loop() {
  if (move_loop_) return;
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = gdk_seat_get_pointer(seat);
  GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!native) return;
  double scale = scale_now();
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  PhysicalPosition cursor{static_cast<std::int32_t>(std::lround(x * scale)),
                          static_cast<std::int32_t>(std::lround(y * scale))};
  PhysicalPosition origin = outer_position_now();
  GdkModifierType buttons;
  gdk_device_get_state(pointer, gdk_screen_get_root_window(gdk_screen_get_default()), nullptr, &buttons);

  // The drag holds the window where the primary button went down; a page that starts the drag
  // a little after the press still keeps that point under the cursor.
  WindowEvent started = WindowEvent::move_started(last_press_ ? last_press_->cursor : cursor);
  app_.dispatch_window_event(*this, started);
  if (!alive()) return;
  // Without the primary button held there is nothing to follow; the loop ends where it began.
  if (!(buttons & GDK_BUTTON1_MASK) ||
      gdk_seat_grab(seat, native, GDK_SEAT_CAPABILITY_ALL_POINTING, FALSE, nullptr, nullptr, nullptr,
                    nullptr) != GDK_GRAB_SUCCESS) {
    WindowEvent ended = WindowEvent::move_ended();
    app_.dispatch_window_event(*this, ended);
    return;
  }
  PhysicalPosition offset{cursor.x - origin.x, cursor.y - origin.y};
  if (last_press_) offset = {last_press_->cursor.x - last_press_->origin.x, last_press_->cursor.y - last_press_->origin.y};
  move_loop_ = MoveLoop{offset, outer_size_now(), seat};
}

void GtkShellWindow::move_loop_step(double root_x, double root_y) {
  double scale = scale_now();
  PhysicalPosition cursor{static_cast<std::int32_t>(std::lround(root_x * scale)),
                          static_cast<std::int32_t>(std::lround(root_y * scale))};
  PhysicalPosition corner{cursor.x - move_loop_->offset.x, cursor.y - move_loop_->offset.y};
  // The proposal is the rectangle under the cursor; listeners (snapping) may change it.
  WindowEvent event = WindowEvent::moving(PhysicalRect::from(corner, move_loop_->size));
  app_.dispatch_window_event(*this, event);
  if (!alive() || !move_loop_) return;
  gtk_window_move(window_, x11_logical(event.proposed().left, scale), x11_logical(event.proposed().top, scale));
}

void GtkShellWindow::end_move_loop() {
  if (!move_loop_) return;
  gdk_seat_ungrab(move_loop_->seat);
  move_loop_.reset();
  WindowEvent ended = WindowEvent::move_ended();
  app_.dispatch_window_event(*this, ended);
}

// --- signals ---

gboolean GtkShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  WindowEvent event = WindowEvent::close_requested();
  window->app_.dispatch_window_event(*window, event);
  if (!event.close_prevented()) (void)window->destroy();
  return TRUE;  // the window is destroyed by destroy(), or stays
}

void GtkShellWindow::on_widget_destroyed(GtkWidget*, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  // Our own destroy has let go of the widgets first; anything else is the window system's (the
  // window destroyed by another client) and ends the window for the program just the same.
  if (!window->window_ || window->destroyed_.exchange(true)) return;
  auto keep = window->shared_from_this();  // forgetting drops the program's own reference
  // The widgets outlive this object by the rest of their destruction; nothing of theirs may call
  // back into it.
  g_signal_handlers_disconnect_by_data(window->window_, window);
  if (window->web_view_) g_signal_handlers_disconnect_by_data(window->web_view_, window);
  window->forget_widgets();
  window->window_ = nullptr;
  window->web_view_ = nullptr;
}

gboolean GtkShellWindow::on_map_event(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  if (window->maps_awaited_ > 0) --window->maps_awaited_;
  // A map that a hide or a later show has overtaken says nothing about the window's place now.
  if (window->maps_awaited_ > 0 || !gtk_widget_get_visible(GTK_WIDGET(window->window_))) return FALSE;
  window->placed_by_manager_ = true;
  window->on_configure();  // where the manager has put it, should that differ from the spot asked for
  return FALSE;
}

gboolean GtkShellWindow::on_unmap_event(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkShellWindow*>(self)->placed_by_manager_ = false;
  return FALSE;
}

gboolean GtkShellWindow::on_configure_event(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkShellWindow*>(self)->on_configure();
  return FALSE;
}

gboolean GtkShellWindow::on_focus_change(GtkWidget*, GdkEvent* event, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  WindowEvent focus = WindowEvent::focus(event->focus_change.in != 0);
  window->app_.dispatch_window_event(*window, focus);
  return FALSE;
}

gboolean GtkShellWindow::on_motion(GtkWidget*, GdkEventMotion* event, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  if (!window->move_loop_) return FALSE;
  if (!(event->state & GDK_BUTTON1_MASK)) {
    window->end_move_loop();
  } else {
    window->move_loop_step(event->x_root, event->y_root);
  }
  return TRUE;
}

gboolean GtkShellWindow::on_button_release(GtkWidget*, GdkEventButton*, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  if (!window->move_loop_) return FALSE;
  window->end_move_loop();
  return TRUE;
}

gboolean GtkShellWindow::on_button_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return FALSE;
  double scale = window->scale_now();
  window->last_press_ = Press{{static_cast<std::int32_t>(std::lround(event->x_root * scale)),
                               static_cast<std::int32_t>(std::lround(event->y_root * scale))},
                              window->outer_position_now()};
  return FALSE;  // the page handles the press as usual
}

gboolean GtkShellWindow::on_page_button_release(GtkWidget*, GdkEventButton* event, gpointer self) {
  // A press that has ended cannot start a drag any more.
  if (event->button == 1) static_cast<GtkShellWindow*>(self)->last_press_.reset();
  return FALSE;
}

gboolean GtkShellWindow::on_grab_broken(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkShellWindow*>(self)->end_move_loop();
  return FALSE;
}

void GtkShellWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent load, gpointer self) {
  // Listeners belong to the document that registered them; a new document starts with none.
  auto* window = static_cast<GtkShellWindow*>(self);
  if (load == WEBKIT_LOAD_STARTED) window->listeners_.clear();
  if (load == WEBKIT_LOAD_FINISHED) {
    // A window waiting for its first load shows first, so its load turn ends with its showing.
    window->first_load_ended();
    window->end_load_turn();
  }
}

// A hidden bar's page places its window and shows it itself once loaded, over a few more calls
// to this process; pages started meanwhile would hold those calls back in the one web process, so
// the first bar would show only once the pages after it had loaded. Its turn ends when it shows,
// or a while after its load should it not show by then (the sync window never does).
constexpr guint kHiddenPageTurnAfterLoadMs = 300;

void GtkShellWindow::end_load_turn() {
  if (gtk_widget_get_visible(GTK_WIDGET(window_))) {
    app_.page_loads().ended(page_id_);
    return;
  }
  struct Turn {
    GtkShellApp* app;
    PageLoadQueue::PageId page;
  };
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, kHiddenPageTurnAfterLoadMs,
      [](gpointer data) -> gboolean {
        auto* turn = static_cast<Turn*>(data);
        turn->app->page_loads().ended(turn->page);
        return G_SOURCE_REMOVE;
      },
      new Turn{&app_, page_id_}, [](gpointer data) { delete static_cast<Turn*>(data); });
}

void GtkShellWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                               gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  window->app_.page_loads().ended(window->page_id_);
  window->first_load_ended();
}

}  // namespace wisplet::shell::gtk
