#include "shell/gtk/single_instance.h"

#include <glib.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace wisplet::shell::gtk {
namespace {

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

}  // namespace

std::filesystem::path single_instance_socket_path(const std::string& identifier) {
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime) return std::filesystem::path(runtime) / (identifier + ".instance");
  // Without a runtime directory the socket goes to the shared temporary folder; the uid in the
  // name keeps users apart, and the server turns away other users' connections.
  return std::filesystem::temp_directory_path() / (identifier + "-" + std::to_string(getuid()) + ".instance");
}

Result<std::unique_ptr<SingleInstanceGuard>> SingleInstanceGuard::acquire(
    const std::filesystem::path& path, const std::vector<std::string>& args, const std::string& cwd,
    OnLaunch on_launch, bool* handed_over) {
  *handed_over = false;
  {
    int fd = connect_line_socket(path);
    if (fd >= 0) {
      bool taken = hand_over(fd, args, cwd);
      close(fd);
      if (taken) {
        *handed_over = true;
        return std::unique_ptr<SingleInstanceGuard>();
      }
      // A socket that accepts but never answers belongs to an instance that is ending; take over.
    }
    auto server = LineSocketServer::listen(path, [on_launch](LineSocketServer& self, int client,
                                                            std::string line) {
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
      self.send(client, "ok");
    });
    if (!server.ok()) return error(server.error());
    auto guard = std::make_unique<SingleInstanceGuard>();
    guard->server_ = std::move(server.value());
    return guard;
  }
}

void SingleInstanceGuard::release() {
  if (server_) server_->stop();
}

}  // namespace wisplet::shell::gtk
