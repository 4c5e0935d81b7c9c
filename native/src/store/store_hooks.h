#pragma once
// The window and lifecycle work that follows a change of the notes or settings. The notes code is
// tested without windows, so the program wires these at start-up and tests record the calls.
// Registered as shared state of the application (App::manage<StoreHooks>); an unset hook does nothing.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "notes/note_placement.h"

namespace wisplet::store {

struct StoreHooks {
  // Brings the note windows in line with `notes`; false when a bar could not be built.
  std::function<bool(const std::vector<nlohmann::json>& notes,
                     const std::optional<std::string>& expand_id,
                     const notes::NotePlacement& placement)>
      sync_note_windows;
  // Brings the note windows in line after a write that changed only `changed` (the notes whose
  // record changed, as now stored) and dropped `removed`; the other bars stay as they are. False
  // when a bar could not be built.
  std::function<bool(const std::vector<nlohmann::json>& changed, const std::vector<std::string>& removed,
                     const std::optional<std::string>& expand_id,
                     const notes::NotePlacement& placement)>
      sync_changed_note_windows;
  // Restarts the program without a window label to reopen.
  std::function<void()> restart_app;
  // Copies the "snap" setting into the process-wide snap flag of the snapping code.
  std::function<void(bool)> set_snap_enabled;
  // Runs once new settings are stored and before the pages hear of them, with the settings before
  // and after: for another bar size the bars move to their places at that size first.
  std::function<void(const nlohmann::json& before, const nlohmann::json& after)> settings_changing;
};

}  // namespace wisplet::store
