#include "store/notes_store.h"

#include <filesystem>
#include <utility>

#include "store/note_merge.h"
#include "store/notes_file.h"
#include "store/notes_text.h"
#include "store/store_hooks.h"
#include "store/store_lock.h"

namespace wisplet::store {

namespace {

// The stored notes and where they came from, read while the caller holds the Store lock.
struct StoredNotes {
  std::filesystem::path path;
  NoteList notes;
};

Result<StoredNotes> read_stored_notes(shell::App& app) {
  Result<std::filesystem::path> path = notes_path(app);
  if (!path) return error(path.error());
  Result<NoteList> notes = read_notes(*path);
  if (!notes) return error(notes.error());
  return StoredNotes{std::move(*path), std::move(*notes)};
}

// Reads the notes, lets `change` alter them and writes them back when it reports a change, all
// under the Store lock. Answers the list and whether it was written. The lock is released when
// this returns, so the caller announces and does window work afterwards.
template <class Change>
Result<std::pair<NoteList, bool>> change_notes_locked(shell::App& app, Change&& change) {
  Result<StoreGuard> guard = lock_store(app);
  if (!guard) return error(guard.error());
  Result<StoredNotes> stored = read_stored_notes(app);
  if (!stored) return error(stored.error());
  bool changed = change(stored->notes);
  if (changed) WISPLET_TRY(write_json_atomic(stored->path, stored->notes));
  return std::pair{std::move(stored->notes), changed};
}

Result<void> announce_notes_changed(shell::App& app) {
  return app.emit("notes-changed", nullptr);
}

}  // namespace

Result<NoteList> load_notes_locked(shell::App& app) {
  std::optional<std::string> text;
  std::filesystem::path where;
  {
    Result<StoreGuard> guard = lock_store(app);
    if (!guard) return error(guard.error());
    Result<std::filesystem::path> path = notes_path(app);
    if (!path) return error(path.error());
    Result<std::optional<std::string>> read = read_notes_text(*path);
    if (!read) return error(read.error());
    text = std::move(*read);
    where = std::move(*path);
  }
  // The text is a whole snapshot of the file, so it is parsed after the release: every window
  // reloads after a change, and they need not wait for each other's parse.
  if (!text) return NoteList{};
  return parse_notes_text(*text, where);
}

Result<NoteList> MergedNotes::list() && {
  if (auto* notes = std::get_if<NoteList>(&held_)) return std::move(*notes);
  return parse_notes_text(std::get<std::string>(held_));
}

namespace {

struct MergeOutcome {
  MergedNotes merged;
  bool changed;
};

// Under the Store lock. A file in the written form is merged as text; any other is parsed.
Result<MergeOutcome> merge_locked(shell::App& app, const nlohmann::json& incoming) {
  Result<StoreGuard> guard = lock_store(app);
  if (!guard) return error(guard.error());
  Result<std::filesystem::path> path = notes_path(app);
  if (!path) return error(path.error());
  Result<std::optional<std::string>> text = read_notes_text(*path);
  if (!text) return error(text.error());

  if (*text) {
    if (std::optional<NotesText> written = split_written_notes(**text)) {
      Result<std::optional<std::string>> merged = merge_into_text(*written, incoming);
      if (!merged) return error(unwritable_note_text(*path, merged.error()));
      if (!*merged) return MergeOutcome{MergedNotes(std::move(**text)), false};
      WISPLET_TRY(write_notes_text_atomic(*path, **merged));
      return MergeOutcome{MergedNotes(std::move(**merged)), true};
    }
  }
  NoteList notes;
  if (*text) {
    Result<NoteList> parsed = parse_notes_text(**text, *path);
    if (!parsed) return error(parsed.error());
    notes = std::move(*parsed);
  }
  bool changed = merge_into(notes, incoming);
  if (changed) WISPLET_TRY(write_json_atomic(*path, notes));
  return MergeOutcome{MergedNotes(std::move(notes)), changed};
}

}  // namespace

Result<MergedNotes> merge_notes_deferred(shell::App& app, const nlohmann::json& incoming) {
  Result<MergeOutcome> outcome = merge_locked(app, incoming);
  if (!outcome) return error(outcome.error());
  if (outcome->changed) WISPLET_TRY(announce_notes_changed(app));
  return std::move(outcome->merged);
}

Result<NoteList> merge_notes(shell::App& app, const nlohmann::json& incoming) {
  Result<MergedNotes> merged = merge_notes_deferred(app, incoming);
  if (!merged) return error(merged.error());
  return std::move(*merged).list();
}

Result<NoteList> remove_notes(shell::App& app, const std::vector<std::string>& ids) {
  auto remaining = change_notes_locked(app, [&](NoteList& notes) { return remove_ids(notes, ids); });
  if (!remaining) return error(remaining.error());
  if (remaining->second) WISPLET_TRY(announce_notes_changed(app));
  return std::move(remaining->first);
}

Result<std::string> create_note(shell::App& app, const std::vector<std::string>& tags, bool open) {
  // The id draws its counter value here, even when storing it fails below.
  Note note = make_note(tags, "");
  std::string id = *read_string(note, "id");
  auto stored = change_notes_locked(app, [&](NoteList& notes) {
    notes.push_back(std::move(note));
    return true;
  });
  if (!stored) return error(stored.error());
  WISPLET_TRY(announce_notes_changed(app));

  StoreHooks* hooks = app.try_state<StoreHooks>();
  if (hooks == nullptr || !hooks->sync_note_windows) return id;
  std::optional<std::string> expand_id;
  if (open) expand_id = id;
  bool built = hooks->sync_note_windows(stored->first, expand_id, notes::NotePlacement::compute(id));
  if (!built && hooks->restart_app) hooks->restart_app();
  return id;
}

}  // namespace wisplet::store
