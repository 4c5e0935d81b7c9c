/*
 * Carries out the commands that act on every bar at once over the shell's windows. Note records
 * come from load_notes_locked and settings from read_settings, and all window calls follow the
 * reading. show_all_note_windows and hide_all_notes walk every window whose label is a bar label.
 * arrange_note_windows turns the sorted ids into visible windows, picks a monitor, and places each
 * bar through a ColumnCursor.
 */
#include "notes/arrange_windows.h"

#include <algorithm>

#include "notes/arrange_layout.h"
#include "notes/arrange_order.h"
#include "notes/bar_label.h"
#include "notes/note_rules.h"
#include "notes/pixel_math.h"
#include "store/notes_store.h"
#include "store/settings_file.h"

namespace wisplet::notes {
namespace {

// The first note whose id is this string, or nullptr.
const nlohmann::json* find_note(const std::vector<nlohmann::json>& notes, std::string_view id) {
  // Entries that are not objects are skipped before any lookup of "id".
  for (const auto& note : notes) {
    if (!note.is_object()) continue;
    auto it = note.find("id");
    if (it != note.end() && it->is_string() && it->get_ref<const std::string&>() == id)
      return &note;
  }
  return nullptr;
}

// The monitor arrange lays the bars out on: the first bar's, else the primary one.
std::optional<shell::Monitor> arrange_monitor(shell::App& app, shell::Window& first) {
  // Each query gives a Result holding an optional. A failed query and an empty answer both fall
  // through to the next choice, and nullopt comes back when neither yields a monitor.
  auto current = first.current_monitor();
  if (current.ok() && current->has_value()) return **current;
  auto primary = app.primary_monitor();
  if (primary.ok() && primary->has_value()) return **primary;
  return std::nullopt;
}

std::int32_t widest(const std::vector<std::shared_ptr<shell::Window>>& windows) {
  // Windows whose size query fails add nothing, and if every query fails the width is 0.
  std::uint32_t widest = 0;
  for (const auto& window : windows) {
    auto size = window->outer_size();
    if (size.ok()) widest = std::max(widest, size->width);
  }
  return as_i32(widest);
}

}  // namespace

void show_all_note_windows(shell::App& app) {
  const bool always_on_top = always_on_top_setting(store::read_settings(app));
  auto loaded = store::load_notes_locked(app);
  // A failed load counts as no notes, so every bar then falls back to the always-on-top setting
  // alone.
  const std::vector<nlohmann::json> notes = loaded.ok() ? *loaded : std::vector<nlohmann::json>{};
  for (const auto& window : app.windows()) {
    auto id = bar_note_id(window->label());
    if (!id) continue;
    (void)window->unminimize();
    (void)window->hide();
    (void)window->show();
    auto native = window->native_id();
    // Bars without a usable native handle (the query failed or returned zero) are shown but never
    // lifted.
    if (!native.ok() || native->value == 0) continue;
    const nlohmann::json* note = find_note(notes, *id);
    // A bar whose note is not in the list takes the global setting.
    const bool on_top = note ? on_top_flag(*note, always_on_top) : always_on_top;
    // Only ever lifted: a bar whose note does not stay on top is left where it is.
    if (on_top) (void)app.raise_to_topmost(*native);
  }
}

void hide_all_notes(shell::App& app) {
  for (const auto& window : app.windows())
    if (is_bar_label(window->label())) (void)window->hide();
}

std::vector<std::shared_ptr<shell::Window>> next_visible_note_windows(
    shell::App& app, const std::vector<std::string>& ids) {
  std::vector<std::shared_ptr<shell::Window>> windows;
  for (const auto& id : ids) {
    auto window = app.get_window(bar_label(id));
    if (!window) continue;
    auto visible = window->is_visible();
    if (visible.ok() && *visible) windows.push_back(std::move(window));
  }
  return windows;
}

Result<void> arrange_note_windows(shell::App& app, const std::string& mode,
                                  const std::optional<std::string>& anchor) {
  auto notes = store::load_notes_locked(app);
  // Unlike show all, arrange stops on a failed load and passes on the reader's error.
  if (!notes.ok()) return error(notes.error());
  const auto ids = arrange_ids(*notes, store::read_settings(app), anchor);
  const auto windows = next_visible_note_windows(app, ids);
  // No visible bar, or no monitor below, counts as success with nothing moved.
  if (windows.empty()) return {};

  auto monitor = arrange_monitor(app, *windows.front());
  if (!monitor) return {};
  const shell::WorkArea& area = monitor->work_area;
  // The bottom edge at which the cursor opens a new column: for example, area top 0 plus height
  // 1040 gives 1040.
  const std::int32_t bottom = wrap_i32(std::int64_t{area.position.y} + as_i32(area.size.height));
  // Every column is as wide as the widest visible bar, so neighbouring columns touch without
  // overlapping.
  const std::int32_t max_width = widest(windows);
  const ArrangeMode arrange_mode = parse_arrange_mode(mode);

  std::optional<shell::PhysicalPosition> first_position;
  // Only Below reads the first bar's position. A failure there returns before any bar has moved.
  if (arrange_mode == ArrangeMode::Below) {
    auto position = windows.front()->outer_position();
    if (!position.ok()) return error(position.error());
    first_position = *position;
  }
  ColumnCursor cursor(arrange_mode,
                      arrange_start(arrange_mode, area, arrange_margin(monitor->scale_factor),
                                    max_width, first_position),
                      max_width, bottom);
  for (const auto& window : windows) {
    // Each size is read just before its bar is placed. A failed read returns with the earlier bars
    // already moved.
    auto size = window->outer_size();
    if (!size.ok()) return error(size.error());
    WISPLET_TRY(window->set_position(cursor.place(*size)));
  }
  return {};
}

}  // namespace wisplet::notes
