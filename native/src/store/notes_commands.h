#pragma once
// Bodies of the four notes commands. The dispatcher decodes the arguments and runs each body on a
// worker thread; the body answers its JSON result or an error text that the page receives as
// the rejection of its call. The Store lock is held only around the file work; "notes-changed"
// and the window work (StoreHooks) follow after it is released.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/app.h"

namespace wisplet::store {

// The note array as stored, deleted, purged and hidden notes included, as JSON text: all of it, or
// with `ids` only the records with those ids, in file order. Without `ids`, `first` asks for the
// start of the library's list only, as {"head": [...]} (load_list_head_text); without either,
// `purged` asks for the purged notes (load_purged_notes_text). `ids` wins over `first`, and
// `first` over `purged`.
Result<std::string> load_notes(shell::App& app,
                               const std::optional<std::vector<std::string>>& ids = std::nullopt,
                               std::optional<std::int32_t> first = std::nullopt,
                               bool purged = false);

// Merges the changed notes (a JSON array) into the file; on success brings the bars of the notes
// that changed in line (all bars when the shell cannot tell what changed). Answers null.
Result<nlohmann::json> save_notes(shell::App& app, const nlohmann::json& notes);

// Removes every note carrying one of `ids`; on success closes the bars of removed notes. Answers
// null.
Result<nlohmann::json> forget_notes(shell::App& app, const std::vector<std::string>& ids);

// Makes and stores an empty note with these tags and builds its bar, expanded when `open`.
// Answers the new id as a JSON string.
Result<nlohmann::json> new_note(shell::App& app, const std::vector<std::string>& tags, bool open);

}  // namespace wisplet::store
