#include "store/notes_store.h"

#include <filesystem>
#include <functional>
#include <set>
#include <utility>

#include "store/json_text.h"
#include "store/note_merge.h"
#include "store/notes_file.h"
#include "store/notes_text.h"
#include "store/store_hooks.h"
#include "store/store_lock.h"

namespace wisplet::store {

namespace {

// The copy of the file and where it lives, read while the caller holds the Store lock.
struct LockedRead {
  std::filesystem::path path;
  SnapshotRead read;
};

Result<LockedRead> read_locked(shell::App& app) {
  Result<std::filesystem::path> path = notes_path(app);
  if (!path) return error(path.error());
  Result<SnapshotRead> read = read_snapshot_locked(app, *path);
  if (!read) return error(read.error());
  return LockedRead{std::move(*path), std::move(*read)};
}

// The copy as it stands, read under the Store lock and handed out after its release: the copy
// never changes, so what is made from it needs no lock.
Result<LockedRead> read_and_release(shell::App& app) {
  Result<StoreGuard> guard = lock_store(app);
  if (!guard) return error(guard.error());
  return read_locked(app);
}

}  // namespace

Result<NoteList> NotesWrite::changed_notes() const {
  if (!written) return NoteList{};
  if (change.all) return list();
  if (!snapshot->written()) {
    // Only a file the shell did not write itself lacks the written form; read it whole.
    Result<NoteList> all = list();
    if (!all) return error(all.error());
    NoteList found;
    std::set<std::string> wanted(change.ids.begin(), change.ids.end());
    for (Note& note : *all) {
      const std::string* id = read_string(note, "id");
      if (id && wanted.erase(*id) > 0) found.push_back(std::move(note));
    }
    return found;
  }
  return snapshot->first_notes_of(change.ids);
}

Result<void> announce_notes_changed(shell::App& app, const NotesWrite& write) {
  if (!write.written) return {};
  return app.emit(kNotesChangedEvent, write.change.payload());
}

Result<NoteList> load_notes_locked(shell::App& app) {
  Result<LockedRead> read = read_and_release(app);
  if (!read) return error(read.error());
  const LockedRead& stored = *read;
  return stored.read.snapshot->notes(stored.path);
}

Result<NoteList> load_notes_of_locked(shell::App& app, const std::vector<std::string>& ids) {
  Result<LockedRead> read = read_and_release(app);
  if (!read) return error(read.error());
  const LockedRead& stored = *read;
  NotesWrite view{stored.read.snapshot, stored.path, true, NotesChange{false, ids, {}}};
  return view.changed_notes();
}

Result<std::string> load_notes_text(shell::App& app,
                                    const std::optional<std::vector<std::string>>& ids) {
  Result<LockedRead> read = read_and_release(app);
  if (!read) return error(read.error());
  const LockedRead& stored = *read;
  const NotesSnapshot& snapshot = *stored.read.snapshot;
  if (!snapshot.exists()) return std::string("[]");
  // Text in the written form is a valid array as it stands, and its elements can be cut out.
  if (snapshot.written()) {
    if (!ids) return compact_json_text(snapshot.text());
    return *snapshot.array_text_of(*ids);
  }
  Result<NoteList> notes = snapshot.notes(stored.path);
  if (!notes) return error(notes.error());
  if (ids) {
    std::set<std::string> wanted(ids->begin(), ids->end());
    std::erase_if(*notes, [&](const Note& note) {
      const std::string* id = read_string(note, "id");
      return !id || !wanted.contains(*id);
    });
  }
  Result<std::string> text = pretty_json_array(*notes);
  if (!text) return error(unwritable_note_text(stored.path, text.error()));
  return text;
}

namespace {

// What `pick` cuts from the stored text, compacted and put between `open` and `close`; every note,
// as it is, when the text is not in the form it can cut (it then answers nullopt).
Result<std::string> load_picked_text(shell::App& app,
                                     const std::function<std::optional<std::string>(const NotesSnapshot&)>& pick,
                                     std::string_view open = "", std::string_view close = "") {
  {
    Result<LockedRead> read = read_and_release(app);
    if (!read) return error(read.error());
    if (std::optional<std::string> picked = pick(*read->read.snapshot))
      return std::string(open) + compact_json_text(*picked) + std::string(close);
  }
  return load_notes_text(app, std::nullopt);
}

}  // namespace

Result<std::string> load_list_head_text(shell::App& app, std::size_t count) {
  return load_picked_text(
      app, [count](const NotesSnapshot& snapshot) { return snapshot.list_head_text(count); }, R"({"head":)", "}");
}

Result<std::string> load_purged_notes_text(shell::App& app) {
  return load_picked_text(app, [](const NotesSnapshot& snapshot) { return snapshot.purged_text(); });
}

Result<NotesWrite> edit_notes_locked(shell::App& app, const std::function<NotesChange(NoteList&)>& change) {
  Result<StoreGuard> guard = lock_store(app);
  if (!guard) return error(guard.error());
  Result<LockedRead> stored = read_locked(app);
  if (!stored) return error(stored.error());
  Result<NoteList> notes = stored->read.snapshot->notes(stored->path);
  if (!notes) return error(notes.error());
  NotesChange changed = change(*notes);
  NotesWrite write{stored->read.snapshot, stored->path, false, {}};
  if (changed.ids.empty() && changed.removed.empty()) return write;
  Result<SharedSnapshot> written = write_notes_locked(app, stored->path, *notes);
  if (!written) return error(written.error());
  write.snapshot = std::move(*written);
  write.written = true;
  write.change = stored->read.as_last_seen ? std::move(changed) : NotesChange::everything();
  return write;
}

namespace {

// Under the Store lock. A file in the written form is merged as text; any other is parsed.
Result<NotesWrite> merge_locked(shell::App& app, const nlohmann::json& incoming) {
  Result<StoreGuard> guard = lock_store(app);
  if (!guard) return error(guard.error());
  Result<LockedRead> stored = read_locked(app);
  if (!stored) return error(stored.error());
  const SnapshotRead& read = stored->read;
  NotesWrite write{read.snapshot, stored->path, false, {}};

  if (const NotesText* written = read.snapshot->written()) {
    std::vector<std::string> changed;
    Result<std::optional<std::string>> merged = merge_into_text(*written, incoming, &changed);
    if (!merged) return error(unwritable_note_text(stored->path, merged.error()));
    if (!*merged) return write;
    Result<SharedSnapshot> saved = write_snapshot_locked(app, stored->path, std::move(**merged));
    if (!saved) return error(saved.error());
    write.snapshot = std::move(*saved);
    write.written = true;
    write.change = read.as_last_seen ? NotesChange{false, std::move(changed), {}} : NotesChange::everything();
    return write;
  }
  // A file in another form (written by hand, or by something else): merged as parsed notes, and
  // the pages are told to read everything.
  Result<NoteList> notes = read.snapshot->notes(stored->path);
  if (!notes) return error(notes.error());
  if (!merge_into(*notes, incoming)) return write;
  Result<SharedSnapshot> saved = write_notes_locked(app, stored->path, *notes);
  if (!saved) return error(saved.error());
  write.snapshot = std::move(*saved);
  write.written = true;
  write.change = NotesChange::everything();
  return write;
}

}  // namespace

Result<NotesWrite> merge_notes(shell::App& app, const nlohmann::json& incoming) {
  Result<NotesWrite> write = merge_locked(app, incoming);
  if (!write) return error(write.error());
  WISPLET_TRY(announce_notes_changed(app, *write));
  return write;
}

Result<NotesWrite> remove_notes(shell::App& app, const std::vector<std::string>& ids) {
  Result<NotesWrite> write = edit_notes_locked(app, [&](NoteList& notes) {
    NotesChange change;
    const std::set<std::string> doomed(ids.begin(), ids.end());
    std::set<std::string> listed;
    for (const Note& note : notes) {
      const std::string* id = read_string(note, "id");
      if (id && doomed.contains(*id) && listed.insert(*id).second) change.removed.push_back(*id);
    }
    (void)remove_ids(notes, ids);
    return change;
  });
  if (!write) return error(write.error());
  WISPLET_TRY(announce_notes_changed(app, *write));
  return write;
}

Result<std::string> create_note(shell::App& app, const std::vector<std::string>& tags, bool open) {
  // The id draws its counter value here, even when storing it fails below.
  Note note = make_note(tags, "");
  std::string id = *read_string(note, "id");
  Result<NotesWrite> stored = edit_notes_locked(app, [&](NoteList& notes) {
    notes.push_back(std::move(note));
    return NotesChange{false, {id}, {}};
  });
  if (!stored) return error(stored.error());
  WISPLET_TRY(announce_notes_changed(app, *stored));

  StoreHooks* hooks = app.try_state<StoreHooks>();
  if (hooks == nullptr) return id;
  std::optional<std::string> expand_id;
  if (open) expand_id = id;
  const auto placement = notes::NotePlacement::compute(id);
  bool built = true;
  if (!stored->change.all && hooks->sync_changed_note_windows) {
    Result<NoteList> changed = stored->changed_notes();
    if (changed) built = hooks->sync_changed_note_windows(*changed, stored->change.removed, expand_id, placement);
  } else if (hooks->sync_note_windows) {
    Result<NoteList> all = stored->list();
    if (all) built = hooks->sync_note_windows(*all, expand_id, placement);
  } else {
    return id;
  }
  if (!built && hooks->restart_app) hooks->restart_app();
  return id;
}

}  // namespace wisplet::store
