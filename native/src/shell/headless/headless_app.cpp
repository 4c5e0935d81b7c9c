/*
 * Runs the shell's App interface with no display: windows, monitors, the stacking order, the tray,
 * the cursor and page listeners are plain state behind mutex_, and work runs on loop_. Setup
 * happens in a fixed order: install takes a BuildPlan, then run or start_ui_thread starts the
 * loop, whose first task is the plan's set-up hook. The driving methods (user_close, user_drag,
 * wake, second_launch and the tray ones) post a task that dispatches events, then flush. The scene
 * setters and fail_* calls change what later queries see. The record getters return copies of what
 * happened.
 */
#include "shell/app_commands.h"
#include "shell/headless/headless_app.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unistd.h>

#include "shell/nearest_monitor.h"
#include "shell/window_commands.h"

namespace wisplet::shell::headless {
namespace {

// Rounds, then saturates: NaN gives 0, 3e9 gives INT32_MAX and -3e9 gives INT32_MIN. The range
// checks come before the cast because converting an out-of-range double to an integer is
// undefined.
std::int32_t round_to_i32(double value) {
  if (std::isnan(value)) return 0;
  double rounded = std::round(value);
  if (rounded <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  if (rounded >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(rounded);
}

// Zero, negatives and NaN give 0, since `!(value > 0)` holds for NaN too; 799.6 gives 800, 5e9
// gives UINT32_MAX.
std::uint32_t round_to_u32(double value) {
  if (!(value > 0)) return 0;
  double rounded = std::round(value);
  if (rounded >= std::numeric_limits<std::uint32_t>::max()) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(rounded);
}

// Computed in 64 bits so that far-apart 32-bit edges cannot overflow. For a = {0,0,100,100} and b
// = {50,80,200,200}: w = 100-50 = 50, h = 100-80 = 20, area 1000. Touching or disjoint rectangles
// give 0.
std::int64_t overlap_area(PhysicalRect a, PhysicalRect b) {
  std::int64_t w = std::int64_t{std::min(a.right, b.right)} - std::max(a.left, b.left);
  std::int64_t h = std::int64_t{std::min(a.bottom, b.bottom)} - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

PhysicalRect monitor_rect(const Monitor& monitor) {
  return PhysicalRect::from(monitor.position, monitor.size);
}

// The one monitor every app starts with: 1920x1080 at the origin, with the bottom 40 pixels left
// out of the work area, at scale 1.
Monitor default_monitor() {
  Monitor monitor;
  monitor.name = "headless-1";
  monitor.size = {1920, 1080};
  monitor.work_area = {{0, 0}, {1920, 1040}};
  monitor.scale_factor = 1.0;
  return monitor;
}

// Named by process id and a process-wide counter, so two apps in one process get different
// directories, e.g. wisplet-headless-4242-0 and then wisplet-headless-4242-1. A non-empty
// identifier adds one more level. Nothing here creates the directory.
std::filesystem::path default_data_dir(const Context& context) {
  static std::atomic<int> counter{0};
  std::string name = "wisplet-headless-" + std::to_string(::getpid()) + "-" +
                     std::to_string(counter.fetch_add(1));
  std::filesystem::path dir = std::filesystem::temp_directory_path() / name;
  return context.identifier.empty() ? dir : dir / context.identifier;
}

}  // namespace

// primary_ = 0 picks the default monitor. The router built here has an empty invoke handler, so
// until install replaces it only the backend commands below are answered.
HeadlessApp::HeadlessApp(Context context)
    : context_(std::move(context)),
      data_dir_(default_data_dir(context_)),
      monitors_{default_monitor()},
      primary_(0) {
  router_ = std::make_unique<PageRouter>(
      InvokeHandler{}, [this](App&, PageRequest& request) { return handle_backend_command(request); });
}

// The loop is stopped before the join, so a thread started by start_ui_thread can leave run_loop;
// otherwise the join would wait on a loop that never ends.
HeadlessApp::~HeadlessApp() {
  loop_.stop(0);
  if (ui_thread_.joinable()) ui_thread_.join();
}

// --- Running ---

void HeadlessApp::install(const BuildPlan& plan) {
  // Plugin names are kept in plan order. The single-instance callback is kept for second_launch;
  // the other specs create the headless listener, opener and autostart objects.
  for (const PluginSpec& requested : plan.plugins) {
    std::visit(
        [this](const auto& s) {
          using Kind = std::decay_t<decltype(s)>;
          std::lock_guard lock(mutex_);
          if constexpr (std::is_same_v<Kind, SingleInstanceSpec>) {
            second_instance_ = s.on_second_instance;
            plugin_names_.push_back("single-instance");
          } else if constexpr (std::is_same_v<Kind, OAuthListenerSpec>) {
            oauth_ = std::make_unique<HeadlessOAuthListener>();
            plugin_names_.push_back("oauth");
          } else if constexpr (std::is_same_v<Kind, UrlOpenerSpec>) {
            opener_ = std::make_unique<HeadlessUrlOpener>();
            plugin_names_.push_back(s.open_links_on_click ? "opener (links on click)" : "opener");
          } else if constexpr (std::is_same_v<Kind, AutostartSpec>) {
            autostart_ = std::make_unique<HeadlessAutostart>(s.launch_args);
            plugin_names_.push_back("autostart");
          }
        },
        requested);
  }
  {
    std::lock_guard lock(mutex_);
    build_steps_ = plan.steps;
  }
  // The set-up hook and window-event listeners are only read by run_loop and dispatch, so install
  // has to finish before run or start_ui_thread for them to take effect.
  for (const auto& install_state : plan.install_state) install_state(*this);
  setup_ = plan.setup;
  listeners_ = plan.window_event_listeners;
  // Rebuilt so that page calls reach the plan's invoke handler; backend commands keep going to
  // handle_backend_command.
  router_ = std::make_unique<PageRouter>(
      plan.invoke_handler,
      [this](App&, PageRequest& request) { return handle_backend_command(request); });
}

// run_loop reads this once, when it starts, so it must be set before run.
void HeadlessApp::set_handed_over(bool handed_over) {
  std::lock_guard lock(mutex_);
  handed_over_ = handed_over;
}

int HeadlessApp::run(const RunEventHandler& on_run_event) { return run_loop(on_run_event, {}); }

// Shared by run, which has no after_setup, and start_ui_thread. after_setup is called on every
// path (handover, failed set-up, success), so start_ui_thread's wait always ends.
int HeadlessApp::run_loop(RunEventHandler on_run_event, std::function<void()> after_setup) {
  {
    std::lock_guard lock(mutex_);
    run_handler_ = on_run_event;
    if (handed_over_) {
      // The running instance has this launch's arguments; this one ends without a window.
      exit_code_ = 0;
      if (after_setup) after_setup();
      return 0;
    }
  }
  // The set-up hook runs before anything that was queued while the loop was not yet running.
  int code = loop_.run([this, after_setup] {
    // A failed set-up records its text and exit code 101, destroys every live window, dispatching
    // their destroyed events, and stops the loop with 101. Ready is never sent, but the Exit event
    // after the loop still goes out with 101.
    if (setup_) {
      Result<void> done = setup_(*this);
      if (!done.ok()) {
        std::fprintf(stderr, "error while running set-up: %s\n", done.error().c_str());
        {
          std::lock_guard lock(mutex_);
          setup_error_ = done.error();
          exit_code_ = 101;
        }
        // windows() leaves out windows whose destroy is queued, and destroy_now returns at once
        // for a window already destroyed.
        for (auto& window : windows()) destroy_now(static_cast<HeadlessWindow&>(*window));
        loop_.stop(101);
        if (after_setup) after_setup();
        return;
      }
    }
    if (after_setup) after_setup();
    // Ready is sent after after_setup, so a thread released by start_ui_thread may already be
    // running while the handler sees Ready.
    RunEvent ready(RunEvent::Kind::Ready, 0);
    if (run_handler_) run_handler_(*this, ready);
  });
  // Sent on every path except the handover, with the code the loop stopped with.
  RunEvent ended(RunEvent::Kind::Exit, code);
  if (run_handler_) run_handler_(*this, ended);
  return code;
}

// The promise is held by shared_ptr because a promise cannot be copied and std::function needs a
// copyable callable. The caller is blocked until set-up has run or failed, so windows built by
// set-up exist when this returns.
void HeadlessApp::start_ui_thread(RunEventHandler on_run_event) {
  auto set_up = std::make_shared<std::promise<void>>();
  auto done = set_up->get_future();
  ui_thread_ = std::thread([this, on_run_event = std::move(on_run_event), set_up] {
    run_loop(on_run_event, [set_up] { set_up->set_value(); });
  });
  done.wait();
}

// Waits for the loop to run a task posted now. If the post is refused, it returns at once instead
// of waiting on a future nobody will set.
void HeadlessApp::flush() {
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  if (!loop_.post([done = std::move(done)] { done->set_value(); }).ok()) return;
  try {
    future.get();
  } catch (const std::future_error&) {
    // The loop ended first; nothing more will run.
  }
}

std::optional<std::string> HeadlessApp::setup_error() const {
  std::lock_guard lock(mutex_);
  return setup_error_;
}

// --- App: basics ---

Result<std::filesystem::path> HeadlessApp::app_data_dir() {
  std::lock_guard lock(mutex_);
  return data_dir_;
}

// Each event goes once into emitted_ and into page_events of every window it targets: all windows
// for emit, only windows with a matching label for emit_to. Windows whose destroy is queued are
// still in windows_ and receive it too.
void HeadlessApp::record_event(std::optional<std::string> target, std::string_view event,
                               const nlohmann::json& payload) {
  std::lock_guard lock(mutex_);
  EmittedEvent record{target, std::string(event), payload};
  emitted_.push_back(record);
  for (auto& window : windows_) {
    if (!target || *target == window->label_) window->state_.page_events.push_back(record);
  }
}

// An injected emit failure rejects the call before anything is recorded.
Result<void> HeadlessApp::emit(std::string_view event, const nlohmann::json& payload) {
  {
    std::lock_guard lock(mutex_);
    if (emit_failure_) return error(*emit_failure_);
  }
  record_event(std::nullopt, event, payload);
  return {};
}

Result<void> HeadlessApp::emit_to(std::string_view label, std::string_view event,
                                  const nlohmann::json& payload) {
  {
    std::lock_guard lock(mutex_);
    if (emit_failure_) return error(*emit_failure_);
  }
  record_event(std::string(label), event, payload);
  return {};
}

// Off the UI thread the work is posted and logged in posts_; an injected post failure is dropped
// here, so the work silently never runs.
void HeadlessApp::run_on_ui(std::function<void()> work) {
  if (loop_.is_ui_thread()) return work();
  (void)post_recorded("work", std::move(work));
}

// Every request is logged, even ones a handler later refuses. exit_code_ keeps the first code that
// got through, and a set-up failure's 101 stays.
void HeadlessApp::exit(int code) {
  {
    std::lock_guard lock(mutex_);
    exit_requests_.push_back(code);
  }
  // The exit request is handled in the loop, where the run-event handler may refuse it.
  (void)loop_.post([this, code] {
    RunEvent requested(RunEvent::Kind::ExitRequested, code);
    if (run_handler_) run_handler_(*this, requested);
    if (requested.exit_prevented()) return;
    {
      std::lock_guard lock(mutex_);
      if (!exit_code_) exit_code_ = code;
    }
    loop_.stop(code);
  });
}

bool HeadlessApp::is_ui_thread() const { return loop_.is_ui_thread(); }

Result<void> HeadlessApp::post(std::function<void()> work) {
  return post_recorded("work", std::move(work));
}

// An injected failure returns before anything is logged or posted. Each post logs what it was and
// whether the caller was already on the UI thread.
Result<void> HeadlessApp::post_recorded(std::string what, std::function<void()> work) {
  {
    std::lock_guard lock(mutex_);
    if (post_failure_) return error(*post_failure_);
    posts_.push_back({std::move(what), loop_.is_ui_thread()});
  }
  return loop_.post(std::move(work));
}

// Unlike post, the work runs inline on the UI thread and is not logged; from other threads it goes
// through post_recorded.
Result<void> HeadlessApp::request(std::string what, std::function<void()> work) {
  if (loop_.is_ui_thread()) {
    work();
    return {};
  }
  return post_recorded(std::move(what), std::move(work));
}

// --- Windows ---

Result<std::shared_ptr<Window>> HeadlessApp::build_window(const WindowOptions& options) {
  // Runs build_now through query_on_ui and turns its null result into the text build_now left in
  // failure.
  return query_on_ui<std::shared_ptr<Window>>(*this, [this, options]() -> Result<std::shared_ptr<Window>> {
    std::string failure;
    auto window = build_now(options, &failure);
    if (!window) return error(failure);
    return window;
  });
}

// Checks and creation happen under the lock. The focus-lost events for windows the new one blurs
// are dispatched only after the lock is released.
std::shared_ptr<Window> HeadlessApp::build_now(const WindowOptions& options, std::string* failure) {
  // A window whose destroy is still queued has already gone for the caller; its end is brought
  // forward so that the label is free for the new one.
  std::shared_ptr<HeadlessWindow> leaving;
  {
    std::lock_guard lock(mutex_);
    for (const auto& live : windows_)
      if (live->label_ == options.label && live->state_.destroy_queued) leaving = live;
  }
  if (leaving) destroy_now(*leaving);
  std::shared_ptr<HeadlessWindow> window;
  std::vector<std::shared_ptr<HeadlessWindow>> blurred;
  {
    std::lock_guard lock(mutex_);
    for (const auto& live : windows_) {
      if (live->label_ == options.label) {
        *failure = "a window with the label `" + options.label + "` already exists";
        failed_builds_.push_back(options.label);
        return nullptr;
      }
    }
    // An empty label in an injected failure matches any build. The count goes down once per failed
    // build, and the entry is erased when it reaches zero: count 2 fails two builds, and a count
    // of 0 or less still fails one.
    for (auto it = build_failures_.begin(); it != build_failures_.end(); ++it) {
      if (it->label.empty() || it->label == options.label) {
        *failure = it->text;
        if (--it->count <= 0) build_failures_.erase(it);
        failed_builds_.push_back(options.label);
        return nullptr;
      }
    }
    WindowState state;
    state.options = options;
    // Ids come from the same counter that add_foreign_window uses for foreign windows without an
    // id.
    state.id = NativeWindowId{next_native_id_++};
    state.visible = options.visible.value_or(true);
    state.focused = state.visible && options.focused.value_or(true);
    state.always_on_top = options.always_on_top.value_or(false);
    state.resizable = options.resizable.value_or(true);
    state.inner_size = options.inner_size.value_or(LogicalSize{800, 600});
    state.min_size = options.min_inner_size;
    // A logical position becomes physical at the primary's scale: (100, 50) at 1.5 gives (150,
    // 75). Without a position the window goes to the primary work area's top-left; with no primary
    // it keeps the default position.
    if (options.position) {
      double scale = primary_scale_locked();
      state.position = {round_to_i32(options.position->x * scale),
                        round_to_i32(options.position->y * scale)};
    } else if (auto primary = primary_locked()) {
      state.position = primary->work_area.position;
    }
    if (state.focused) {
      for (auto& other : windows_) {
        if (other->state_.focused) {
          other->state_.focused = false;
          blurred.push_back(other);
        }
      }
    }
    window = std::make_shared<HeadlessWindow>(*this, std::move(state));
    windows_.push_back(window);
    // The front of stacking_ is the topmost window, so a new window starts on top.
    stacking_.insert(stacking_.begin(), window->state_.id);
    built_.push_back(options);
  }
  for (auto& other : blurred) {
    auto lost = WindowEvent::focus(false);
    dispatch(*other, lost);
  }
  return window;
}

std::shared_ptr<Window> HeadlessApp::get_window(std::string_view label) { return window(label); }

// Windows whose destroy is queued are skipped, though they stay in windows_ until destroy_now
// removes them.
std::shared_ptr<HeadlessWindow> HeadlessApp::window(std::string_view label) {
  std::lock_guard lock(mutex_);
  for (auto& live : windows_) {
    if (live->label_ == label && !live->state_.destroy_queued) return live;
  }
  return nullptr;
}

std::vector<std::shared_ptr<Window>> HeadlessApp::windows() {
  std::lock_guard lock(mutex_);
  std::vector<std::shared_ptr<Window>> live;
  for (const auto& window : windows_)
    if (!window->state_.destroy_queued) live.push_back(window);
  return live;
}

// Listeners are called without the lock, in the order install received them.
void HeadlessApp::dispatch(HeadlessWindow& window, WindowEvent& event) {
  for (const auto& listener : listeners_) listener(*this, window, event);
}

// A window is listed once, however many matching listeners it has, in windows_ order.
std::vector<std::string> HeadlessApp::listening_windows(std::string_view event) {
  std::lock_guard lock(mutex_);
  std::vector<std::string> labels;
  for (const auto& window : windows_) {
    for (const PageListener& listener : page_listeners_) {
      if (listener.label == window->label_ && listener.event == event) {
        labels.push_back(window->label_);
        break;
      }
    }
  }
  return labels;
}

// The destroyed flag makes a second call a no-op. The callers in this file hold a shared_ptr to
// the window, which keeps it alive for the dispatch after windows_ drops its own.
void HeadlessApp::destroy_now(HeadlessWindow& window) {
  {
    std::lock_guard lock(mutex_);
    if (window.state_.destroyed) return;
    window.state_.destroyed = true;
    // The page goes with its window, and its listeners with it.
    std::erase_if(page_listeners_, [&](const PageListener& listener) { return listener.label == window.label_; });
    window.state_.visible = false;
    std::erase_if(windows_, [&](const auto& live) { return live.get() == &window; });
    std::erase(stacking_, window.state_.id);
    destroyed_.push_back(window.label_);
  }
  auto event = WindowEvent::destroyed();
  dispatch(window, event);
}

// --- Monitors, pointer, desktop ---

std::optional<Monitor> HeadlessApp::primary_locked() const {
  // primary_ may be unset, or out of range after set_monitors passes fewer monitors; both give
  // nothing.
  if (!primary_ || *primary_ >= monitors_.size()) return std::nullopt;
  return monitors_[*primary_];
}

double HeadlessApp::primary_scale_locked() const {
  auto primary = primary_locked();
  return primary ? primary->scale_factor : 1.0;
}

// The monitor with the largest overlap wins, and the earlier one wins a tie because the test is
// strict. A rect that overlaps no monitor gives nothing.
std::optional<Monitor> HeadlessApp::monitor_holding_locked(PhysicalRect rect) const {
  const Monitor* best = nullptr;
  std::int64_t best_area = 0;
  for (const Monitor& monitor : monitors_) {
    std::int64_t area = overlap_area(rect, monitor_rect(monitor));
    if (area > best_area) {
      best = &monitor;
      best_area = area;
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

std::optional<Monitor> HeadlessApp::monitor_nearest_locked(PhysicalRect rect) const {
  auto index = nearest_monitor(rect, monitors_);
  if (!index) return std::nullopt;
  return monitors_[*index];
}

double HeadlessApp::scale_of_locked(const WindowState& state) const {
  // The scale follows the monitor under the window's top-left corner region; a window off every
  // monitor takes the nearest one's.
  PhysicalRect corner{state.position.x, state.position.y, state.position.x + 1, state.position.y + 1};
  auto monitor = monitor_nearest_locked(corner);
  return monitor ? monitor->scale_factor : 1.0;
}

// Inner size times scale, rounded, with no frame added: 800x600 at scale 1.25 gives 1000x750.
PhysicalSize HeadlessApp::outer_size_locked(const WindowState& state) const {
  double scale = scale_of_locked(state);
  return {round_to_u32(state.inner_size.width * scale), round_to_u32(state.inner_size.height * scale)};
}

Result<std::optional<Monitor>> HeadlessApp::primary_monitor() {
  return query_on_ui<std::optional<Monitor>>(*this, [this]() -> Result<std::optional<Monitor>> {
    std::lock_guard lock(mutex_);
    if (monitor_failure_) return error(*monitor_failure_);
    return primary_locked();
  });
}

Result<std::vector<Monitor>> HeadlessApp::available_monitors() {
  return query_on_ui<std::vector<Monitor>>(*this, [this]() -> Result<std::vector<Monitor>> {
    std::lock_guard lock(mutex_);
    if (monitor_failure_) return error(*monitor_failure_);
    return monitors_;
  });
}

Result<std::optional<Monitor>> HeadlessApp::monitor_from_rect(PhysicalRect rect) {
  return query_on_ui<std::optional<Monitor>>(*this, [this, rect]() -> Result<std::optional<Monitor>> {
    std::lock_guard lock(mutex_);
    if (monitor_failure_) return error(*monitor_failure_);
    return monitor_nearest_locked(rect);
  });
}

Result<PhysicalPosition> HeadlessApp::cursor_position() {
  return query_on_ui<PhysicalPosition>(*this, [this]() -> Result<PhysicalPosition> {
    std::lock_guard lock(mutex_);
    return cursor_;
  });
}

Result<bool> HeadlessApp::control_key_down() {
  return query_on_ui<bool>(*this, [this]() -> Result<bool> {
    std::lock_guard lock(mutex_);
    return control_down_;
  });
}

// Built front first, so the topmost window comes first. A foreign window takes precedence over an
// own window with the same id. Ids that match neither are skipped.
Result<std::vector<DesktopWindow>> HeadlessApp::desktop_stacking() {
  return query_on_ui<std::vector<DesktopWindow>>(*this, [this]() -> Result<std::vector<DesktopWindow>> {
    std::lock_guard lock(mutex_);
    std::vector<DesktopWindow> stacking;
    for (NativeWindowId id : stacking_) {
      if (auto foreign = foreign_.find(id.value); foreign != foreign_.end()) {
        stacking.push_back(foreign->second);
        continue;
      }
      for (const auto& window : windows_) {
        const WindowState& s = window->state_;
        if (s.id != id) continue;
        stacking.push_back({s.id, PhysicalRect::from(s.position, outer_size_locked(s)), s.visible,
                            s.minimized, s.other_desktop, s.always_on_top, s.click_through});
      }
    }
    return stacking;
  });
}

// Unlike the other desktop queries, this runs on the calling thread under the lock. It moves the
// id to the top, marks it topmost or always-on-top, and logs it in raised_. An id that is not in
// the stacking order is an error.
Result<void> HeadlessApp::raise_to_topmost(NativeWindowId id) {
  std::lock_guard lock(mutex_);
  auto at = std::find(stacking_.begin(), stacking_.end(), id);
  if (at == stacking_.end()) return error("no window " + std::to_string(id.value));
  stacking_.erase(at);
  stacking_.insert(stacking_.begin(), id);
  if (auto foreign = foreign_.find(id.value); foreign != foreign_.end()) foreign->second.topmost = true;
  for (auto& window : windows_) {
    if (window->state_.id == id) window->state_.always_on_top = true;
  }
  raised_.push_back(id);
  return {};
}

// --- Tray ---

Result<void> HeadlessApp::build_tray(TrayOptions options) {
  // An injected failure is checked first. After that there is only one tray: a second build fails
  // even with a different id.
  auto built = query_on_ui<bool>(*this, [this, options = std::move(options)]() -> Result<bool> {
    std::lock_guard lock(mutex_);
    if (tray_failure_) return error(*tray_failure_);
    if (tray_) return error("the tray icon `" + options.id + "` already exists");
    tray_ = options;
    return true;
  });
  if (!built.ok()) return error(built.error());
  return {};
}

// --- Driving ---

bool HeadlessApp::handle_backend_command(PageRequest& request) {
  // Window commands are tried first, then the event commands, then app commands. Returning false
  // tells the router none of them took the command.
  if (handle_window_command(*this, request)) return true;
  const nlohmann::json& args = request.args;
  auto text = [&](const char* key) {
    return args.is_object() && args.contains(key) && args[key].is_string() ? args[key].get<std::string>()
                                                                           : std::string();
  };
  const std::string& name = request.command;
  if (name == "plugin:event|listen") {
    // Several events at once answer an id each, in their order, as the real shell does.
    if (args.is_object() && args.contains("events")) {
      const nlohmann::json& events = args["events"];
      const bool strings = events.is_array() && std::all_of(events.begin(), events.end(),
                                                            [](const nlohmann::json& e) { return e.is_string(); });
      if (!strings)
        return request.respond.reject("invalid args `events` for command `listen`: expected an array of strings"), true;
      std::lock_guard lock(mutex_);
      nlohmann::json ids = nlohmann::json::array();
      for (const nlohmann::json& event : events) {
        const std::uint64_t id = next_listener_id_++;
        page_listeners_.push_back({request.window_label, event.get<std::string>(), id});
        ids.push_back(id);
      }
      return request.respond.resolve(std::move(ids)), true;
    }
    std::lock_guard lock(mutex_);
    const std::uint64_t id = next_listener_id_++;
    // With no `events` array, a missing or non-string `event` registers a listener for the empty
    // name.
    page_listeners_.push_back({request.window_label, text("event"), id});
    request.respond.resolve(id);
    return true;
  }
  if (name == "plugin:event|unlisten") {
    std::lock_guard lock(mutex_);
    // A missing or non-unsigned eventId becomes 0. Only the calling window's listener with that id
    // is removed, and an unknown id still resolves.
    const std::uint64_t id = args.is_object() && args.contains("eventId") && args["eventId"].is_number_unsigned()
                                 ? args["eventId"].get<std::uint64_t>()
                                 : 0;
    std::erase_if(page_listeners_, [&](const PageListener& listener) {
      return listener.label == request.window_label && listener.id == id;
    });
    return request.respond.resolve(nullptr), true;
  }
  if (name == "plugin:event|emit") {
    // A missing payload, or args that are not an object, sends a null payload.
    auto sent = emit(text("event"), args.is_object() ? args.value("payload", nlohmann::json()) : nullptr);
    sent.ok() ? request.respond.resolve(nullptr) : request.respond.reject(sent.error());
    return true;
  }
  if (name == "plugin:event|emit_to") {
    auto sent = emit_to(text("target"), text("event"),
                        args.is_object() ? args.value("payload", nlohmann::json()) : nullptr);
    sent.ok() ? request.respond.resolve(nullptr) : request.respond.reject(sent.error());
    return true;
  }
  if (handle_app_command(*this, request)) return true;
  return false;
}

// Plays a page calling `command`; the answer arrives through the future. A structured reply is
// also kept as dumped text. A raw-text reply is parsed, and nlohmann::json::parse throws on text
// that is not JSON.
std::future<PageAnswer> HeadlessApp::page_call(std::string label, std::string command,
                                               nlohmann::json args, bool origin_is_local) {
  auto answer = std::make_shared<std::promise<PageAnswer>>();
  auto future = answer->get_future();
  PageRequest request{std::move(label), origin_is_local, std::move(command), std::move(args),
                      Responder(
                          [answer](bool ok, nlohmann::json value) {
                            std::string text = value.dump();
                            answer->set_value({ok, std::move(value), std::move(text)});
                          },
                          [answer](std::string text) {
                            answer->set_value({true, nlohmann::json::parse(text), text});
                          })};
  auto routed = loop_.post([this, request = std::move(request)]() mutable {
    router_->route(*this, std::move(request));
  });
  (void)routed;  // a request dropped with the loop is answered by its responder going away
  return future;
}

// The destroyed check covers a window destroyed between the post and the task. A listener may
// prevent the close. flush runs even for an unknown label.
void HeadlessApp::user_close(std::string_view label) {
  if (auto target = window(label)) {
    (void)loop_.post([this, target] {
      if (target->state().destroyed) return;
      auto event = WindowEvent::close_requested();
      dispatch(*target, event);
      if (!event.close_prevented()) destroy_now(*target);
    });
  }
  flush();
}

// The cursor's offset from the window origin at the first point is kept for the whole drag. Window
// at (100,100), path (110,105),(150,125): dx = 10, dy = 5, so the second point proposes (140,120).
// The size is taken once, at the start.
void HeadlessApp::user_drag(std::string_view label, const std::vector<PhysicalPosition>& path) {
  auto target = window(label);
  if (!target || path.empty()) return;
  (void)loop_.post([this, target, path] {
    PhysicalPosition start;
    PhysicalSize size;
    {
      std::lock_guard lock(mutex_);
      cursor_ = path.front();
      start = target->state_.position;
      size = outer_size_locked(target->state_);
    }
    std::int32_t dx = path.front().x - start.x;
    std::int32_t dy = path.front().y - start.y;
    auto began = WindowEvent::move_started(path.front());
    dispatch(*target, began);
    for (std::size_t i = 1; i < path.size(); ++i) {
      {
        std::lock_guard lock(mutex_);
        cursor_ = path[i];
      }
      auto moving = WindowEvent::moving(PhysicalRect::from({path[i].x - dx, path[i].y - dy}, size));
      dispatch(*target, moving);
      // The position taken is whatever the moving event proposes after listeners have seen it, so
      // a listener can snap or hold the window.
      PhysicalPosition to{moving.proposed().left, moving.proposed().top};
      {
        std::lock_guard lock(mutex_);
        target->state_.position = to;
        moves_.push_back({target->label_, to});
      }
      auto moved = WindowEvent::moved(to);
      dispatch(*target, moved);
    }
    auto ended = WindowEvent::move_ended();
    dispatch(*target, ended);
  });
  flush();
}

void HeadlessApp::wake(WakeReason reason) {
  (void)loop_.post([this, reason] {
    // Only live windows get the event; each dispatch gets its own event object.
    for (auto& window : windows()) {
      auto event = WindowEvent::wake(reason);
      dispatch(static_cast<HeadlessWindow&>(*window), event);
    }
  });
  flush();
}

void HeadlessApp::second_launch(std::vector<std::string> args, std::string cwd) {
  (void)loop_.post([this, args = std::move(args), cwd = std::move(cwd)] {
    // Without a single-instance plugin, a second launch does nothing.
    if (second_instance_) second_instance_(*this, args, cwd);
  });
  flush();
}

void HeadlessApp::tray_menu(std::string id) {
  (void)loop_.post([this, id = std::move(id)] {
    // tray() returns a copy made under the lock, so the callback runs without it.
    auto tray = this->tray();
    if (tray && tray->on_menu) tray->on_menu(*this, id);
  });
  flush();
}

void HeadlessApp::tray_icon(TrayIconEvent event) {
  (void)loop_.post([this, event] {
    auto tray = this->tray();
    if (tray && tray->on_icon_event) tray->on_icon_event(*this, event);
  });
  flush();
}

// --- Scene ---

void HeadlessApp::set_data_dir(std::filesystem::path dir) {
  std::lock_guard lock(mutex_);
  data_dir_ = std::move(dir);
}

// Windows are not moved. An out-of-range primary is accepted here and makes primary_locked return
// nothing.
void HeadlessApp::set_monitors(std::vector<Monitor> monitors, std::optional<std::size_t> primary) {
  std::lock_guard lock(mutex_);
  monitors_ = std::move(monitors);
  primary_ = primary;
}

void HeadlessApp::set_cursor(PhysicalPosition position) {
  std::lock_guard lock(mutex_);
  cursor_ = position;
}

void HeadlessApp::set_control_key(bool down) {
  std::lock_guard lock(mutex_);
  control_down_ = down;
}

void HeadlessApp::add_foreign_window(DesktopWindow window, std::size_t depth) {
  std::lock_guard lock(mutex_);
  // Id 0 gets a fresh id from the shared counter; adding an existing id replaces that window and
  // moves it.
  if (window.id.value == 0) window.id.value = next_native_id_++;
  foreign_[window.id.value] = window;
  // Depth 0 is the top and a depth past the end is the bottom: for [A,B,C], depth 1 gives
  // [A,X,B,C].
  std::erase(stacking_, window.id);
  stacking_.insert(stacking_.begin() + static_cast<std::ptrdiff_t>(std::min(depth, stacking_.size())),
                   window.id);
}

void HeadlessApp::restack(std::string_view label, std::size_t depth) {
  std::lock_guard lock(mutex_);
  for (auto& live : windows_) {
    if (live->label_ != label) continue;
    // Same depth rules as add_foreign_window; an unknown label changes nothing.
    std::erase(stacking_, live->state_.id);
    stacking_.insert(stacking_.begin() + static_cast<std::ptrdiff_t>(std::min(depth, stacking_.size())),
                     live->state_.id);
  }
}

void HeadlessApp::set_minimized(std::string_view label, bool minimized) {
  std::lock_guard lock(mutex_);
  for (auto& live : windows_) {
    if (live->label_ == label) live->state_.minimized = minimized;
  }
}

void HeadlessApp::set_other_desktop(std::string_view label, bool other_desktop) {
  std::lock_guard lock(mutex_);
  for (auto& live : windows_) {
    if (live->label_ == label) live->state_.other_desktop = other_desktop;
  }
}

void HeadlessApp::set_click_through(std::string_view label, bool click_through) {
  std::lock_guard lock(mutex_);
  for (auto& live : windows_) {
    if (live->label_ == label) live->state_.click_through = click_through;
  }
}

// --- Failures ---

void HeadlessApp::fail_builds(std::string label, std::string text, int count) {
  std::lock_guard lock(mutex_);
  build_failures_.push_back({std::move(label), std::move(text), count});
}

void HeadlessApp::fail_query(std::string label, Query query, std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  // Passing no text clears the injected failure for that label and query.
  if (text) {
    query_failures_[{std::move(label), query}] = *text;
  } else {
    query_failures_.erase({label, query});
  }
}

std::optional<std::string> HeadlessApp::query_failure(const std::string& label, Query query) const {
  std::lock_guard lock(mutex_);
  // Looked up by label and query together, so a failure on one window leaves the others' queries
  // alone.
  auto it = query_failures_.find({label, query});
  if (it == query_failures_.end()) return std::nullopt;
  return it->second;
}

void HeadlessApp::fail_monitor_queries(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  monitor_failure_ = std::move(text);
}

void HeadlessApp::fail_tray(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  tray_failure_ = std::move(text);
}

void HeadlessApp::fail_emits(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  emit_failure_ = std::move(text);
}

void HeadlessApp::fail_posts(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  post_failure_ = std::move(text);
}

// --- Records ---

std::vector<WindowOptions> HeadlessApp::built_windows() const {
  // Each record getter returns a copy made under the lock, so a test thread can read it while the
  // loop runs.
  std::lock_guard lock(mutex_);
  return built_;
}
std::vector<std::string> HeadlessApp::failed_builds() const {
  std::lock_guard lock(mutex_);
  return failed_builds_;
}
std::vector<WindowMove> HeadlessApp::moves() const {
  std::lock_guard lock(mutex_);
  return moves_;
}
std::vector<EmittedEvent> HeadlessApp::emitted() const {
  std::lock_guard lock(mutex_);
  return emitted_;
}
std::vector<PostRecord> HeadlessApp::posts() const {
  std::lock_guard lock(mutex_);
  return posts_;
}
std::vector<NativeWindowId> HeadlessApp::raised() const {
  std::lock_guard lock(mutex_);
  return raised_;
}
std::vector<std::string> HeadlessApp::destroyed() const {
  std::lock_guard lock(mutex_);
  return destroyed_;
}
std::optional<int> HeadlessApp::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}
std::vector<int> HeadlessApp::exit_requests() const {
  std::lock_guard lock(mutex_);
  return exit_requests_;
}
std::optional<TrayOptions> HeadlessApp::tray() const {
  std::lock_guard lock(mutex_);
  return tray_;
}
std::vector<std::string> HeadlessApp::build_steps() const {
  std::lock_guard lock(mutex_);
  return build_steps_;
}
std::vector<std::string> HeadlessApp::plugins() const {
  std::lock_guard lock(mutex_);
  return plugin_names_;
}

}  // namespace wisplet::shell::headless
