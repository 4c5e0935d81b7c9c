#pragma once
// Routes a page's call to whoever answers it. The backend makes one router when it builds the
// application and hands it every call that arrives on a web view's bridge, on the UI thread:
//   - application commands (no "plugin:" prefix) go to the invoke handler; an unknown one is
//     rejected with "Command <name> not found";
//   - "plugin:<family>|<command>" passes the context's access check first (a refusal answers with
//     the check's text and runs nothing); then the start-at-login, opener and OAuth families are
//     answered here through the App's plugins, and every other family goes to the backend's own
//     handler (window, event, menu, resources, …). A granted command that has no meaning in this
//     program is rejected with a text that says it is not supported.
// Every call gets exactly one answer.

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/invocation.h"

namespace wisplet::shell {

class App;

struct PageRequest {
  // Bound by the backend to the web view the call came on; never taken from the call itself.
  std::string window_label;
  // The page was served from the program's own asset table.
  bool origin_is_local = false;
  std::string command;
  nlohmann::json args = nlohmann::json::object();
  Responder respond;
};

// The backend's handler for the families it implements itself. Called on the UI thread after the
// access check; answers `request.respond` (now or later) and returns true, or returns false and
// leaves it unanswered for a command it does not know.
using BackendCommandHandler = std::function<bool(App&, PageRequest&)>;

// Told of every event that a page sends ("plugin:event|emit" and "emit_to", once the access check
// has passed), with the label of the page's window, before the event goes on, so the program can
// hear pages answer it. Called on the UI thread.
using PageEventListener = std::function<void(const std::string& from_label, const std::string& event)>;

// Adds a listener to the application's page events; it stays for the life of the application.
void add_page_event_listener(App& app, PageEventListener listener);
// Tells every listener added so far.
void tell_page_event_listeners(App& app, const std::string& from_label, const std::string& event);

class PageRouter {
 public:
  PageRouter(InvokeHandler invoke_handler, BackendCommandHandler backend_handler);

  void route(App& app, PageRequest request) const;

 private:
  InvokeHandler invoke_handler_;
  BackendCommandHandler backend_handler_;
};

}  // namespace wisplet::shell
