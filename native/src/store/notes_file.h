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

// The application-data directory, created with its missing parents (the directory itself private
// to the user, 0700), joined with "notes.json".
Result<std::filesystem::path> notes_path(shell::App& app);

// Creates `directory` with mode 0700 (its missing parents with the default mode); an existing one
// is left as it is.
Result<void> create_private_directory(const std::filesystem::path& directory);

// The notes in file order. Only a file that does not exist is the empty list; one that cannot be
// looked up (a dangling link, a refused permission), read (not a regular file, too large) or is
// not UTF-8 answers the system's text; text that does not parse as one JSON array, or nests too
// deeply to be read safely, answers kUnreadableNotesPrefix + a description + the file's path.
Result<NoteList> read_notes(const std::filesystem::path& path);

// The two halves of read_notes: the file's text, checked to be UTF-8 (nullopt when the file does
// not exist), and the notes parsed from such text.
Result<std::optional<std::string>> read_notes_text(const std::filesystem::path& path);
// `path` names the file in the error text (none when empty).
Result<NoteList> parse_notes_text(std::string_view text, const std::filesystem::path& path = {});

// Replaces `path` by the pretty-printed `notes` with replace_file_atomic (atomic_file.h): a reader
// or a power cut sees either the old or the new whole file, a link stays a link and the mode is
// kept. On failure `path` is unchanged.
Result<void> write_json_atomic(const std::filesystem::path& path, const NoteList& notes);

// The one error text for a note that cannot be written (nested too deeply), whichever way the
// save went.
std::string unwritable_note_text(const std::filesystem::path& path, const std::string& reason);
// The same for text already in the written form.
Result<void> write_notes_text_atomic(const std::filesystem::path& path, std::string_view text);

}  // namespace wisplet::store
