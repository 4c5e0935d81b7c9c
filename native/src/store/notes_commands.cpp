#include "store/notes_commands.h"

#include <optional>

#include "store/notes_store.h"
#include "store/store_hooks.h"

namespace wisplet::store {

namespace {

// Brings the bars in line after a save or a forget; nothing is built in place and nothing is
// expanded, and whether every bar could be built is not the command's concern. Only the bars of
// the notes that changed are looked at, unless the shell cannot tell what changed.
Result<void> sync_windows_unplaced(shell::App& app, const NotesWrite& write) {
  StoreHooks* hooks = app.try_state<StoreHooks>();
  if (hooks == nullptr) return {};
  const auto unplaced = notes::NotePlacement::unplaced();
  if (write.change.all || !hooks->sync_changed_note_windows) {
    if (!hooks->sync_note_windows) return {};
    Result<NoteList> all = write.list();
    if (!all) return error(all.error());
    (void)hooks->sync_note_windows(*all, std::nullopt, unplaced);
    return {};
  }
  // Parsed only here, for the window work, with the lock already released.
  Result<NoteList> changed = write.changed_notes();
  if (!changed) return error(changed.error());
  (void)hooks->sync_changed_note_windows(*changed, write.change.removed, std::nullopt, unplaced);
  return {};
}

}  // namespace

Result<std::string> load_notes(shell::App& app, const std::optional<std::vector<std::string>>& ids,
                               std::optional<std::int32_t> first, bool purged) {
  if (!ids && first) return load_list_head_text(app, static_cast<std::size_t>(*first));
  if (!ids && purged) return load_purged_notes_text(app);
  return load_notes_text(app, ids);
}

Result<nlohmann::json> save_notes(shell::App& app, const nlohmann::json& notes) {
  if (!notes.is_array()) return error("notes must be an array, not " + std::string(notes.type_name()));
  Result<NotesWrite> merged = merge_notes(app, notes);
  if (!merged) return error(merged.error());
  WISPLET_TRY(sync_windows_unplaced(app, *merged));
  return nlohmann::json(nullptr);
}

Result<nlohmann::json> forget_notes(shell::App& app, const std::vector<std::string>& ids) {
  Result<NotesWrite> remaining = remove_notes(app, ids);
  if (!remaining) return error(remaining.error());
  WISPLET_TRY(sync_windows_unplaced(app, *remaining));
  return nlohmann::json(nullptr);
}

Result<nlohmann::json> new_note(shell::App& app, const std::vector<std::string>& tags, bool open) {
  Result<std::string> id = create_note(app, tags, open);
  if (!id) return error(id.error());
  return nlohmann::json(std::move(*id));
}

}  // namespace wisplet::store
