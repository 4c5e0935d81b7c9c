#include "store/settings_commands.h"

#include <cstdio>
#include <mutex>
#include <optional>

#include "store/atomic_file.h"
#include "store/json_text.h"
#include "store/notes_store.h"
#include "store/settings_file.h"
#include "store/store_hooks.h"

namespace wisplet::store {

namespace {

// Two saves may run at once on different worker threads. Held from the write through the event,
// so the file, the snap flag and the last "settings-changed" always come from the same save.
// Never the Store lock: the settings file is not part of the notes' read-modify-write.
std::mutex settings_save_mutex;

}  // namespace

Result<nlohmann::json> load_settings(shell::App& app) { return read_settings(app); }

Result<nlohmann::json> save_settings(shell::App& app, const nlohmann::json& settings) {
  Result<std::string> bytes = pretty_json(settings);
  if (!bytes) return error("cannot store the settings: they are " + bytes.error());
  Result<std::filesystem::path> path = settings_path(app);
  if (!path) return error(path.error());
  StoreHooks* hooks = app.try_state<StoreHooks>();
  {
    std::lock_guard saving(settings_save_mutex);
    const nlohmann::json before = read_settings(app);  // unreadable counts as no settings, as everywhere
    // Through a temporary file: a half-written "settings.json" would read as no settings at all
    // and silently reset every one of them.
    WISPLET_TRY(replace_file_atomic(*path, *bytes));
    if (hooks != nullptr && hooks->set_snap_enabled) hooks->set_snap_enabled(snap_setting(settings));
    if (hooks != nullptr && hooks->settings_changing) hooks->settings_changing(before, settings);
    WISPLET_TRY(app.emit("settings-changed", settings));
  }
  // Re-flag every bar under the new alwaysOnTop. The settings are stored and announced by now, so
  // the answer is the save's: notes that cannot be read are the notes' failure, not this one's.
  Result<NoteList> notes = load_notes_locked(app);
  if (!notes) {
    std::fprintf(stderr, "settings saved, but the bars were not brought in line: %s\n",
                 notes.error().c_str());
    return nlohmann::json(nullptr);
  }
  if (hooks != nullptr && hooks->sync_note_windows)
    (void)hooks->sync_note_windows(*notes, std::nullopt, notes::NotePlacement::unplaced());
  return nlohmann::json(nullptr);
}

}  // namespace wisplet::store
