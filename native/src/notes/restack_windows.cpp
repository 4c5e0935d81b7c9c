/*
 * Collects every window whose label starts with "note-", measures it and groups it by the monitor
 * that holds it. For each monitor it converts the before and after sizes and the touch distance to
 * physical pixels at that monitor's scale. restack_bars turns each group into moves, which are
 * then applied to the matching windows.
 */
#include "notes/restack_windows.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "notes/bar_restack.h"
#include "notes/pixel_math.h"

namespace wisplet::notes {
namespace {

constexpr std::string_view kBarPrefix = "note-";
// Bars this many logical pixels apart still touch, as for a Ctrl-drag's group.
constexpr double kTouchDistance = 6;

struct MonitorBars {
  shell::Monitor monitor;
  std::vector<BarRect> bars;
};

// Each side is rounded from logical × scale, and a negative result is clamped to 0 before the
// unsigned cast; for example, 300 × 1.25 gives 375.
shell::PhysicalSize physical(shell::LogicalSize size, double scale) {
  return {static_cast<std::uint32_t>(std::max(0, round_to_i32(size.width * scale))),
          static_cast<std::uint32_t>(std::max(0, round_to_i32(size.height * scale)))};
}

}  // namespace

void restack_bars_for_size(shell::App& app, shell::LogicalSize before, shell::LogicalSize after) {
  if (before == after) return;
  std::map<std::string, std::shared_ptr<shell::Window>> windows;
  std::map<std::string, MonitorBars> by_monitor;
  for (const auto& window : app.windows()) {
    const std::string& label = window->label();
    if (label.size() < kBarPrefix.size() || label.compare(0, kBarPrefix.size(), kBarPrefix) != 0) continue;
    auto position = window->outer_position();
    auto size = window->outer_size();
    if (!position.ok() || !size.ok()) continue;
    const auto rect = shell::PhysicalRect::from(*position, *size);
    auto monitor = app.monitor_from_rect(rect);
    // A bar that lies on no monitor is laid out on the primary one; when even that query fails,
    // the bar is left out.
    if (!monitor.ok() || !*monitor) monitor = app.primary_monitor();
    if (!monitor.ok() || !*monitor) continue;
    const std::string id = label.substr(kBarPrefix.size());
    // Groups are keyed by monitor name, so bars on the same monitor share one layout.
    auto& group = by_monitor[(*monitor)->name];
    group.monitor = **monitor;
    group.bars.push_back({id, rect});
    windows[id] = window;
  }
  for (const auto& [name, group] : by_monitor) {
    const double scale = group.monitor.scale_factor;
    const auto moves = restack_bars(group.bars, physical(before, scale), physical(after, scale),
                                    group.monitor.work_area, round_to_i32(kTouchDistance * scale));
    for (const BarMove& move : moves) (void)windows[move.id]->set_position(move.position);
  }
}

}  // namespace wisplet::notes
