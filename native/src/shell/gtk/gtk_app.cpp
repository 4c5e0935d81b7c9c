#include "shell/gtk/gtk_app.h"

#include <fontconfig/fontconfig.h>
#include <gdk/gdkx.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>
#include <string_view>

#include "assets/embedded_assets.h"
#include "store/notes_file.h"
#include "sys/linux/previous_instance_linux.h"
#include "shell/gtk/automation.h"
#include "shell/gtk/desktop_plugins.h"
#include "shell/gtk/font_faces.h"
#include "shell/gtk/heap_collector.h"
#include "shell/gtk/page_commands.h"
#include "shell/gtk/session_end.h"
#include "shell/gtk/single_instance.h"
#include "shell/gtk/tray_icon.h"
#include "shell/gtk/view_pool.h"
#include "shell/gtk/wake_signals.h"
#include "shell/gtk/web_engine.h"
#include "shell/gtk/web_process/collect_message.h"
#include "shell/gtk/x11_desktop.h"
#include "shell/nearest_monitor.h"

namespace wisplet::shell::gtk {
namespace {

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

std::filesystem::path executable_path() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

std::vector<std::string> process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::string current;
  for (char c : all) {
    if (c == '\0') {
      args.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  return args;
}

PhysicalPosition scaled(int x, int y, int scale) {
  return {x * scale, y * scale};
}

PhysicalSize scaled_size(int width, int height, int scale) {
  return {static_cast<std::uint32_t>(std::max(0, width * scale)),
          static_cast<std::uint32_t>(std::max(0, height * scale))};
}

Monitor monitor_of(GdkMonitor* monitor, int index) {
  int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  GdkRectangle geometry, work;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  const char* model = gdk_monitor_get_model(monitor);
  Monitor result;
  result.name = model && *model ? model : "monitor-" + std::to_string(index);
  result.position = scaled(geometry.x, geometry.y, scale);
  result.size = scaled_size(geometry.width, geometry.height, scale);
  result.work_area = {scaled(work.x, work.y, scale), scaled_size(work.width, work.height, scale)};
  result.scale_factor = scale;
  return result;
}

// A count the environment may set for tests and measurements, held within [low, high].
unsigned count_from_environment(const char* name, unsigned fallback, unsigned long low, unsigned long high) {
  const char* text = g_getenv(name);
  if (!text) return fallback;
  return static_cast<unsigned>(std::clamp(std::strtoul(text, nullptr, 10), low, high));
}

// On an X server where no GTK program has run yet, GTK sets up GL while opening the display to
// learn the visuals that suit it best: 150 to 400 ms with a software renderer, at login, where
// this program may well be the first. Nothing here draws with GTK's GL: the pages are drawn
// in software, and the web engine's renderer that draws through GTK's GL is off (the engine's
// settings). Programs started later (a link's browser) get the environment as it was.
bool init_gtk_without_gl() {
  const bool needs_gl = !WebEngine::dmabuf_renderer_off();
  // A GDK_GL of the user's own is theirs to keep.
  const bool as_given = needs_gl || g_getenv("GDK_GL") != nullptr;
  if (!as_given) g_setenv("GDK_GL", "disable", TRUE);
  const bool opened = gtk_init_check(nullptr, nullptr);
  if (!as_given) g_unsetenv("GDK_GL");
  return opened;
}

}  // namespace

GtkShellApp::GtkShellApp(Context context, const BuildPlan& plan) : context_(std::move(context)) {
  if (!context_.assets) context_.assets = &assets::find_embedded_asset;
  setup_ = plan.setup;
  listeners_ = plan.window_event_listeners;
  for (const PluginSpec& requested : plan.plugins) {
    std::visit(Overloaded{
                   [&](const SingleInstanceSpec& s) { single_instance_ = s; },
                   [&](const OAuthListenerSpec&) { oauth_ = std::make_unique<LoopbackOAuthListener>(); },
                   [&](const UrlOpenerSpec& s) {
                     opener_ = std::make_unique<DesktopUrlOpener>();
                     link_click_rule_ = s.open_links_on_click;
                   },
                   [&](const AutostartSpec& s) {
                     autostart_ = std::make_unique<XdgAutostart>(context_.identifier, context_.product_name,
                                                                 executable_path(), s.launch_args);
                   },
               },
               requested);
  }
  for (const auto& install : plan.install_state) install(*this);
  page_commands_ = std::make_unique<PageCommands>(*this);
  router_ = std::make_unique<PageRouter>(
      plan.invoke_handler, [this](App&, PageRequest& request) { return page_commands_->handle(request); });
}

GtkShellApp::~GtkShellApp() {
  if (font_setup_.joinable()) font_setup_.join();
  remove_sockets();
  session_end_.reset();
  wake_signals_.reset();
}

Result<void> GtkShellApp::start(bool* handed_over) {
  ui_thread_ = std::this_thread::get_id();
  *handed_over = false;
  WebEngine::prepare_process_environment();
  auto data_dir = app_data_dir();
  if (!data_dir.ok()) return error(data_dir.error());
  WISPLET_TRY(store::create_private_directory(*data_dir));
  if (single_instance_) {
    std::error_code ec;
    std::string cwd = std::filesystem::current_path(ec).string();
    auto socket_path = single_instance_socket_path(context_.identifier);
    if (!socket_path.ok()) return error(socket_path.error());
    auto guard = SingleInstanceGuard::acquire(
        *socket_path, *data_dir, process_arguments(), cwd,
        [this](std::vector<std::string> args, std::string launch_cwd) {
          run_on_ui([this, args = std::move(args), launch_cwd = std::move(launch_cwd)] {
            if (single_instance_->on_second_instance)
              single_instance_->on_second_instance(*this, args, launch_cwd);
          });
        },
        handed_over);
    if (!guard.ok()) return error(guard.error());
    if (*handed_over) return {};
    guard_ = std::move(guard.value());
  }

  // The tray's icon and every page's text need the font configuration, which the text layout
  // library reads on a thread of its own the first time it is asked, while the UI thread waits:
  // reading it from now on lets it overlap GTK's and the engine's set-up instead.
  // The pages learn from the same thread whether the system has the faces their style sheet names
  // first (see font_faces.h).
  std::promise<bool> faces;
  windows_faces_ = faces.get_future().share();
  font_setup_ = std::thread([faces = std::move(faces)]() mutable {
    (void)FcInit();
    faces.set_value(windows_faces_present());
  });

  // The note windows rely on X11 (keep-above, stacking, positions); Wayland gives none of them.
  gdk_set_allowed_backends("x11");
  if (!init_gtk_without_gl()) return error("cannot open the X11 display");

  // The pages' storage (local storage holds a copy of every note) and the engine's caches are
  // the user's alone.
  std::filesystem::path cache_dir = std::filesystem::path(g_get_user_cache_dir()) / context_.identifier;
  for (const auto& dir : {*data_dir / "webview", cache_dir}) WISPLET_TRY(store::create_private_directory(dir));
  engine_ = std::make_unique<WebEngine>(context_, *data_dir / "webview", cache_dir);
  // The web processes load the program's module from beside its executable; without it they
  // run as before, only without the collections asked for after windows close.
  const auto module_dir = (executable_path().parent_path() / kWebProcessModuleDir).lexically_normal();
  webkit_web_context_set_web_extensions_directory(engine_->web_context(), module_dir.c_str());
  heap_collector_ = std::make_unique<HeapCollector>([this] { return views_per_process(); });
  // Two views of destroyed windows kept for the next (WISPLET_VIEW_POOL, 0 keeps none): a bar that
  // goes is most often followed by one that comes (a note trashed and restored, a purge and a new
  // note); a burst of more is rare.
  view_pool_ = std::make_unique<ViewPool>(count_from_environment("WISPLET_VIEW_POOL", 2, 0, 16));
  web_processes_ = count_from_environment("WISPLET_WEB_PROCESSES", web_processes_, 1, 16);
  desktop_ = std::make_unique<X11Desktop>();
  wake_signals_ = std::make_unique<WakeSignals>(*this);
  session_end_ = std::make_unique<SessionEnd>(*this);

  auto automation = AutomationServer::from_environment(*this);
  if (!automation.ok()) return error(automation.error());
  automation_ = std::move(automation.value());
  return {};
}

int GtkShellApp::run(const RunEventHandler& on_run_event) {
  on_run_event_ = on_run_event;
  loop_running_ = true;
  (void)post([this] {
    if (setup_) {
      Result<void> done = setup_(*this);
      if (!done.ok()) {
        std::fprintf(stderr, "error while running set-up: %s\n", done.error().c_str());
        for (const auto& window : gtk_windows()) window->destroy_now();
        exit_code_ = 101;
        exiting_ = true;
        gtk_main_quit();
        return;
      }
    }
    RunEvent ready(RunEvent::Kind::Ready, 0);
    if (on_run_event_) on_run_event_(*this, ready);
  });
  gtk_main();
  loop_running_ = false;
  queue_.close();
  end_web_engine();
  RunEvent ended(RunEvent::Kind::Exit, exit_code_);
  if (on_run_event_) on_run_event_(*this, ended);
  remove_sockets();
  std::fflush(stdout);
  std::fflush(stderr);
  return exit_code_;
}

// The web engine's helper processes end on their own some time after this process has gone,
// still writing the pages' storage in the data directory meanwhile. Closing the views and the
// engine lets them end now, while the program waits; the few that linger are ended for it.
void GtkShellApp::end_web_engine() {
  heap_collector_.reset();
  for (const auto& window : gtk_windows()) window->destroy_now();
  view_pool_.reset();
  tray_.reset();
  engine_.reset();
  const auto self = static_cast<std::uint32_t>(getpid());
  const auto grace = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  // Reading the process table walks all of /proc; once per event of the hundreds the closing
  // views send, it took more of the CPU than the helpers' own ends.
  constexpr auto kScanEvery = std::chrono::milliseconds(10);
  auto next_scan = std::chrono::steady_clock::now();
  for (auto now = next_scan; now < grace; now = std::chrono::steady_clock::now()) {
    if (now >= next_scan) {
      if (sys::helper_children(self).empty()) break;
      next_scan = now + kScanEvery;
    }
    // The engine tells its helpers to end through the main context.
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(5000);
  }
  sys::end_helper_processes(self, std::chrono::milliseconds(0));
}

void GtkShellApp::remove_sockets() {
  if (automation_) automation_->stop();
  if (guard_) guard_->release();
}

// --- App ---

Result<std::filesystem::path> GtkShellApp::app_data_dir() {
  const char* base = g_get_user_data_dir();
  if (!base || !*base) return error("no per-user data directory");
  return std::filesystem::path(base) / context_.identifier;
}

Result<void> GtkShellApp::emit(std::string_view event, const nlohmann::json& payload) {
  for (const auto& window : gtk_windows()) (void)window->emit(event, payload);
  return {};
}

Result<void> GtkShellApp::emit_to(std::string_view label, std::string_view event,
                                  const nlohmann::json& payload) {
  if (auto window = gtk_window(label)) (void)window->emit(event, payload);
  return {};
}

std::vector<std::string> GtkShellApp::listening_windows(std::string_view event) {
  auto labels = query_on_ui<std::vector<std::string>>(
      *this, [this, name = std::string(event)]() -> Result<std::vector<std::string>> {
        std::vector<std::string> found;
        for (const auto& window : gtk_windows())
          if (window->alive() && window->listens_to(name)) found.push_back(window->label());
        return found;
      });
  return labels.ok() ? std::move(*labels) : std::vector<std::string>{};
}

void GtkShellApp::run_on_ui(std::function<void()> work) {
  if (is_ui_thread()) return work();
  (void)post(std::move(work));
}

void GtkShellApp::exit(int code) {
  (void)post([this, code] {
    if (exiting_) return;
    RunEvent requested(RunEvent::Kind::ExitRequested, code);
    if (on_run_event_) on_run_event_(*this, requested);
    if (requested.exit_prevented()) return;
    exiting_ = true;
    exit_code_ = code;
    // The socket files go first, so a successor that starts at once finds the place free.
    remove_sockets();
    gtk_main_quit();
  });
}

bool GtkShellApp::is_ui_thread() const { return std::this_thread::get_id() == ui_thread_; }

Result<void> GtkShellApp::post(std::function<void()> work) {
  if (!queue_.push(std::move(work))) return error("the event loop has ended");
  return {};
}

Result<std::shared_ptr<Window>> GtkShellApp::build_window(const WindowOptions& options) {
  return query_on_ui<std::shared_ptr<Window>>(*this, [this, options]() -> Result<std::shared_ptr<Window>> {
    std::string failure;
    auto window = build_now(options, &failure);
    if (!window) return error(failure);
    return std::shared_ptr<Window>(window);
  });
}

std::shared_ptr<GtkShellWindow> GtkShellApp::build_now(const WindowOptions& options, std::string* failure) {
  // A window whose destroy is still queued has already gone for the caller; its end is brought
  // forward so that the label is free for the new one.
  for (const auto& window : gtk_windows())
    if (window->label() == options.label && window->alive() && window->destroy_queued()) window->destroy_now();
  if (gtk_window(options.label)) {
    *failure = "a window with the label `" + options.label + "` already exists";
    return nullptr;
  }
  auto window = std::make_shared<GtkShellWindow>(*this, options.label);
  {
    std::lock_guard lock(windows_mutex_);
    windows_.push_back(window);
  }
  window->start(options);
  return window;
}

unsigned GtkShellApp::process_group_for_new_view() {
  // Pages of one group share a web process; a group without a live page starts a new one.
  std::vector<std::size_t> views(web_processes_, 0);
  std::size_t pages = 0;
  for (const auto& window : gtk_windows()) {
    if (!window->alive()) continue;
    ++pages;
    if (window->web_view() && window->process_group() < views.size()) ++views[window->process_group()];
  }
  return process_group_for_page(views, pages);
}

bool GtkShellApp::windows_faces() const {
  // Without the font thread (the app built for a second instance only) the sheet stays whole.
  return !windows_faces_.valid() || windows_faces_.get();
}

WebKitWebView* GtkShellApp::view_of_process_group(unsigned group) {
  for (const auto& window : gtk_windows())
    if (window->web_view() && window->process_group() == group) return window->web_view();
  return nullptr;
}

std::shared_ptr<Window> GtkShellApp::get_window(std::string_view label) { return gtk_window(label); }

std::vector<std::shared_ptr<Window>> GtkShellApp::windows() {
  std::vector<std::shared_ptr<Window>> all;
  for (auto& window : gtk_windows())
    if (!window->destroy_queued()) all.push_back(window);
  return all;
}

std::shared_ptr<GtkShellWindow> GtkShellApp::gtk_window(std::string_view label) {
  std::lock_guard lock(windows_mutex_);
  for (const auto& window : windows_)
    if (window->label() == label && window->alive() && !window->destroy_queued()) return window;
  return nullptr;
}

std::vector<std::shared_ptr<GtkShellWindow>> GtkShellApp::gtk_windows() {
  std::lock_guard lock(windows_mutex_);
  return windows_;
}

void GtkShellApp::forget_window(GtkShellWindow& window) {
  {
    std::lock_guard lock(windows_mutex_);
    std::erase_if(windows_, [&](const auto& w) { return w.get() == &window; });
  }
  page_commands_->forget_window(window.label());
  if (heap_collector_) heap_collector_->window_destroyed();
}

WebKitWebView* GtkShellApp::pooled_view(unsigned group, bool transparent) {
  return view_pool_ ? view_pool_->take(group, transparent) : nullptr;
}

bool GtkShellApp::pool_view(WebKitWebView* view, unsigned group, bool transparent) {
  // Views that go with the program's end are not kept.
  if (!view_pool_ || exiting_ || !loop_running_) return false;
  return view_pool_->keep(view, group, transparent);
}

std::vector<WebKitWebView*> GtkShellApp::views_per_process() {
  std::vector<WebKitWebView*> views;
  std::vector<unsigned> groups;
  for (const auto& window : gtk_windows()) {
    if (!window->alive() || !window->web_view()) continue;
    if (std::find(groups.begin(), groups.end(), window->process_group()) != groups.end()) continue;
    groups.push_back(window->process_group());
    views.push_back(window->web_view());
  }
  return views;
}

Result<std::optional<Monitor>> GtkShellApp::primary_monitor() {
  return query_on_ui<std::optional<Monitor>>(*this, [this]() -> Result<std::optional<Monitor>> {
    return primary_monitor_now();
  });
}

Result<std::vector<Monitor>> GtkShellApp::available_monitors() {
  return query_on_ui<std::vector<Monitor>>(*this, [this]() -> Result<std::vector<Monitor>> {
    return monitors_now();
  });
}

Result<std::optional<Monitor>> GtkShellApp::monitor_from_rect(PhysicalRect rect) {
  return query_on_ui<std::optional<Monitor>>(*this, [this, rect]() -> Result<std::optional<Monitor>> {
    return monitor_for_rect_now(rect);
  });
}

Result<PhysicalPosition> GtkShellApp::cursor_position() {
  return query_on_ui<PhysicalPosition>(*this, [this]() -> Result<PhysicalPosition> {
    GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
    int x = 0, y = 0;
    gdk_device_get_position(gdk_seat_get_pointer(seat), nullptr, &x, &y);
    double scale = primary_scale();
    return PhysicalPosition{static_cast<std::int32_t>(x * scale), static_cast<std::int32_t>(y * scale)};
  });
}

Result<std::string> GtkShellApp::theme() {
  return query_on_ui<std::string>(*this, []() -> Result<std::string> {
    GtkSettings* settings = gtk_settings_get_default();
    if (!settings) return std::string("light");
    gboolean prefer_dark = FALSE;
    gchar* name = nullptr;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name", &name,
                 nullptr);
    // Dark variants of a theme are named so ("Adwaita-dark", "Yaru-dark").
    std::string theme_name = name ? name : "";
    g_free(name);
    bool dark = prefer_dark || theme_name.ends_with("-dark") || theme_name.ends_with("-Dark");
    return std::string(dark ? "dark" : "light");
  });
}

Result<bool> GtkShellApp::control_key_down() {
  return query_on_ui<bool>(*this, []() -> Result<bool> {
    // The server's modifier state at this moment (a pointer query carries it), not the state of
    // the last key event this program happened to see: a bar being dragged has no keyboard focus.
    GdkDisplay* display = gdk_display_get_default();
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    GdkModifierType mask{};
    gdk_device_get_state(pointer, gdk_screen_get_root_window(gdk_screen_get_default()), nullptr, &mask);
    return (mask & GDK_CONTROL_MASK) != 0;
  });
}

Result<std::vector<DesktopWindow>> GtkShellApp::desktop_stacking() {
  if (!desktop_) return error("no X display");
  return desktop_->stacking();
}

Result<void> GtkShellApp::raise_to_topmost(NativeWindowId window) {
  if (!desktop_) return error("no X display");
  return desktop_->raise_to_topmost(window);
}

Result<void> GtkShellApp::build_tray(TrayOptions options) {
  return query_on_ui<void>(*this, [this, options = std::move(options)]() mutable -> Result<void> {
    if (tray_) return error("the tray icon is already built");
    auto tray = TrayIcon::create(*this, std::move(options));
    if (!tray.ok()) return error(tray.error());
    tray_ = std::move(tray.value());
    return {};
  });
}

// --- backend parts ---

void GtkShellApp::route_page_call(PageRequest request) { router_->route(*this, std::move(request)); }

void GtkShellApp::dispatch_window_event(GtkShellWindow& window, WindowEvent& event) {
  for (const auto& listener : listeners_) {
    if (listener) listener(*this, window, event);
  }
}

std::vector<Monitor> GtkShellApp::monitors_now() const {
  std::vector<Monitor> monitors;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return monitors;
  int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) monitors.push_back(monitor_of(gdk_display_get_monitor(display, i), i));
  return monitors;
}

std::optional<Monitor> GtkShellApp::primary_monitor_now() const {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  // Without a primary output (a bare X server) the first monitor stands in for it.
  if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) {
    int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i)
      if (gdk_display_get_monitor(display, i) == primary) return monitor_of(primary, i);
  }
  if (gdk_display_get_n_monitors(display) > 0) return monitor_of(gdk_display_get_monitor(display, 0), 0);
  return std::nullopt;
}

std::optional<Monitor> GtkShellApp::monitor_for_rect_now(PhysicalRect rect) const {
  std::vector<Monitor> monitors = monitors_now();
  auto index = nearest_monitor(rect, monitors);
  return index ? std::optional<Monitor>(monitors[*index]) : std::nullopt;
}

double GtkShellApp::primary_scale() const {
  auto primary = primary_monitor_now();
  return primary ? primary->scale_factor : 1.0;
}

}  // namespace wisplet::shell::gtk
