#pragma once
// What one write of "notes.json" changed, as "notes-changed" tells the pages: the ids whose stored
// record changed, the ids dropped from the file, or, when the shell cannot tell (the file was
// replaced from outside, the first read after an error), everything.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace wisplet::store {

inline constexpr const char* kNotesChangedEvent = "notes-changed";

struct NotesChange {
  bool all = false;
  std::vector<std::string> ids;      // changed or added, each once, in the order first changed
  std::vector<std::string> removed;  // dropped from the file, each once

  static NotesChange everything() { return NotesChange{true, {}, {}}; }

  // {"ids": [...], "removed": [...]}, or {"all": true}.
  nlohmann::json payload() const {
    if (all) return {{"all", true}};
    return {{"ids", ids}, {"removed", removed}};
  }
};

}  // namespace wisplet::store
