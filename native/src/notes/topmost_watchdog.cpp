/*
 * Keeps bars above other windows. Each watchdog cycle reads the always-on-top setting and loads
 * only the notes that have bars. It selects the bars whose effective on-top flag is set, and on
 * the UI thread raises each of those that another window covers.
 */
#include "notes/topmost_watchdog.h"

#include <memory>
#include <thread>

#include "notes/bar_label.h"
#include "notes/note_rules.h"
#include "store/notes_store.h"
#include "store/settings_file.h"
#include "sys/covered_window.h"

namespace wisplet::notes {
namespace {

using WindowList = std::vector<std::shared_ptr<shell::Window>>;

// UI thread: raises every bar of `bars` that a counting window covers.
void raise_covered_bars(shell::App& app, const WindowList& bars) {
  // One stacking snapshot serves every bar, and each raise is written back into it so that later
  // checks see the raised bar as topmost.
  auto stacking = app.desktop_stacking();
  if (!stacking.ok()) return;
  for (const auto& bar : bars) {
    auto id = bar->native_id();
    if (!id.ok()) continue;
    if (!sys::is_window_overlapped(*stacking, *id)) continue;
    (void)app.raise_to_topmost(*id);
    // Raised, it covers the bars below it no more.
    for (auto& entry : *stacking)
      if (entry.id == *id) entry.topmost = true;
  }
}

}  // namespace

// The first object whose string id matches decides; entries that are not objects and ids that are
// not strings are skipped, and a note that is not found falls back to the global setting.
bool effective_on_top(const std::vector<nlohmann::json>& notes, std::string_view id, bool always_on_top) {
  for (const auto& note : notes) {
    if (!note.is_object()) continue;
    auto note_id = note.find("id");
    if (note_id == note.end() || !note_id->is_string() || note_id->get_ref<const std::string&>() != id)
      continue;
    return on_top_flag(note, always_on_top);
  }
  return always_on_top;
}

void run_watchdog_cycle(shell::App& app) {
  const bool always_on_top = always_on_top_setting(store::read_settings(app));
  auto windows = app.windows();
  std::vector<std::string> ids;
  for (const auto& window : windows)
    if (auto id = bar_note_id(window->label())) ids.emplace_back(*id);
  // Only the notes of the bars: with thousands of notes, most have none.
  auto notes = store::load_notes_of_locked(app, ids);
  // When the notes cannot be read, this cycle does nothing and the next one tries again.
  if (!notes.ok()) return;
  WindowList bars;
  for (auto& window : windows) {
    auto id = bar_note_id(window->label());
    if (id && effective_on_top(*notes, *id, always_on_top)) bars.push_back(std::move(window));
  }
  if (bars.empty()) return;
  // The selected bars are moved into the task, so the raising runs on the UI thread over this
  // cycle's list.
  app.run_on_ui([&app, bars = std::move(bars)] { raise_covered_bars(app, bars); });
}

void topmost_watchdog(shell::App& app, std::chrono::milliseconds interval) {
  for (;;) {
    // The watchdog sleeps before each cycle, so the first check comes one interval (30 s by
    // default) after the start.
    std::this_thread::sleep_for(interval);
    run_watchdog_cycle(app);
  }
}

}  // namespace wisplet::notes
