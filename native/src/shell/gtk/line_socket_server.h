#pragma once
// A Unix-domain stream socket that takes one text line at a time from each client and lets the
// owner answer with lines. Serves the single-instance hand-over and the test automation. Clients
// of another user are turned away. A thread of its own accepts and reads; `on_line` runs on that
// thread, and `send` may be called from any thread.

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "base/result.h"

namespace wisplet::shell::gtk {

class LineSocketServer {
 public:
  // Runs on the server's thread; answer through `server.send(client, …)`, now or later.
  using OnLine = std::function<void(LineSocketServer& server, int client, std::string line)>;

  // Binds `path` (an existing socket file there is replaced) with mode 0600 and starts serving.
  static Result<std::unique_ptr<LineSocketServer>> listen(const std::filesystem::path& path, OnLine on_line);
  ~LineSocketServer();

  // Sends `line` and a line feed to the client; a client that has gone is ignored.
  void send(int client, const std::string& line);
  // Stops serving and removes the socket file. Safe to call twice.
  void stop();
  const std::filesystem::path& path() const { return path_; }

 private:
  LineSocketServer(std::filesystem::path path, int socket, OnLine on_line);
  void serve();
  void read_client(int client);

  const std::filesystem::path path_;
  const int socket_;
  int wake_[2] = {-1, -1};
  OnLine on_line_;
  std::atomic<bool> stopping_{false};
  std::mutex clients_mutex_;
  std::map<int, std::string> clients_;  // socket → bytes read but not yet a whole line
  std::thread thread_;
};

// Connects to the socket at `path`; -1 when nobody listens there.
int connect_line_socket(const std::filesystem::path& path);

}  // namespace wisplet::shell::gtk
