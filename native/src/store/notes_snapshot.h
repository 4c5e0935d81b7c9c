#pragma once
// The one copy of "notes.json" that the shell keeps: the file's text as last read or written, in
// the written form (notes_text.h) with its elements split out. A file in another form (compact,
// indented by hand) is printed in that form once, as it is read, so that no answer parses the
// whole list again; text that does not parse is kept as it stands, and each use of it says why.
// Every command still looks at the file under the Store lock, but a file that is the one the
// shell saw last (same device, inode, size and change times) is neither read nor split again, and
// answers are cut from the copy's text instead of parsing the whole list for every window.
//
// Touched only while the Store lock is held; a snapshot itself never changes once made, so an
// answer may go on using one after the lock is released.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/app.h"
#include "store/note_record.h"
#include "store/notes_text.h"

namespace wisplet::store {

class NotesSnapshot {
 public:
  // `text`: the file's whole text, nullopt for a file that does not exist.
  explicit NotesSnapshot(std::optional<std::string> text);
  NotesSnapshot(const NotesSnapshot&) = delete;
  NotesSnapshot& operator=(const NotesSnapshot&) = delete;

  bool exists() const { return text_.has_value(); }
  // The file's text, in the written form when it parses; empty for a missing file.
  std::string_view text() const { return text_ ? std::string_view(*text_) : std::string_view(); }
  // The elements, when the text is in the written form (none for a missing file); nullptr otherwise.
  const NotesText* written() const { return written_ ? &*written_ : nullptr; }

  // The whole list, parsed; a missing file is the empty list. `path` names the file in an error.
  Result<NoteList> notes(const std::filesystem::path& path) const;
  // The stored elements whose string id is one of `ids`, in file order, as the JSON text of an
  // array; nullopt when the text is not in the written form.
  std::optional<std::string> array_text_of(const std::vector<std::string>& ids) const;
  // The start of the library's list: the first `count` elements that are neither in the trash
  // nor purged, pinned ones first, then the most recently changed, ties in file order; as the
  // JSON text of an array in that order. Nullopt when the text is not in the written form, or
  // when an element has no string id or an id is stored twice (whose list only the whole file
  // tells).
  std::optional<std::string> list_head_text(std::size_t count) const;
  // The elements whose "purged" is true, in file order, as the JSON text of an array; nullopt
  // when the text is not in the written form.
  std::optional<std::string> purged_text() const;
  // The elements whose string id is one of `ids`, parsed, in file order: the first element for an
  // id stored twice, as the window set takes it. Written form only.
  Result<NoteList> first_notes_of(const std::vector<std::string>& ids) const;

 private:
  std::optional<std::string> text_;
  std::optional<NotesText> written_;  // views into text_
};

using SharedSnapshot = std::shared_ptr<const NotesSnapshot>;

struct SnapshotRead {
  SharedSnapshot snapshot;
  // The file is the one the shell last read or wrote itself, so the pages have been told of every
  // change in it; false for the first read, a read after an error or a file replaced from outside.
  bool as_last_seen = false;
};

// Under the Store lock: the notes file at `path`, from the copy when the file is unchanged. A read
// error answers the system's text and drops the copy.
Result<SnapshotRead> read_snapshot_locked(shell::App& app, const std::filesystem::path& path);

// Under the Store lock: writes `text` (in the written form) over the file and keeps it as the
// copy. A failure drops the copy and answers the system's text.
Result<SharedSnapshot> write_snapshot_locked(shell::App& app, const std::filesystem::path& path,
                                             std::string text);
// The same for a list, printed in the written form first.
Result<SharedSnapshot> write_notes_locked(shell::App& app, const std::filesystem::path& path,
                                          const NoteList& notes);

}  // namespace wisplet::store
