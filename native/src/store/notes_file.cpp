#include "store/notes_file.h"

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
  std::error_code failure;
  std::filesystem::create_directories(*directory, failure);
  if (failure)
    return error("cannot create " + directory->string() + ": " + failure.message());
  return *directory / "notes.json";
}

Result<std::optional<std::string>> read_notes_text(const std::filesystem::path& path) {
  if (!file_exists(path)) return std::optional<std::string>{};
  Result<std::string> text = read_whole_file(path);
  if (!text) return error(text.error());
  if (auto bad = first_invalid_utf8(*text))
    return error(path.string() + " is not valid UTF-8 (byte " + std::to_string(*bad + 1) + ")");
  return std::optional<std::string>(std::move(*text));
}

Result<NoteList> parse_notes_text(std::string_view text) {
  Result<nlohmann::json> parsed = parse_json_text(text);
  if (!parsed) return error(kUnreadableNotesPrefix + parsed.error());
  if (!parsed->is_array())
    return error(std::string(kUnreadableNotesPrefix) + "expected an array, found " +
                 parsed->type_name());
  static_assert(std::is_same_v<nlohmann::json::array_t, NoteList>);
  return std::move(parsed->get_ref<nlohmann::json::array_t&>());
}

Result<NoteList> read_notes(const std::filesystem::path& path) {
  Result<std::optional<std::string>> text = read_notes_text(path);
  if (!text) return error(text.error());
  if (!*text) return NoteList{};
  return parse_notes_text(**text);
}

Result<void> write_json_atomic(const std::filesystem::path& path, const NoteList& notes) {
  Result<std::string> bytes = pretty_json_array(notes);
  if (!bytes) return error("cannot write " + path.string() + ": a note is " + bytes.error());
  return write_notes_text_atomic(path, *bytes);
}

Result<void> write_notes_text_atomic(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::path temporary = path;
  temporary.replace_extension("json.tmp");
  return replace_file_atomic(path, temporary, text);
}

}  // namespace wisplet::store
