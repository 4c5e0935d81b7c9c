#pragma once
// "notes.json": where it lives, how it is read and how it is replaced. Callers that read, change
// and write it hold the Store lock (store_lock.h); these functions take no lock themselves.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/app.h"
#include "store/note_record.h"

namespace wisplet::store {

// Prefix of the error text for a file that does not parse or is not an array.
inline constexpr const char* kUnreadableNotesPrefix = "notes.json is unreadable: ";

// The application-data directory, created with its missing parents, joined with "notes.json".
Result<std::filesystem::path> notes_path(shell::App& app);

// The notes in file order. A missing file is the empty list; an unreadable one or text that is
// not UTF-8 answers the system's text; text that does not parse as one JSON array, or nests too
// deeply to be read safely, answers kUnreadableNotesPrefix + a description.
Result<NoteList> read_notes(const std::filesystem::path& path);

// The two halves of read_notes: the file's text, checked to be UTF-8 (nullopt when the file does
// not exist), and the notes parsed from such text.
Result<std::optional<std::string>> read_notes_text(const std::filesystem::path& path);
Result<NoteList> parse_notes_text(std::string_view text);

// Replaces `path` by the pretty-printed `notes`: writes "<name>.json.tmp" beside it, flushes it to
// disk, renames it over `path` and flushes the directory, so a reader or a power cut sees either
// the old or the new whole file. On failure `path` is unchanged (the temporary file may stay).
Result<void> write_json_atomic(const std::filesystem::path& path, const NoteList& notes);
// The same for text already in the written form.
Result<void> write_notes_text_atomic(const std::filesystem::path& path, std::string_view text);

}  // namespace wisplet::store
