#include "shell/gtk/single_instance.h"

#include <glib.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include <nlohmann/json.hpp>

namespace wisplet::shell::gtk {
namespace {

constexpr std::chrono::milliseconds kRetryPause{250};

// Sends the launch to the running instance and waits for it to take it.
bool hand_over(int fd, const std::vector<std::string>& args, const std::string& cwd) {
  std::string line = nlohmann::json{{"args", args}, {"cwd", cwd}}.dump(
                         -1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) return false;
  pollfd ready{fd, POLLIN, 0};
  if (poll(&ready, 1, 5000) <= 0) return false;
  char answer[8];
  return recv(fd, answer, sizeof answer, 0) > 0;
}

// Hands the launch to the instance listening at `path`, if it is this user's and answers.
bool try_hand_over(const std::filesystem::path& path, const std::vector<std::string>& args,
                   const std::string& cwd) {
  // The arguments and working directory go to no one else: the socket file and the process that
  // accepted the connection must both be this user's.
  if (!sys::is_own_socket(path)) return false;
  int fd = connect_line_socket(path);
  if (fd < 0) return false;
  bool taken = sys::peer_is_same_user(fd) && hand_over(fd, args, cwd);
  close(fd);
  return taken;
}

void on_launch_line(const SingleInstanceGuard::OnLaunch& on_launch, LineSocketServer& server, int client,
                    const std::string& line) {
  nlohmann::json launch = nlohmann::json::parse(line, nullptr, false);
  std::vector<std::string> launch_args;
  std::string launch_cwd;
  if (launch.is_object()) {
    if (auto a = launch.find("args"); a != launch.end() && a->is_array())
      for (const auto& arg : *a)
        if (arg.is_string()) launch_args.push_back(arg.get<std::string>());
    if (auto c = launch.find("cwd"); c != launch.end() && c->is_string()) launch_cwd = c->get<std::string>();
  }
  on_launch(std::move(launch_args), std::move(launch_cwd));
  // The later launch waits for this line before it ends.
  server.send(client, "ok");
}

}  // namespace

Result<std::filesystem::path> single_instance_socket_path(const std::string& identifier) {
  std::optional<std::filesystem::path> runtime;
  if (const char* dir = g_getenv("XDG_RUNTIME_DIR"); dir && *dir) runtime = dir;
  // Not the shared temporary folder: another user could listen there first, or leave a file.
  return sys::instance_socket_path(runtime, std::filesystem::path(g_get_user_cache_dir()) / (identifier + "-instance"),
                                   identifier);
}

Result<std::unique_ptr<SingleInstanceGuard>> SingleInstanceGuard::acquire(
    const std::filesystem::path& socket_path, const std::filesystem::path& data_dir,
    const std::vector<std::string>& args, const std::string& cwd, OnLaunch on_launch, bool* handed_over,
    std::chrono::milliseconds holder_wait) {
  *handed_over = false;
  const auto deadline = std::chrono::steady_clock::now() + holder_wait;
  while (true) {
    if (try_hand_over(socket_path, args, cwd)) {
      *handed_over = true;
      return std::unique_ptr<SingleInstanceGuard>();
    }
    auto lock = sys::DataDirLock::try_take(data_dir);
    if (!lock.ok()) return error(lock.error());
    if (*lock) {
      // The holder of the lock is the running instance, so a socket still there is a stale one.
      auto server = LineSocketServer::listen(socket_path, [on_launch](LineSocketServer& self, int client,
                                                                     std::string line) {
        on_launch_line(on_launch, self, client, line);
      });
      if (!server.ok()) return error(server.error());
      auto guard = std::make_unique<SingleInstanceGuard>();
      guard->server_ = std::move(server.value());
      guard->lock_ = std::move(*lock);
      return guard;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      return error("another Wisplet process holds " + data_dir.string() +
                   " and does not answer; giving up rather than running a second writer of the notes");
    }
    std::this_thread::sleep_for(kRetryPause);
  }
}

void SingleInstanceGuard::release() {
  if (server_) server_->stop();
}

SingleInstanceGuard::~SingleInstanceGuard() {
  release();
  // A command may still be finishing a save while the process ends: the lock goes with the
  // process, not with this object.
  if (lock_) lock_->keep_until_exit();
}

}  // namespace wisplet::shell::gtk
