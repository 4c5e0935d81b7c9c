#pragma once
// One running instance per user and identifier: the first instance listens on a Unix socket in
// $XDG_RUNTIME_DIR named after the identifier; a later launch connects, hands over its arguments
// and working directory, and ends.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/gtk/line_socket_server.h"

namespace wisplet::shell::gtk {

// Where the guard of `identifier` listens.
std::filesystem::path single_instance_socket_path(const std::string& identifier);

class SingleInstanceGuard {
 public:
  using OnLaunch = std::function<void(std::vector<std::string> args, std::string cwd)>;

  // Becomes the running instance, or hands this launch to the one that runs: then `handed_over`
  // is set and no guard is answered. `on_launch` runs on the guard's thread for every later launch.
  static Result<std::unique_ptr<SingleInstanceGuard>> acquire(const std::filesystem::path& path,
                                                              const std::vector<std::string>& args,
                                                              const std::string& cwd,
                                                              OnLaunch on_launch, bool* handed_over);
  // Stops listening and removes the socket, so a successor can take the place.
  void release();

 private:
  std::unique_ptr<LineSocketServer> server_;
};

}  // namespace wisplet::shell::gtk
