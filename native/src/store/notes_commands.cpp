#include "store/notes_commands.h"

#include <optional>

#include "store/notes_store.h"
#include "store/store_hooks.h"

namespace wisplet::store {

namespace {

// Brings the bars in line with `notes` after a save or a forget; nothing is built in place and
// nothing is expanded, and whether every bar could be built is not the command's concern.
void sync_windows_unplaced(shell::App& app, const NoteList& notes) {
  StoreHooks* hooks = app.try_state<StoreHooks>();
  if (hooks == nullptr || !hooks->sync_note_windows) return;
  (void)hooks->sync_note_windows(notes, std::nullopt, notes::NotePlacement::unplaced());
}

}  // namespace

Result<nlohmann::json> load_notes(shell::App& app) {
  Result<NoteList> notes = load_notes_locked(app);
  if (!notes) return error(notes.error());
  return nlohmann::json(std::move(*notes));
}

Result<nlohmann::json> save_notes(shell::App& app, const nlohmann::json& notes) {
  if (!notes.is_array()) return error("notes must be an array, not " + std::string(notes.type_name()));
  Result<MergedNotes> merged = merge_notes_deferred(app, notes);
  if (!merged) return error(merged.error());
  StoreHooks* hooks = app.try_state<StoreHooks>();
  if (hooks == nullptr || !hooks->sync_note_windows) return nlohmann::json(nullptr);
  // The list is parsed only here, for the window work, with the lock already released.
  Result<NoteList> list = std::move(*merged).list();
  if (!list) return error(list.error());
  sync_windows_unplaced(app, *list);
  return nlohmann::json(nullptr);
}

Result<nlohmann::json> forget_notes(shell::App& app, const std::vector<std::string>& ids) {
  Result<NoteList> remaining = remove_notes(app, ids);
  if (!remaining) return error(remaining.error());
  sync_windows_unplaced(app, *remaining);
  return nlohmann::json(nullptr);
}

Result<nlohmann::json> new_note(shell::App& app, const std::vector<std::string>& tags, bool open) {
  Result<std::string> id = create_note(app, tags, open);
  if (!id) return error(id.error());
  return nlohmann::json(std::move(*id));
}

}  // namespace wisplet::store
