#pragma once
// How the window shell hands an end that comes from outside the program (a termination signal,
// the session or the machine shutting down, the display going away) to the program, so that it
// ends the way its own quit does: pages flush their edits first. Shared application state
// (App::manage<EndRequest>), set by the program; without one the shell exits at once with 0.

#include <functional>

namespace wisplet::shell {

class App;

struct EndRequest {
  // Runs on the UI thread; must not wait. Asked at most once per process.
  std::function<void(App&)> end;
  // The same when the pages can no longer answer (the display is gone, and the web engine's
  // processes with it): only what the program itself is writing is finished before the exit.
  std::function<void(App&)> end_without_pages;
};

}  // namespace wisplet::shell
