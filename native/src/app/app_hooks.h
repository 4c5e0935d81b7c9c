#pragma once
// Entry points of the window code that the start-up and dispatcher code call without depending
// on it. Registered empty as shared state by run(); the window code fills them in the set-up hook,
// before any page or second launch can reach them. An empty hook means the action is not there:
// a second launch then does nothing, and a command answers "Command <name> not found".

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/app.h"

namespace wisplet::app {

struct WindowHooks {
  // Restores, shows and focuses the library window, or builds it.
  std::function<Result<void>(shell::App&)> show_library_window;
};

// Bodies of the window commands, called on a worker thread of the task runtime with decoded
// arguments. Answers are the commands' JSON values (null for the Result<void> ones).
struct WindowCommandBodies {
  std::function<Result<void>(shell::App&)> show_all_notes;
  std::function<Result<void>(shell::App&, const std::string& mode,
                             const std::optional<std::string>& anchor)>
      arrange_notes;
  std::function<Result<void>(shell::App&, const std::string& id)> snap_note;
  // The answer's JSON text: NoteRect keys are written in their own order, not sorted.
  std::function<Result<std::string>(shell::App&)> note_rects;
  // `moves` is the JSON array as sent; the body reads each NoteMove (object or [id, x, y]) and
  // answers "invalid args `moves` for command `move_notes`: <reason>" for a bad one.
  std::function<Result<void>(shell::App&, const nlohmann::json& moves)> move_notes;
  std::function<Result<std::string>(shell::App&, const std::string& from, std::int32_t x,
                                    std::int32_t y)>
      peel_note;
  std::function<Result<void>(shell::App&, const std::string& id)> show_note;
  std::function<Result<void>(shell::App&, const std::string& id, const std::string& text)> show_tip;
  std::function<Result<void>(shell::App&)> open_library;
  std::function<Result<void>(shell::App&)> open_settings;
};

}  // namespace wisplet::app
