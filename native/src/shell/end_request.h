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
};

}  // namespace wisplet::shell
