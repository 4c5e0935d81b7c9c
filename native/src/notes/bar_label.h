#pragma once
// The window label of a note's bar: "note-" followed by the note id, byte for byte. Every piece of
// code that tells bars from other windows (sync, show all, arrange, rects, the close rule) uses
// this one test, so "library", "sync" or "tip" can never be mistaken for a bar.

#include <optional>
#include <string>
#include <string_view>

namespace wisplet::notes {

inline constexpr std::string_view kBarLabelPrefix = "note-";

inline bool is_bar_label(std::string_view label) { return label.starts_with(kBarLabelPrefix); }

// The note id of a bar's label (empty for exactly "note-"); nullopt for any other window.
inline std::optional<std::string_view> bar_note_id(std::string_view label) {
  if (!is_bar_label(label)) return std::nullopt;
  return label.substr(kBarLabelPrefix.size());
}

inline std::string bar_label(std::string_view note_id) {
  std::string label(kBarLabelPrefix);
  label += note_id;
  return label;
}

}  // namespace wisplet::notes
