/*
 * Listens on a Unix-domain stream socket and runs one thread that polls the listening socket, a
 * wake pipe and every accepted client, cutting each client's bytes into newline-ended lines for
 * the owner's callback. The client map is guarded by one mutex and shared between that thread and
 * `send`, which any thread may call. `stop` sets the stopping flag and writes to the wake pipe so
 * a blocked poll returns. The destructor joins the thread before it closes any descriptor.
 */
#include "shell/gtk/line_socket_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace wisplet::shell::gtk {
namespace {

// Fails when the path and its terminating nul would not fit in sun_path. Zeroing first leaves no
// stray bytes after the name.
bool make_address(const std::filesystem::path& path, sockaddr_un* address) {
  std::string text = path.string();
  if (text.size() >= sizeof address->sun_path) return false;
  std::memset(address, 0, sizeof *address);
  address->sun_family = AF_UNIX;
  std::memcpy(address->sun_path, text.c_str(), text.size() + 1);
  return true;
}

// The peer is accepted only when the kernel-reported credentials of the connecting process carry
// this process's real user id. A failed lookup counts as another user.
bool same_user(int client) {
  ucred peer{};
  socklen_t length = sizeof peer;
  return getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == getuid();
}

}  // namespace

// The caller owns the returned descriptor and must close it.
int connect_line_socket(const std::filesystem::path& path) {
  sockaddr_un address;
  if (!make_address(path, &address)) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

Result<std::unique_ptr<LineSocketServer>> LineSocketServer::listen(const std::filesystem::path& path,
                                                                   OnLine on_line) {
  sockaddr_un address;
  if (!make_address(path, &address)) return error("socket path too long: " + path.string());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return error(std::string("cannot open a socket: ") + std::strerror(errno));
  ::unlink(path.c_str());
  // The umask makes the socket file private from the moment it exists.
  mode_t old_mask = umask(0177);
  // Binding under umask 0177 creates the socket file as 0600, so another user has no moment in
  // which to connect before the chmod below.
  int bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  umask(old_mask);
  if (bound != 0 || ::listen(fd, 16) != 0) {
    // errno is copied before close can overwrite it.
    std::string text = std::strerror(errno);
    close(fd);
    return error("cannot listen on " + path.string() + ": " + text);
  }
  chmod(path.c_str(), 0600);
  std::unique_ptr<LineSocketServer> server(new LineSocketServer(path, fd, std::move(on_line)));
  // The wake pipe must exist before the thread starts, because serve polls its read end on every
  // pass.
  if (pipe2(server->wake_, O_CLOEXEC) != 0) return error("cannot listen on " + path.string());
  // The thread holds a raw pointer. This works because the destructor joins the thread before the
  // object goes.
  server->thread_ = std::thread([raw = server.get()] { raw->serve(); });
  return server;
}

LineSocketServer::LineSocketServer(std::filesystem::path path, int socket, OnLine on_line)
    : path_(std::move(path)), socket_(socket), on_line_(std::move(on_line)) {}

// Joining first keeps serve from polling or reading descriptors while they are being closed.
LineSocketServer::~LineSocketServer() {
  stop();
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(clients_mutex_);
  for (auto& [client, _] : clients_) close(client);
  close(socket_);
  if (wake_[0] >= 0) close(wake_[0]);
  if (wake_[1] >= 0) close(wake_[1]);
}

void LineSocketServer::stop() {
  // exchange lets only the first call unlink the file and wake the thread.
  if (stopping_.exchange(true)) return;
  ::unlink(path_.c_str());
  // One byte on the pipe makes the thread's blocking poll return, so the thread sees stopping_.
  if (wake_[1] >= 0) (void)!write(wake_[1], "x", 1);
}

// The lock is held for the whole write, so lines sent to one client from different threads do not
// interleave.
void LineSocketServer::send(int client, const std::string& line) {
  std::lock_guard lock(clients_mutex_);
  if (!clients_.contains(client)) return;
  std::string data = line + "\n";
  std::size_t sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE. On an error,
    // the rest of the line is dropped.
    ssize_t n = ::send(client, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

void LineSocketServer::serve() {
  while (!stopping_) {
    // The poll set is rebuilt on each pass, so it picks up clients accepted or dropped on the last
    // pass. Slot 0 is the listening socket, slot 1 the wake pipe, and slots from 2 the clients.
    std::vector<pollfd> ready{{socket_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    {
      std::lock_guard lock(clients_mutex_);
      for (const auto& [client, _] : clients_) ready.push_back({client, POLLIN, 0});
    }
    if (poll(ready.data(), ready.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (ready[1].revents || stopping_) return;
    if (ready[0].revents & POLLIN) {
      int client = accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) {
        if (same_user(client)) {
          std::lock_guard lock(clients_mutex_);
          clients_[client] = {};
        } else {
          close(client);
        }
      }
    }
    for (std::size_t i = 2; i < ready.size(); ++i)
      if (ready[i].revents) read_client(ready[i].fd);
  }
}

// Receives outside the lock, then appends to the client's pending bytes and cuts out each complete
// line. For example, pending "ab" plus "c\nd\n" yields "abc" and "d" and leaves nothing pending.
// Callbacks run after the lock is released, so on_line may call send, which takes the same
// non-recursive mutex.
void LineSocketServer::read_client(int client) {
  char buffer[65536];
  ssize_t got = recv(client, buffer, sizeof buffer, 0);
  std::vector<std::string> lines;
  {
    std::lock_guard lock(clients_mutex_);
    auto it = clients_.find(client);
    if (it == clients_.end()) return;
    // Zero bytes means the peer closed, and a negative count is an error. Either way the client is
    // closed and forgotten, and its unfinished line is lost.
    if (got <= 0) {
      close(client);
      clients_.erase(it);
      return;
    }
    it->second.append(buffer, static_cast<std::size_t>(got));
    for (auto end = it->second.find('\n'); end != std::string::npos; end = it->second.find('\n')) {
      lines.push_back(it->second.substr(0, end));
      it->second.erase(0, end + 1);
    }
  }
  for (std::string& line : lines) on_line_(*this, client, std::move(line));
}

}  // namespace wisplet::shell::gtk
