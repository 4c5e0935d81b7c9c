#pragma once
// "settings.json" beside "notes.json": the settings value that the page last saved, kept as
// untyped JSON. Shell readers read it afresh each time they need a key. Never under the Store lock.

#include <filesystem>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/app.h"

namespace wisplet::store {

// The notes path with "settings.json" as its file name; creates the directory.
Result<std::filesystem::path> settings_path(shell::App& app);

// The parsed file, whatever JSON value it holds; the empty object when anything fails.
nlohmann::json read_settings(shell::App& app);

// The "snap" setting: its value when it is a JSON bool, otherwise true.
bool snap_setting(const nlohmann::json& settings);

}  // namespace wisplet::store
