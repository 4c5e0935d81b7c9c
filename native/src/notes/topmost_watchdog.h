#pragma once
// The always-on-top watchdog: every 30 s it lifts each bar that should stay on top and that an
// ordinary window covers back into the always-on-top band, without activating, moving or
// resizing it. It never lowers a window.

#include <chrono>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/app.h"

namespace wisplet::notes {

// The bar's on-top value for the watchdog: the `onTop` bool of the first note (in file order)
// whose string id is `id`; otherwise, and when no note has that id, the `alwaysOnTop` setting.
bool effective_on_top(const std::vector<nlohmann::json>& notes, std::string_view id, bool always_on_top);

// One check: reads the settings and the notes (an unreadable notes file skips the cycle), picks
// the bars that should be on top, and posts the covered test and the raise to the UI thread
// without waiting (on the UI thread they run at once).
void run_watchdog_cycle(shell::App& app);

// The watchdog thread's body: a cycle after every `interval`, forever.
[[noreturn]] void topmost_watchdog(shell::App& app, std::chrono::milliseconds interval);

}  // namespace wisplet::notes
