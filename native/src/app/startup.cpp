#include "app/startup.h"

#include <cstdio>
#include <exception>
#include <optional>

#include "app/after_exit_arg.h"
#include "app/app_hooks.h"
#include "app/invoke_dispatcher.h"
#include "shell/plugins.h"
#include "store/store_hooks.h"
#include "store/store_lock.h"

namespace wisplet::app {
namespace {

constexpr const char* kConfigThreadName = "wisplet-context";

// Builds the configuration on its own thread; nullopt after a failure, reported on stderr.
std::optional<shell::Context> build_context_on_own_thread(StartupParts& parts) {
  std::optional<Result<shell::Context>> built;
  auto started = parts.run_config_thread(kConfigThreadName, [&] {
    try {
      built.emplace(parts.build_context());
    } catch (const std::exception& failure) {
      built.emplace(error(failure.what()));
    }
  });
  if (!started.ok()) {
    std::fprintf(stderr, "%s\n", started.error().c_str());
    return std::nullopt;
  }
  if (!built || !built->ok()) {
    std::fprintf(stderr, "the generated application configuration failed during its creation: %s\n",
                 built ? built->error().c_str() : "no configuration");
    return std::nullopt;
  }
  return std::move(built->value());
}

}  // namespace

int run(StartupParts parts) {
  // First of all: a new instance that went on while the old one still ran would be handed to it
  // by the single-instance guard and end.
  if (auto pid = after_exit_arg(parts.args)) parts.wait_for_previous_instance(*pid);

  std::unique_ptr<shell::Builder> builder = parts.make_builder();
  builder->plugin(shell::SingleInstanceSpec{on_second_instance});
  builder->manage(std::make_shared<store::Store>());
  builder->manage(std::make_shared<store::StoreHooks>());
  builder->manage(std::make_shared<WindowHooks>());
  builder->manage(std::make_shared<WindowCommandBodies>());
  builder->plugin(shell::OAuthListenerSpec{});
  builder->plugin(shell::UrlOpenerSpec{.open_links_on_click = true});
  builder->plugin(shell::AutostartSpec{});
  builder->invoke_handler(invoke_dispatcher);
  builder->setup(parts.setup);
  builder->on_window_event(parts.window_event_listener);

  std::optional<shell::Context> context = build_context_on_own_thread(parts);
  if (!context) return 101;

  auto application = builder->build(std::move(*context));
  if (!application.ok()) {
    std::fprintf(stderr, "error while building the application: %s\n", application.error().c_str());
    return 101;
  }
  // The program reacts to no run event and never keeps an exit request from ending the loop.
  return application.value()->run([](shell::App&, shell::RunEvent&) {});
}

void on_second_instance(shell::App& app, const std::vector<std::string>&, const std::string&) {
  auto* hooks = app.try_state<WindowHooks>();
  if (hooks && hooks->show_library_window) (void)hooks->show_library_window(app);
}

}  // namespace wisplet::app
