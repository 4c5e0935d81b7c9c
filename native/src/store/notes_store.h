#pragma once
// The read-modify-write operations on "notes.json" that the commands and other parts of the shell
// share. Each takes the Store lock only around the file work, releases it, and only then sends
// "notes-changed" (after a write) and runs window work. Any thread.
//
// The file is read through the shell's one copy of it (notes_snapshot.h): an unchanged file is not
// read again, and answers are cut from the copy's text.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/result.h"
#include "shell/app.h"
#include "store/note_record.h"
#include "store/notes_change.h"
#include "store/notes_snapshot.h"

namespace wisplet::store {

// The stored notes, parsed after the Store lock is released.
Result<NoteList> load_notes_locked(shell::App& app);

// The stored notes whose string id is one of `ids`, parsed, in file order: the first for an id
// stored twice. Only those are parsed when the file is in the written form.
Result<NoteList> load_notes_of_locked(shell::App& app, const std::vector<std::string>& ids);

// The stored notes as the JSON text of an array: all of them, or only those whose string id is
// one of `ids` (in file order; an unknown id is simply absent).
Result<std::string> load_notes_text(shell::App& app,
                                    const std::optional<std::vector<std::string>>& ids);

// The first `count` notes of the library's list, in list order (NotesSnapshot::list_head_text),
// as the JSON text {"head": [...]}; for a file whose list cannot be cut from its text, the whole
// array instead, as load_notes_text gives it. A page shows the head while the rest is on its way.
Result<std::string> load_list_head_text(shell::App& app, std::size_t count);

// The stored notes whose "purged" is true, in file order, as the JSON text of an array; every
// note for a file not in the written form, so the caller picks them out itself either way.
Result<std::string> load_purged_notes_text(shell::App& app);

// What a write left: the file as now stored (the copy) and what changed in it.
struct NotesWrite {
  SharedSnapshot snapshot;
  std::filesystem::path path;
  bool written = false;
  NotesChange change;

  // The whole list as stored.
  Result<NoteList> list() const { return snapshot->notes(path); }
  // The notes whose record changed, as stored; the whole list when everything counts as changed.
  Result<NoteList> changed_notes() const;
};

// Merges `incoming` by id (see note_merge.h), writes the file when anything changed and then
// sends "notes-changed" with what changed. A refused event answers the shell's text although the
// file has been written.
Result<NotesWrite> merge_notes(shell::App& app, const nlohmann::json& incoming);

// Removes every note carrying one of `ids`; writes and announces only when one was removed.
Result<NotesWrite> remove_notes(shell::App& app, const std::vector<std::string>& ids);

// Makes an empty note with `tags`, appends and writes it, announces it, then builds its bar at a
// computed spot (expanded when `open`). A bar that cannot be built restarts the program; the id
// is answered all the same. Used by new_note and the tray's new note.
Result<std::string> create_note(shell::App& app, const std::vector<std::string>& tags, bool open);

// Under the Store lock: reads the file through the copy, lets `change` edit the parsed list and
// writes it back when it reports a change: the ids it changed or added and those it dropped (none
// of either: nothing is written). For the commands that edit a note or two.
Result<NotesWrite> edit_notes_locked(shell::App& app, const std::function<NotesChange(NoteList&)>& change);

// Sends "notes-changed" for a write; nothing when nothing was written.
Result<void> announce_notes_changed(shell::App& app, const NotesWrite& write);

}  // namespace wisplet::store
