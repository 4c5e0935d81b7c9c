#pragma once
// Test-only remote control. When the environment variable WISPLET_AUTOMATION names a path, the
// program listens there (a Unix socket, mode 0600, removed at exit) for one JSON object per line
// and answers each with one JSON object per line carrying the same "id" and a "result" or an
// "error". Operations:
//   {"op":"windows"}                       every window: label, title, visible, x, y, w, h (outer,
//                                          physical), alwaysOnTop, focused
//   {"op":"eval","label":L,"script":S}     S run as the body of an async function in L's page;
//                                          the result is its JSON value
//   {"op":"tray","item":ID}                the tray menu item ID chosen
//   {"op":"tray-click"}                    a left click on the tray icon
//   {"op":"monitors"}                      x, y, w, h, workArea {x, y, w, h}, scale, primary
//   {"op":"navigate","label":L,"url":U}    L's web view loads U, past the navigation rule once
// Without the variable nothing listens.

#include <memory>
#include <string>

#include "base/result.h"
#include "shell/gtk/line_socket_server.h"

namespace wisplet::shell::gtk {

class GtkShellApp;

class AutomationServer {
 public:
  // nullptr when the variable is not set.
  static Result<std::unique_ptr<AutomationServer>> from_environment(GtkShellApp& app);
  void stop();

 private:
  explicit AutomationServer(GtkShellApp& app) : app_(app) {}
  // UI thread: runs one request and answers it through `server`.
  void handle(LineSocketServer& server, int client, const std::string& line);

  GtkShellApp& app_;
  std::unique_ptr<LineSocketServer> server_;
};

}  // namespace wisplet::shell::gtk
