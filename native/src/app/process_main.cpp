/*
 * Entry path of the process: process_main switches the heap mode, copies argv into strings and
 * hands them to run with the default startup parts. Those parts wire start-up to the real builder,
 * the previous-instance wait, the context build, setup and note window events.
 */
#include <utility>

#include "app/config_thread.h"
#include "app/setup_app.h"
#include "app/startup.h"
#include "assets/embedded_assets.h"
#include "config/app_config.h"
#include "notes/note_windows.h"
#include "sys/heap_release.h"
#include "sys/linux/previous_instance_linux.h"

namespace wisplet::app {

Result<shell::Context> context_thread_body() {
  return config::build_context(assets::find_embedded_asset);
}

StartupParts default_startup_parts(std::vector<std::string> args) {
  StartupParts parts;
  parts.args = std::move(args);
  parts.make_builder = shell::make_default_builder;
  parts.wait_for_previous_instance = sys::wait_for_previous_instance;
  parts.build_context = context_thread_body;
  // Uses the default stack size kConfigThreadStack (8 MiB), since only name and body are passed
  // on.
  parts.run_config_thread = [](const std::string& name, std::function<void()> body) {
    return run_on_own_thread(name, std::move(body));
  };
  parts.setup = [](shell::App& app) { return setup_app(app); };
  parts.window_event_listener = notes::on_note_window_event;
  return parts;
}

int app_main(std::vector<std::string> args) { return run(default_startup_parts(std::move(args))); }

int process_main(int argc, char** argv) {
  sys::use_one_heap_for_all_threads();
  std::vector<std::string> args(argv, argv + argc);
  return app_main(std::move(args));
}

}  // namespace wisplet::app
