#pragma once
// Bodies of the two settings commands, run by the dispatcher on worker threads. The settings file
// is never guarded by the Store lock; `save_settings` takes it only to re-read the notes after a
// save.

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/app.h"

namespace wisplet::store {

// The stored settings value, or an empty object when the file is missing or unreadable. Never
// fails.
Result<nlohmann::json> load_settings(shell::App& app);

// Stores `settings` (any JSON value) whole, copies its "snap" into the snap flag, announces it
// with "settings-changed" and re-applies it to the note windows. Answers null.
Result<nlohmann::json> save_settings(shell::App& app, const nlohmann::json& settings);

}  // namespace wisplet::store
