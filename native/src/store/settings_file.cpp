/*
 * Derives the settings file's path from the notes file's path and reads that file back as untyped
 * JSON, falling back to the empty object on any failure. It also pulls the snap flag out of a
 * settings value.
 */
#include "store/settings_file.h"

#include "store/atomic_file.h"
#include "store/json_text.h"
#include "store/notes_file.h"
#include "store/utf8.h"

namespace wisplet::store {

Result<std::filesystem::path> settings_path(shell::App& app) {
  Result<std::filesystem::path> notes = notes_path(app);
  if (!notes) return error(notes.error());
  return notes->replace_filename("settings.json");
}

nlohmann::json read_settings(shell::App& app) {
  Result<std::filesystem::path> path = settings_path(app);
  if (!path) return nlohmann::json::object();
  Result<std::string> text = read_whole_file(*path);
  if (!text || first_invalid_utf8(*text)) return nlohmann::json::object();
  Result<nlohmann::json> parsed = parse_json_text(*text);
  if (!parsed) return nlohmann::json::object();
  return std::move(*parsed);
}

bool snap_setting(const nlohmann::json& settings) {
  if (!settings.is_object()) return true;
  auto snap = settings.find("snap");
  // A missing key, a non-bool value or a settings value that is not an object all give true; only
  // an explicit false turns snapping off.
  return snap == settings.end() || !snap->is_boolean() || snap->get<bool>();
}

}  // namespace wisplet::store
