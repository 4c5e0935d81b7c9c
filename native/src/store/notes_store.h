#pragma once
// The read-modify-write operations on "notes.json" that the commands and other parts of the shell
// share. Each takes the Store lock only around the file work, releases it, and only then sends
// "notes-changed" (after a write) and runs window work. Any thread.

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/result.h"
#include "shell/app.h"
#include "store/note_record.h"

namespace wisplet::store {

// The stored notes: the path is resolved and the file read under the Store lock, and the text
// parsed after its release.
Result<NoteList> load_notes_locked(shell::App& app);

// Merges `incoming` by id (see note_merge.h), writes the file when anything changed and then
// sends "notes-changed". Answers the merged list (the stored list when nothing changed). A refused
// event answers the shell's text although the file has been written.
Result<NoteList> merge_notes(shell::App& app, const nlohmann::json& incoming);

// The merged notes of a save. A save into a file in the written form keeps the unchanged notes as
// text (notes_text.h), so the list is parsed only when asked for: by window work, after the lock.
class MergedNotes {
 public:
  explicit MergedNotes(NoteList notes) : held_(std::move(notes)) {}
  explicit MergedNotes(std::string text) : held_(std::move(text)) {}
  Result<NoteList> list() &&;

 private:
  std::variant<NoteList, std::string> held_;
};

// merge_notes without parsing the merged list.
Result<MergedNotes> merge_notes_deferred(shell::App& app, const nlohmann::json& incoming);

// Removes every note carrying one of `ids`; writes and announces only when one was removed.
// Answers the remaining list.
Result<NoteList> remove_notes(shell::App& app, const std::vector<std::string>& ids);

// Makes an empty note with `tags`, appends and writes it, announces it, then builds its bar at a
// computed spot (expanded when `open`). A bar that cannot be built restarts the program; the id
// is answered all the same. Used by new_note and the tray's new note.
Result<std::string> create_note(shell::App& app, const std::vector<std::string>& tags, bool open);

}  // namespace wisplet::store
