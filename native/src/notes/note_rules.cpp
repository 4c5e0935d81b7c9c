/*
 * Decides from untyped JSON records which notes get bars and how those bars behave. visible_notes
 * keeps each note that passes is_visible_note, in list order, and pairs it with on_top_flag.
 * bool_or supplies the fallback for the on-top flags, and bar_size maps the `barSize` string to a
 * size.
 */
#include "notes/note_rules.h"

#include "store/note_record.h"

namespace wisplet::notes {

using store::read_bool;

bool is_shown_note(const nlohmann::json& note) {
  return !read_bool(note, "deleted") && !read_bool(note, "purged") && !read_bool(note, "hidden");
}

bool is_visible_note(const nlohmann::json& note) {
  if (!note.is_object()) return false;
  auto id = note.find("id");
  return id != note.end() && id->is_string() && is_shown_note(note);
}

namespace {

// A record that is not an object, a missing key or a non-boolean value all give `fallback`.
// Example: an `onTop` of "yes" with the setting false gives false.
bool bool_or(const nlohmann::json& record, const char* key, bool fallback) {
  if (!record.is_object()) return fallback;
  auto it = record.find(key);
  return it != record.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

}  // namespace

bool always_on_top_setting(const nlohmann::json& settings) {
  return bool_or(settings, "alwaysOnTop", true);
}

bool on_top_flag(const nlohmann::json& note, bool always_on_top) {
  return bool_or(note, "onTop", always_on_top);
}

std::vector<VisibleNote> visible_notes(const std::vector<nlohmann::json>& notes,
                                       bool always_on_top) {
  std::vector<VisibleNote> visible;
  for (const auto& note : notes) {
    if (!is_visible_note(note)) continue;
    // The id read here is always a string, since is_visible_note has just checked it.
    visible.push_back({note["id"].get<std::string>(), on_top_flag(note, always_on_top)});
  }
  return visible;
}

shell::LogicalSize bar_size(const nlohmann::json& settings) {
  std::string size;
  if (settings.is_object()) {
    auto it = settings.find("barSize");
    if (it != settings.end() && it->is_string()) size = it->get<std::string>();
  }
  if (size == "tiny") return {24, 24};
  if (size == "medium") return {180, 24};
  if (size == "square") return {80, 80};
  // A missing, non-string or unknown `barSize` gives 140 × 18.
  return {140, 18};
}

}  // namespace wisplet::notes
