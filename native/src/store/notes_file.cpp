/*
 * Locates, reads, parses and writes the notes file. Reading is split into text (a missing file as
 * nullopt, the bytes checked as UTF-8) and parsing into the note list, so callers can keep the
 * text. Writing prints the list first and only then replaces the file through the atomic helper,
 * so a print failure leaves the file untouched.
 */
#include "store/notes_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>
#include <type_traits>
#include <utility>

#include "store/atomic_file.h"
#include "store/json_text.h"
#include "store/utf8.h"

namespace wisplet::store {

Result<std::filesystem::path> notes_path(shell::App& app) {
  Result<std::filesystem::path> directory = app.app_data_dir();
  if (!directory) return error(directory.error());
  WISPLET_TRY(create_private_directory(*directory));
  return *directory / "notes.json";
}

Result<void> create_private_directory(const std::filesystem::path& directory) {
  std::error_code failure;
  // Parents get the default mode; only the final directory is made with mkdir so its 0700 applies,
  // narrowed further by the process umask.
  if (directory.has_parent_path()) std::filesystem::create_directories(directory.parent_path(), failure);
  // Only the user may list or enter it: it holds every note.
  if (!failure && ::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
    failure = std::error_code(errno, std::generic_category());
  // An existing path passes mkdir through EEXIST, so this catches a file standing in the
  // directory's place; the trailing !failure keeps a stat error from being replaced by
  // not_a_directory.
  if (!failure && !std::filesystem::is_directory(directory, failure) && !failure)
    failure = std::make_error_code(std::errc::not_a_directory);
  if (failure) return error("cannot create " + directory.string() + ": " + failure.message());
  return {};
}

Result<std::optional<std::string>> read_notes_text(const std::filesystem::path& path) {
  Result<FileLookup> found = look_up_file(path);
  if (!found) return error(found.error());
  if (*found == FileLookup::Missing) return std::optional<std::string>{};
  Result<std::string> text = read_whole_file(path);
  if (!text) return error(text.error());
  if (auto bad = first_invalid_utf8(*text))
    return error(path.string() + " is not valid UTF-8 (byte " + std::to_string(*bad + 1) + ")");
  return std::optional<std::string>(std::move(*text));
}

Result<NoteList> parse_notes_text(std::string_view text, const std::filesystem::path& path) {
  // The text names the file, so a user told that the notes cannot be read knows where to look.
  const std::string where = path.empty() ? std::string() : " (" + path.string() + ")";
  Result<nlohmann::json> parsed = parse_json_text(text);
  if (!parsed) return error(kUnreadableNotesPrefix + parsed.error() + where);
  if (!parsed->is_array())
    return error(std::string(kUnreadableNotesPrefix) + "expected an array, found " +
                 parsed->type_name() + where);
  // The assert lets the parsed array's storage be moved out as the list instead of copying every
  // note.
  static_assert(std::is_same_v<nlohmann::json::array_t, NoteList>);
  return std::move(parsed->get_ref<nlohmann::json::array_t&>());
}

Result<NoteList> read_notes(const std::filesystem::path& path) {
  Result<std::optional<std::string>> text = read_notes_text(path);
  if (!text) return error(text.error());
  if (!*text) return NoteList{};
  return parse_notes_text(**text, path);
}

Result<void> write_json_atomic(const std::filesystem::path& path, const NoteList& notes) {
  Result<std::string> bytes = pretty_json_array(notes);
  // Printing fails before the file is touched, so the old file stays whole.
  if (!bytes) return error(unwritable_note_text(path, bytes.error()));
  return write_notes_text_atomic(path, *bytes);
}

std::string unwritable_note_text(const std::filesystem::path& path, const std::string& reason) {
  return "cannot write " + path.string() + ": a note is " + reason;
}

Result<void> write_notes_text_atomic(const std::filesystem::path& path, std::string_view text) {
  return replace_file_atomic(path, text);
}

}  // namespace wisplet::store
