#pragma once
// Process start-up: the restart hand-off, building the application on the window shell and
// handing the main thread to its event loop.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/builder.h"
#include "shell/context.h"

namespace wisplet::app {

// What run() is made of. The defaults are the real program; tests replace the parts that reach
// the system.
struct StartupParts {
  // The process arguments, the program path first.
  std::vector<std::string> args;
  std::function<std::unique_ptr<shell::Builder>()> make_builder;
  std::function<void(std::uint32_t pid)> wait_for_previous_instance;
  // The configuration thread's body; an error means the configuration failed on that thread.
  std::function<Result<shell::Context>()> build_context;
  // Starts the configuration thread and joins it (run_on_own_thread).
  std::function<Result<void>(const std::string& name, std::function<void()> body)> run_config_thread;
  // The set-up hook and the window-event listener of the window code.
  shell::SetupHook setup;
  shell::WindowEventListener window_event_listener;
};

// The real program's parts for these arguments.
StartupParts default_startup_parts(std::vector<std::string> args);

// Builds and runs the application, in this order: the hand-off wait (only with a hand-off
// argument), a default builder, the single-instance guard, the store lock and the store hooks
// and window hooks as shared state, the OAuth listener, the URL opener with its link clicks, start
// at login without extra arguments, the invoke handler, the set-up hook, the window-event
// listener, the configuration on its own 8 MiB thread, the build, and the event loop on this
// thread with a run-event handler that does nothing. Answers the exit code: the loop's, or 101
// after a start-up failure, whose message it has written to standard error.
int run(StartupParts parts);

// The callback of the single-instance guard: shows the library window of this instance. The
// arguments and working directory of the later launch are not used; the show's result is dropped.
void on_second_instance(shell::App& app, const std::vector<std::string>& args,
                        const std::string& cwd);

// Builds the application configuration with the embedded asset table.
Result<shell::Context> context_thread_body();

// run() with the real program's parts.
int app_main(std::vector<std::string> args);

// The process entry.
int process_main(int argc, char** argv);

}  // namespace wisplet::app
