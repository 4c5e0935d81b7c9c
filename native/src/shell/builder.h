#pragma once
// Building and running the application on a backend. run() in app/ fills a Builder in a fixed
// order, builds it with the Context and runs it; the backend never calls back into run().

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "base/result.h"
#include "shell/app.h"
#include "shell/context.h"
#include "shell/invocation.h"
#include "shell/plugins.h"
#include "shell/window.h"
#include "shell/window_event.h"

namespace wisplet::shell {

// Runs once on the UI thread when the event loop is ready, before any page can call a command.
// An error ends the process: the backend writes "error while running set-up: <text>" to standard
// error, destroys every window and run() answers exit code 101.
using SetupHook = std::function<Result<void>(App&)>;

// Runs on the UI thread for every event of every window, in the order the listeners were added.
using WindowEventListener = std::function<void(App&, Window&, WindowEvent&)>;

class RunEvent {
 public:
  enum class Kind { Ready, ExitRequested, Exit };
  RunEvent(Kind kind, int code) : kind_(kind), code_(code) {}
  Kind kind() const { return kind_; }
  int exit_code() const { return code_; }
  // ExitRequested only: keeps the loop running.
  void prevent_exit() { exit_prevented_ = true; }
  bool exit_prevented() const { return exit_prevented_; }

 private:
  Kind kind_;
  int code_;
  bool exit_prevented_ = false;
};
using RunEventHandler = std::function<void(App&, RunEvent&)>;

// Everything the program asked of the builder, in the order it asked.
struct BuildPlan {
  std::vector<PluginSpec> plugins;
  std::vector<std::function<void(App&)>> install_state;
  InvokeHandler invoke_handler;
  SetupHook setup;
  std::vector<WindowEventListener> window_event_listeners;
  // One line per builder call ("plugin single-instance", "manage <type>", "invoke handler", …),
  // so the order of the calls can be checked.
  std::vector<std::string> steps;
};

class Application {
 public:
  virtual ~Application() = default;
  virtual App& app() = 0;
  // Runs the event loop on the calling thread, which becomes the UI thread, until App::exit.
  // Reports Ready (after the set-up hook), ExitRequested and Exit to the handler; answers the exit
  // code. The caller ends the process with it.
  virtual int run(RunEventHandler on_run_event) = 0;
};

class Builder {
 public:
  virtual ~Builder() = default;

  Builder& plugin(PluginSpec requested);
  template <class T>
  Builder& manage(std::shared_ptr<T> value) {
    plan_.install_state.push_back([value](App& app) { app.manage<T>(value); });
    plan_.steps.push_back(std::string("manage ") + typeid(T).name());
    return *this;
  }
  Builder& invoke_handler(InvokeHandler handler);
  Builder& setup(SetupHook hook);
  Builder& on_window_event(WindowEventListener listener);

  const BuildPlan& plan() const { return plan_; }

  // Makes the application: the plugins in the order added, then the shared state. Fails with the
  // backend's error text (no display, a plugin that cannot start). Call once.
  virtual Result<std::unique_ptr<Application>> build(Context context) = 0;

 protected:
  BuildPlan plan_;
};

// The backend the program is linked with (gtk, or headless where gtk is not built). Each backend
// library defines it once; a program links exactly one backend.
std::unique_ptr<Builder> make_default_builder();

}  // namespace wisplet::shell
