#include "notes/note_windows.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "notes/bar_label.h"
#include "notes/bar_retirement.h"
#include "notes/bar_placement.h"
#include "notes/note_rules.h"
#include "notes/note_window_layer.h"
#include "notes/window_builders.h"
#include "store/notes_store.h"
#include "store/settings_file.h"

namespace wisplet::notes {
namespace {

const VisibleNote* find_visible(const std::vector<VisibleNote>& visible, std::string_view id) {
  for (const auto& note : visible)
    if (note.id == id) return &note;
  return nullptr;
}

// Step 3 of a run: re-flag the bars that stay, queue the destruction of the rest. Answers the
// number of bars kept.
std::uint64_t reconcile_existing_bars(shell::App& app, const std::vector<VisibleNote>& visible) {
  std::uint64_t kept = 0;
  for (const auto& window : app.windows()) {
    auto id = bar_note_id(window->label());
    if (!id) continue;
    if (const VisibleNote* note = find_visible(visible, *id)) {
      (void)window->set_always_on_top(note->on_top);
      keep_bar(app, window->label());
      ++kept;
    } else {
      retire_bar(app, window);
    }
  }
  return kept;
}

// A free spot in the right-hand column of the primary monitor, in logical pixels.
std::optional<shell::LogicalPosition> compute_position(shell::App& app, shell::LogicalSize bar) {
  auto monitor = app.primary_monitor();
  if (!monitor.ok() || !monitor->has_value()) return std::nullopt;
  const shell::Monitor& primary = **monitor;
  auto start = right_column_start(primary.work_area, primary.scale_factor, bar);
  if (!start) return std::nullopt;
  const auto occupied = note_window_rects(app);
  auto spot = first_free_spot(*start, occupied);
  if (!spot) return std::nullopt;
  return to_logical(*spot, primary.scale_factor);
}

void register_with_layer(shell::App& app, shell::Window& window) {
  auto* layer = app.try_state<NoteWindowLayer>();
  if (!layer || !layer->register_note_window) return;
  auto id = window.native_id();
  if (!id.ok() || id->value == 0) return;
  (void)app.post([&app, registration = layer->register_note_window, label = window.label(),
                  native = *id] { registration(app, label, native); });
}

// Builds one bar. True when the bar exists afterwards: built here, or built under the same
// label by a run that overlapped this one.
bool build_bar(shell::App& app, const BarRequest& bar) {
  const auto options = bar_window_options(bar);
  auto built = app.build_window(options);
  if (built.ok()) {
    register_with_layer(app, **built);
    return true;
  }
  return app.get_window(options.label) != nullptr;
}

// Set once the start-up windows have been attempted: from then on the hidden "sync" window must
// exist, and a run that finds it missing (every start-up attempt failed) builds it.
struct SyncWindowWanted {
  std::atomic<bool> wanted{false};
};

SyncWindowWanted& sync_window_wanted(shell::App& app) {
  static std::mutex making;
  std::lock_guard lock(making);
  if (!app.try_state<SyncWindowWanted>()) app.manage(std::make_shared<SyncWindowWanted>());
  return *app.try_state<SyncWindowWanted>();
}

// True when the "sync" window exists afterwards.
bool ensure_sync_window(shell::App& app) {
  if (app.get_window(kSyncLabel)) return true;
  return app.build_window(sync_window_options()).ok() || app.get_window(kSyncLabel) != nullptr;
}

// Set after a run in which a bar could not be built: the window set is out of line with the
// notes until a run over every note succeeds.
struct WindowSetState {
  std::atomic<bool> build_failed{false};
};

WindowSetState& window_set_state(shell::App& app) {
  static std::mutex making;
  std::lock_guard lock(making);
  if (!app.try_state<WindowSetState>()) app.manage(std::make_shared<WindowSetState>());
  return *app.try_state<WindowSetState>();
}

// Builds the bar of a visible note that has none; true when the bar exists afterwards.
bool build_note_bar(shell::App& app, const VisibleNote& note, shell::LogicalSize size,
                    std::uint64_t slot, const std::optional<std::string>& expand_id,
                    const NotePlacement& placement) {
  const auto kind = placement.id == note.id ? placement.kind : NotePlacement::Kind::Unplaced;
  BarRequest bar;
  bar.id = note.id;
  bar.size = size;
  bar.slot = slot;
  bar.expand = expand_id && *expand_id == note.id;
  bar.on_top = note.on_top;
  bar.focused = kind != NotePlacement::Kind::At;
  if (kind == NotePlacement::Kind::At)
    bar.position = shell::LogicalPosition{placement.x, placement.y};
  else if (kind == NotePlacement::Kind::Compute)
    bar.position = compute_position(app, bar.size);
  return build_bar(app, bar);
}

// The bars of a run; true when no build failed.
bool sync_bars(shell::App& app, const std::vector<nlohmann::json>& notes,
               const std::optional<std::string>& expand_id, const NotePlacement& placement) {
  // One read of the settings serves every bar of this run.
  const auto settings = store::read_settings(app);
  const auto visible = visible_notes(notes, always_on_top_setting(settings));
  const auto size = bar_size(settings);
  std::uint64_t slot = reconcile_existing_bars(app, visible);
  bool all_built = true;
  for (const auto& note : visible) {
    if (app.get_window(bar_label(note.id))) continue;
    if (!build_note_bar(app, note, size, slot, expand_id, placement)) all_built = false;
    ++slot;
  }
  window_set_state(app).build_failed = !all_built;
  return all_built;
}

// The bars that stay in place: every bar not on its way out.
std::uint64_t count_staying_bars(shell::App& app) {
  std::uint64_t staying = 0;
  for (const auto& window : app.windows())
    if (bar_note_id(window->label()) && !is_retiring(app, window->label())) ++staying;
  return staying;
}

// The bars of the notes a write changed; true when no build failed.
bool sync_changed_bars(shell::App& app, const std::vector<nlohmann::json>& changed,
                       const std::vector<std::string>& removed,
                       const std::optional<std::string>& expand_id, const NotePlacement& placement) {
  const auto settings = store::read_settings(app);
  const auto visible = visible_notes(changed, always_on_top_setting(settings));
  for (const auto& id : removed)
    if (auto bar = app.get_window(bar_label(id))) retire_bar(app, bar);
  for (const auto& note : changed) {
    const std::string* id = store::read_string(note, "id");
    if (!id || find_visible(visible, *id)) continue;
    if (auto bar = app.get_window(bar_label(*id))) retire_bar(app, bar);
  }
  const auto size = bar_size(settings);
  std::uint64_t slot = count_staying_bars(app);
  bool all_built = true;
  for (const auto& note : visible) {
    if (auto bar = app.get_window(bar_label(note.id))) {
      (void)bar->set_always_on_top(note.on_top);
      keep_bar(app, bar->label());
      continue;
    }
    if (!build_note_bar(app, note, size, slot, expand_id, placement)) all_built = false;
    ++slot;
  }
  if (!all_built) window_set_state(app).build_failed = true;
  return all_built;
}

}  // namespace

bool sync_note_windows(shell::App& app, const std::vector<nlohmann::json>& notes,
                       const std::optional<std::string>& expand_id,
                       const NotePlacement& placement) {
  const bool all_built = sync_bars(app, notes, expand_id, placement);
  // The sync engine runs in the "sync" window; start-up attempts that all failed leave it missing
  // until a run like this one succeeds.
  if (all_built && sync_window_wanted(app).wanted) (void)ensure_sync_window(app);
  return all_built;
}

bool sync_changed_note_windows(shell::App& app, const std::vector<nlohmann::json>& changed,
                               const std::vector<std::string>& removed,
                               const std::optional<std::string>& expand_id,
                               const NotePlacement& placement) {
  if (window_set_state(app).build_failed) {
    auto all = store::load_notes_locked(app);
    if (!all.ok()) return false;
    return sync_note_windows(app, *all, expand_id, placement);
  }
  const bool all_built = sync_changed_bars(app, changed, removed, expand_id, placement);
  if (all_built && sync_window_wanted(app).wanted) (void)ensure_sync_window(app);
  return all_built;
}

bool open_note_windows(shell::App& app) {
  sync_window_wanted(app).wanted = true;
  auto notes = store::load_notes_locked(app);
  if (!notes.ok()) return false;
  const bool bars_ok = sync_bars(app, *notes, std::nullopt, NotePlacement::unplaced());
  const bool sync_ok = ensure_sync_window(app);  // also when a bar failed
  return bars_ok && sync_ok;
}

std::optional<NoteRect> note_rect_of_window(shell::Window& window) {
  auto id = bar_note_id(window.label());
  if (!id) return std::nullopt;
  auto visible = window.is_visible();
  if (!visible.ok() || !*visible) return std::nullopt;
  auto position = window.outer_position();
  if (!position.ok()) return std::nullopt;
  auto size = window.outer_size();
  if (!size.ok()) return std::nullopt;
  return NoteRect{std::string(*id), position->x, position->y, size->width, size->height};
}

std::vector<shell::PhysicalRect> note_window_rects(shell::App& app) {
  std::vector<shell::PhysicalRect> rects;
  for (const auto& window : app.windows()) {
    auto rect = note_rect_of_window(*window);
    if (!rect) continue;
    rects.push_back(shell::PhysicalRect::from({rect->x, rect->y}, {rect->w, rect->h}));
  }
  return rects;
}

void on_note_window_event(shell::App& app, shell::Window& window, shell::WindowEvent& event) {
  if (auto* layer = app.try_state<NoteWindowLayer>(); layer && layer->on_window_event)
    layer->on_window_event(app, window, event);
  if (event.kind() != shell::WindowEvent::Kind::CloseRequested) return;
  if (!is_bar_label(window.label())) return;
  event.prevent_close();
  (void)window.hide();
}

}  // namespace wisplet::notes
