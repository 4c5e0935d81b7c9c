#pragma once
// How window code asks for a restart of the program after a window could not be built. Shared
// application state (App::manage<RestartRequest>): the set-up hook puts the real restart there,
// tests a recorder. Without one registered, nothing restarts.

#include <functional>
#include <optional>
#include <string>

#include "shell/app.h"

namespace wisplet::notes {

struct RestartRequest {
  // `reopen_label`: the window ("library" or "settings") the next instance opens once its
  // start-up windows exist.
  std::function<void(shell::App&, const std::optional<std::string>& reopen_label)> restart_app;
};

inline void request_restart(shell::App& app, const std::optional<std::string>& reopen_label) {
  if (auto* request = app.try_state<RestartRequest>(); request && request->restart_app)
    request->restart_app(app, reopen_label);
}

}  // namespace wisplet::notes
