/*
 * Answers "plugin:window|…" calls. Desktop-wide queries are answered from the App whatever window
 * asks. Per-window commands are checked against a fixed name list and run on the caller's own
 * window, found by the label bound to its web view. Arguments are read through Args, which keeps
 * the first problem as the rejection text. Physical sizes and logical positions are converted by
 * the window's scale factor before the Window call.
 */
#include "shell/window_commands.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "shell/app.h"

namespace wisplet::shell {
namespace {

using nlohmann::json;

constexpr std::string_view kWindowPrefix = "plugin:window|";

// These two helpers give the JSON shapes {"x", "y"} and {"width", "height"} used by every position
// and size answer.
json to_json(PhysicalPosition p) { return {{"x", p.x}, {"y", p.y}}; }
json to_json(PhysicalSize s) { return {{"width", s.width}, {"height", s.height}}; }

json to_json(const std::optional<Monitor>& monitor) {
  // An absent monitor resolves as JSON null rather than an empty object.
  if (!monitor) return nullptr;
  return {{"name", monitor->name},
          {"position", to_json(monitor->position)},
          {"size", to_json(monitor->size)},
          {"workArea",
           {{"position", to_json(monitor->work_area.position)},
            {"size", to_json(monitor->work_area.size)}}},
          {"scaleFactor", monitor->scale_factor}};
}

std::optional<ResizeDirection> parse_direction(std::string_view name) {
  // Matching is exact and case-sensitive, so "east" or "North " is unknown.
  static constexpr std::pair<std::string_view, ResizeDirection> kDirections[] = {
      {"East", ResizeDirection::East},           {"North", ResizeDirection::North},
      {"NorthEast", ResizeDirection::NorthEast}, {"NorthWest", ResizeDirection::NorthWest},
      {"South", ResizeDirection::South},         {"SouthEast", ResizeDirection::SouthEast},
      {"SouthWest", ResizeDirection::SouthWest}, {"West", ResizeDirection::West},
  };
  for (const auto& [text, direction] : kDirections) {
    if (text == name) return direction;
  }
  return std::nullopt;
}

// Reads the arguments of one window command; the first problem is kept as the answer's text.
class Args {
 public:
  Args(const json& args, std::string_view command) : args_(args), command_(command) {}

  std::optional<double> number(const char* key) {
    const json* value = find(key);
    // A missing key, a null and a string all fail here. The finite check refuses NaN or infinity
    // should the json value hold one.
    if (!value || !value->is_number()) return fail(key, "expected a number");
    double number = value->get<double>();
    if (!std::isfinite(number)) return fail(key, "expected a finite number");
    return number;
  }
  std::optional<bool> boolean(const char* key) {
    const json* value = find(key);
    if (!value || !value->is_boolean()) return fail(key, "expected a boolean");
    return value->get<bool>();
  }
  std::optional<std::string> text(const char* key) {
    const json* value = find(key);
    if (!value || !value->is_string()) return fail(key, "expected a string");
    return value->get<std::string>();
  }
  // "physical" or "logical" (the default given).
  bool physical_unit(bool default_physical) {
    // An absent or null unit gives the default. Any other value, such as "px", records a problem
    // and still returns the default, so callers must check problem() before trusting the result.
    const json* value = find("unit");
    if (!value || value->is_null()) return default_physical;
    if (value->is_string() && value->get<std::string>() == "physical") return true;
    if (value->is_string() && value->get<std::string>() == "logical") return false;
    fail("unit", "expected \"physical\" or \"logical\"");
    return default_physical;
  }
  bool has_value(const char* key) {
    const json* value = find(key);
    return value && !value->is_null();
  }
  const std::optional<std::string>& problem() const { return problem_; }

 private:
  const json* find(const char* key) const {
    if (!args_.is_object()) return nullptr;
    auto it = args_.find(key);
    return it == args_.end() ? nullptr : &*it;
  }
  std::nullopt_t fail(const char* key, const char* why) {
    // Only the first failure is kept: if width and height are both missing, the text names
    // `width`. Returning nullopt_t lets each reader write `return fail(...)` as its own empty
    // optional.
    if (!problem_)
      problem_ = "invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
                 "`: " + why;
    return std::nullopt;
  }

  // This holds a reference to the request's JSON, so an Args must not outlive the request it
  // reads.
  const json& args_;
  std::string_view command_;
  std::optional<std::string> problem_;
};

template <class T>
void answer_value(const Responder& respond, Result<T> result) {
  if (!result.ok()) return respond.reject(result.error());
  respond.resolve(to_json(result.value()));
}

template <class T>
void answer_plain(const Responder& respond, Result<T> result) {
  if (!result.ok()) return respond.reject(result.error());
  respond.resolve(json(result.value()));
}

void answer_done(const Responder& respond, Result<void> result) {
  result.ok() ? respond.resolve(nullptr) : respond.reject(result.error());
}

// Rounds half away from zero and clamps to the int32 range. For example, 2.5 gives 3, -2.5 gives
// -3, and 3e10 gives INT32_MAX.
std::int32_t to_i32(double value) {
  double rounded = std::round(value);
  if (rounded <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  if (rounded >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(rounded);
}

Result<double> scale_of(Window& window) { return window.scale_factor(); }

// A size argument in logical pixels, converting a physical one by the window's scale.
std::optional<LogicalSize> logical_size(Window& window, Args& args, std::string* failure) {
  // Width, height and unit are all read before any check, so the first bad one in that order is
  // the text the page gets.
  auto width = args.number("width");
  auto height = args.number("height");
  // Sizes default to logical units, unlike positions below.
  bool physical = args.physical_unit(false);
  if (!width || !height || args.problem()) return std::nullopt;
  if (!physical) return LogicalSize{*width, *height};
  auto scale = scale_of(window);
  if (!scale.ok()) {
    *failure = scale.error();
    return std::nullopt;
  }
  // For example, physical 300×150 at scale 1.5 becomes logical 200×100.
  return LogicalSize{*width / *scale, *height / *scale};
}

void run_window_command(Window& window, std::string_view command, PageRequest& request) {
  const Responder& respond = request.respond;
  Args args(request.args, command);
  std::string failure;

  if (command == "scale_factor") {
    auto scale = window.scale_factor();
    return scale.ok() ? respond.resolve(*scale) : respond.reject(scale.error());
  }
  if (command == "outer_position") return answer_value(respond, window.outer_position());
  if (command == "outer_size") return answer_value(respond, window.outer_size());
  if (command == "current_monitor") return answer_value(respond, window.current_monitor());
  if (command == "primary_monitor") return answer_value(respond, window.primary_monitor());
  if (command == "is_visible" || command == "is_minimized") {
    auto flag = command == "is_visible" ? window.is_visible() : window.is_minimized();
    return flag.ok() ? respond.resolve(*flag) : respond.reject(flag.error());
  }
  if (command == "inner_size") return answer_value(respond, window.inner_size());
  if (command == "title") return answer_plain(respond, window.title());
  if (command == "is_focused") return answer_plain(respond, window.is_focused());
  if (command == "is_always_on_top") return answer_plain(respond, window.is_always_on_top());
  if (command == "show") return answer_done(respond, window.show());
  if (command == "set_focus") return answer_done(respond, window.set_focus());
  if (command == "close") return answer_done(respond, window.close());
  if (command == "start_dragging") return answer_done(respond, window.start_dragging());
  if (command == "set_resizable") {
    auto value = args.boolean("value");
    // boolean returns nullopt only after fail has set problem_, so dereferencing it here is
    // defined.
    if (!value) return respond.reject(*args.problem());
    return answer_done(respond, window.set_resizable(*value));
  }
  if (command == "start_resize_dragging") {
    auto name = args.text("direction");
    if (!name) return respond.reject(*args.problem());
    auto direction = parse_direction(*name);
    if (!direction)
      return respond.reject("invalid args `direction` for command `start_resize_dragging`: unknown "
                            "direction " + *name);
    return answer_done(respond, window.start_resize_dragging(*direction));
  }
  if (command == "set_size") {
    auto size = logical_size(window, args, &failure);
    // An argument problem takes precedence; `failure` is set only when the scale query failed.
    if (!size) return respond.reject(args.problem() ? *args.problem() : failure);
    return answer_done(respond, window.set_size(*size));
  }
  if (command == "set_min_size") {
    // No width and height (or nulls) removes the minimum.
    if (!args.has_value("width") && !args.has_value("height"))
      return answer_done(respond, window.set_min_size(std::nullopt));
    auto size = logical_size(window, args, &failure);
    if (!size) return respond.reject(args.problem() ? *args.problem() : failure);
    return answer_done(respond, window.set_min_size(*size));
  }
  if (command == "set_position") {
    auto x = args.number("x");
    auto y = args.number("y");
    // Positions default to physical units, so no scale lookup is needed unless "logical" is given.
    bool physical = args.physical_unit(true);
    // problem() is set on each path into this rejection: a nullopt number, or a bad unit read
    // after valid numbers.
    if (!x || !y || args.problem()) return respond.reject(*args.problem());
    double scale = 1.0;
    if (!physical) {
      auto window_scale = scale_of(window);
      if (!window_scale.ok()) return respond.reject(window_scale.error());
      scale = *window_scale;
    }
    // For example, logical (100.4, 50) at scale 1.5 becomes 150.6 and 75, rounded to physical
    // (151, 75).
    return answer_done(respond, window.set_position({to_i32(*x * scale), to_i32(*y * scale)}));
  }
}

// The queries about the whole desktop rather than the calling window.
bool run_desktop_command(App& app, std::string_view command, PageRequest& request) {
  const Responder& respond = request.respond;
  if (command == "available_monitors") {
    auto monitors = app.available_monitors();
    if (!monitors.ok()) return respond.reject(monitors.error()), true;
    json all = json::array();
    // Each monitor is wrapped in an optional only to reuse the to_json overload for monitors, so
    // every entry is a full object and never null.
    for (const Monitor& monitor : *monitors) all.push_back(to_json(std::optional<Monitor>(monitor)));
    return respond.resolve(std::move(all)), true;
  }
  if (command == "monitor_from_point") {
    Args args(request.args, command);
    auto x = args.number("x");
    auto y = args.number("y");
    // No unit is read; the point is compared as given against the monitors' physical rectangles.
    if (!x || !y) return respond.reject(*args.problem()), true;
    auto monitors = app.available_monitors();
    if (!monitors.ok()) return respond.reject(monitors.error()), true;
    return respond.resolve(to_json(monitor_at_point(*monitors, *x, *y))), true;
  }
  if (command == "cursor_position") return answer_value(respond, app.cursor_position()), true;
  if (command == "theme") return answer_plain(respond, app.theme()), true;
  if (command == "get_all_windows") {
    json labels = json::array();
    // These are the labels of every window the App lists, whichever window asks.
    for (const auto& window : app.windows()) labels.push_back(window->label());
    return respond.resolve(std::move(labels)), true;
  }
  return false;
}

bool is_window_command(std::string_view command) {
  // Every name here has a branch in run_window_command, which answers nothing for other names, so
  // the two lists must change together.
  static constexpr std::string_view kCommands[] = {
      "scale_factor", "outer_position", "outer_size",   "current_monitor", "primary_monitor",
      "is_visible",   "is_minimized",   "show",         "set_focus",       "close",
      "start_dragging", "set_resizable", "start_resize_dragging", "set_size", "set_min_size",
      "set_position", "inner_size", "title", "is_focused", "is_always_on_top",
  };
  for (std::string_view known : kCommands) {
    if (known == command) return true;
  }
  return false;
}

}  // namespace

std::optional<Monitor> monitor_at_point(const std::vector<Monitor>& monitors, double x, double y) {
  for (const Monitor& monitor : monitors) {
    double left = monitor.position.x, top = monitor.position.y;
    // Left and top edges are inclusive and right and bottom edges exclusive: a monitor at x 0 with
    // width 1920 holds x = 1919.9 but not 1920. The first monitor that matches wins.
    if (x >= left && x < left + monitor.size.width && y >= top && y < top + monitor.size.height)
      return monitor;
  }
  return std::nullopt;
}

bool handle_window_command(App& app, PageRequest& request) {
  std::string_view name = request.command;
  // Names outside the window family return false unanswered, so the backend can try its other
  // families.
  if (!name.starts_with(kWindowPrefix)) return false;
  std::string_view command = name.substr(kWindowPrefix.size());
  // Desktop queries run first and need no window, so they still answer after the caller's window
  // is gone.
  if (run_desktop_command(app, command, request)) return true;
  // An unknown window command is left unanswered, so route answers it as not supported.
  if (!is_window_command(command)) return false;
  // The caller's own window: the label is the one the backend bound to the web view.
  auto window = app.get_window(request.window_label);
  if (!window) {
    request.respond.reject("window `" + request.window_label + "` not found");
    return true;
  }
  run_window_command(*window, command, request);
  return true;
}

}  // namespace wisplet::shell
