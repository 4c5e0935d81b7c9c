#pragma once
// One running instance per user and identifier, and one writer per data directory. The running
// instance holds the data directory's writer lock (sys::DataDirLock) and listens on a Unix socket
// in a directory of the user's own; a later launch connects, hands over its arguments and working
// directory, and ends. A launch never runs beside the lock's holder: when the holder does not
// answer (stopped, swapping, busy in a long save) the launch keeps trying to hand over or to take
// the lock, and gives up with an error when neither has worked within the wait.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "shell/gtk/line_socket_server.h"
#include "sys/user_places.h"

namespace wisplet::shell::gtk {

// How long a launch waits for a holder of the writer lock that does not answer.
inline constexpr std::chrono::milliseconds kHolderWait{15000};

// Where the guard of `identifier` listens: $XDG_RUNTIME_DIR when it is this user's alone,
// otherwise a private directory in the user's cache directory.
Result<std::filesystem::path> single_instance_socket_path(const std::string& identifier);

class SingleInstanceGuard {
 public:
  using OnLaunch = std::function<void(std::vector<std::string> args, std::string cwd)>;

  // Becomes the running instance (taking the writer lock of `data_dir`), or hands this launch to
  // the one that runs: then `handed_over` is set and no guard is answered. `on_launch` runs on the
  // guard's thread for every later launch. Only a socket of this user, with a peer of this user,
  // is handed anything.
  static Result<std::unique_ptr<SingleInstanceGuard>> acquire(
      const std::filesystem::path& socket_path, const std::filesystem::path& data_dir,
      const std::vector<std::string>& args, const std::string& cwd, OnLaunch on_launch,
      bool* handed_over, std::chrono::milliseconds holder_wait = kHolderWait);
  // Stops listening and removes the socket, so a successor can take the place. The writer lock
  // stays until the process ends: a command may still be finishing a save.
  void release();
  ~SingleInstanceGuard();

 private:
  std::unique_ptr<LineSocketServer> server_;
  std::optional<sys::DataDirLock> lock_;
};

}  // namespace wisplet::shell::gtk
