#pragma once
// The pages' "plugin:window|…" commands carried out on the calling window through the Window
// interface, so every backend answers them alike. Argument and answer shapes are those of
// docs/page-bridge.md: positions physical, sizes logical unless `"unit": "physical"`.

#include <optional>
#include <vector>

#include "shell/geometry.h"
#include "shell/page_router.h"

namespace wisplet::shell {

// The monitor whose area holds the physical point, or nullopt.
std::optional<Monitor> monitor_at_point(const std::vector<Monitor>& monitors, double x, double y);

// Runs on the UI thread. Answers the request and returns true for a window command it knows;
// returns false, unanswered, for any other command.
bool handle_window_command(App& app, PageRequest& request);

}  // namespace wisplet::shell
