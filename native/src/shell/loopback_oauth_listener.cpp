#include "shell/loopback_oauth_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <thread>
#include <vector>

namespace wisplet::shell {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kDefaultResponse =
    "<!doctype html><meta charset=\"utf-8\"><title>Wisplet</title><p>You can close this window and "
    "return to Wisplet.</p>";
// A head that reaches this many bytes without a blank line is closed unanswered.
constexpr std::size_t kMaxHead = 16384;

// The host part of the callback address: what the browser asked for when it names this loopback
// listener, otherwise the loopback address itself.
std::string callback_host(const std::string& host_header, std::uint16_t port) {
  std::string port_text = std::to_string(port);
  for (std::string_view name : {"localhost", "127.0.0.1"})
    if (host_header == std::string(name) + ":" + port_text) return host_header;
  return "127.0.0.1:" + port_text;
}

// One connection being read. The socket is non-blocking; the answer page is small enough for the
// socket's send buffer, so it is written without waiting.
struct Connection {
  int fd = -1;
  std::string data;
  Clock::time_point deadline;
};

class ServeLoop {
 public:
  ServeLoop(int socket, int wake, std::uint16_t port, std::string response,
            std::function<void(const std::string&)> on_url)
      : socket_(socket), wake_(wake), port_(port), response_(std::move(response)),
        on_url_(std::move(on_url)) {}
  ~ServeLoop() {
    for (Connection& connection : connections_) close(connection.fd);
  }

  void run(const std::atomic<bool>& stopping) {
    while (!stopping) {
      // Slot 0 is the listening socket, slot 1 the wake pipe, and slot i+2 is connections_[i].
      std::vector<pollfd> ready{{socket_, POLLIN, 0}, {wake_, POLLIN, 0}};
      for (const Connection& connection : connections_) ready.push_back({connection.fd, POLLIN, 0});
      if (poll(ready.data(), ready.size(), timeout_ms()) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Any event on the wake pipe means the listener is being stopped; the loop returns without
      // serving the rest.
      if (ready[1].revents || stopping) return;
      // Connections first, in reverse so that closing one keeps the indices of the others.
      for (std::size_t i = connections_.size(); i-- > 0;)
        if (ready[i + 2].revents) read_from(i);
      drop_expired();
      // Accepting comes last, so a new connection is never looked up in a ready array that was
      // built without it.
      if (ready[0].revents & POLLIN) accept_new();
    }
  }

 private:
  int timeout_ms() const {
    // With no connection open, -1 makes poll wait until the socket or the wake pipe has something.
    if (connections_.empty()) return -1;
    auto next = std::min_element(connections_.begin(), connections_.end(),
                                 [](const auto& a, const auto& b) { return a.deadline < b.deadline; })
                    ->deadline;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
    // The added millisecond makes poll wake just after the earliest deadline, not just before it.
    // For example, 4999.6 ms left truncates to 4999, and 4999 + 1 gives 5000; the clamp keeps the
    // value between 0 and 60000.
    return static_cast<int>(std::clamp<long long>(left + 1, 0, 60000));
  }

  void accept_new() {
    // The flags apply to the new client socket, which is why reads and sends on it never block.
    int client = accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (client < 0) return;
    // connections_ is in arrival order, so the front entry is the oldest and is the one closed to
    // make room.
    if (connections_.size() >= LoopbackOAuthListener::kMaxConnections) {
      close(connections_.front().fd);
      connections_.erase(connections_.begin());
    }
    connections_.push_back({client, {}, Clock::now() + LoopbackOAuthListener::kRequestDeadline});
  }

  void read_from(std::size_t index) {
    Connection& connection = connections_[index];
    char buffer[2048];
    ssize_t got = recv(connection.fd, buffer, sizeof buffer, 0);
    // A read that would block leaves the connection open for the next poll.
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (got > 0) connection.data.append(buffer, static_cast<std::size_t>(got));
    bool complete = connection.data.find("\r\n\r\n") != std::string::npos;
    // Reading goes on only while the head is incomplete, data still arrives and the size cap is
    // not reached. The end of the stream, a read error, or a full buffer with no blank line all
    // fall through and close the connection.
    if (!complete && got > 0 && connection.data.size() < kMaxHead) return;
    auto head = complete ? parse_oauth_request_head(connection.data) : std::nullopt;
    if (head) answer(connection.fd);
    close(connection.fd);
    connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(index));
    if (head && on_url_) on_url_("http://" + callback_host(head->host, port_) + head->target);
  }

  void answer(int fd) const {
    std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                        std::to_string(response_.size()) + "\r\nConnection: close\r\n\r\n" + response_;
    std::size_t sent = 0;
    while (sent < reply.size()) {
      // MSG_NOSIGNAL keeps a peer that has already closed from raising SIGPIPE in the process.
      ssize_t n = send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n <= 0) return;  // a peer that does not read gets what fitted
      sent += static_cast<std::size_t>(n);
    }
  }

  void drop_expired() {
    auto now = Clock::now();
    std::erase_if(connections_, [now](const Connection& connection) {
      // A connection is closed once its deadline is at or before now.
      if (connection.deadline > now) return false;
      close(connection.fd);
      return true;
    });
  }

  int socket_;
  int wake_;
  std::uint16_t port_;
  std::string response_;
  std::function<void(const std::string&)> on_url_;
  std::vector<Connection> connections_;
};

}  // namespace

std::optional<OAuthRequestHead> parse_oauth_request_head(std::string_view data) {
  auto end = data.find("\r\n\r\n");
  if (end == std::string_view::npos) return std::nullopt;
  // The cut keeps the CRLF of the last header line, so every line that getline yields, the request
  // line included, ends in '\r'.
  std::istringstream lines{std::string(data.substr(0, end + 2))};
  std::string line;
  if (!std::getline(lines, line)) return std::nullopt;
  std::istringstream request_line(line);
  std::string method, target;
  request_line >> method >> target;
  // The target must start with '/', so absolute-form targets and "*" are rejected.
  if (target.empty() || target.front() != '/') return std::nullopt;
  OAuthRequestHead head{target, {}};
  while (std::getline(lines, line) && line != "\r") {
    // The match on "host:" ignores case and needs at least one character after the colon. When
    // several Host lines appear, the last one wins.
    if (line.size() > 5 && strncasecmp(line.c_str(), "host:", 5) == 0) {
      std::string host = line.substr(5);
      while (!host.empty() && (host.front() == ' ' || host.front() == '\t')) host.erase(0, 1);
      while (!host.empty() && (host.back() == '\r' || host.back() == ' ')) host.pop_back();
      head.host = host;
    }
  }
  return head;
}

struct LoopbackOAuthListener::Listener {
  int socket = -1;
  int wake[2] = {-1, -1};
  std::thread thread;
  std::atomic<bool> stopping{false};

  ~Listener() {
    stopping = true;
    // The byte on the wake pipe makes the thread's poll return. The descriptors are closed only
    // after the join, so the thread never polls a closed descriptor.
    if (wake[1] >= 0) (void)!write(wake[1], "x", 1);
    if (thread.joinable()) thread.join();
    if (socket >= 0) close(socket);
    if (wake[0] >= 0) close(wake[0]);
    if (wake[1] >= 0) close(wake[1]);
  }
};

LoopbackOAuthListener::LoopbackOAuthListener() = default;

LoopbackOAuthListener::~LoopbackOAuthListener() {
  std::lock_guard lock(mutex_);
  listeners_.clear();
}

Result<std::uint16_t> LoopbackOAuthListener::start(const Config& config,
                                                   std::function<void(const std::string&)> on_url) {
  std::vector<std::uint16_t> ports = config.ports;
  // Port 0 lets the system pick a free port; getsockname then reads back the port that was
  // actually bound.
  if (ports.empty()) ports.push_back(0);
  auto listener = std::make_unique<Listener>();
  std::uint16_t bound = 0;
  std::string last_error = "no port to listen on";
  for (std::uint16_t port : ports) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Failing to create a socket ends the whole attempt. A failed bind or listen only moves on to
    // the next port.
    if (fd < 0) return error(std::string("cannot open a socket: ") + std::strerror(errno));
    // The browser's connections end on our side, in TIME_WAIT on this port; without this the
    // port stays unbindable for a minute after every sign-in, and the next tries move on to the
    // other ports until none is left.
    int reuse = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never reachable from other machines
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 16) == 0) {
      socklen_t length = sizeof address;
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
      bound = ntohs(address.sin_port);
      listener->socket = fd;
      break;
    }
    last_error = "port " + std::to_string(port) + ": " + std::strerror(errno);
    close(fd);
  }
  if (listener->socket < 0) return error("cannot start the OAuth listener: " + last_error);
  // On this failure, the listener's destructor closes the bound socket; no thread has been started
  // yet.
  if (pipe2(listener->wake, O_CLOEXEC) != 0) return error("cannot start the OAuth listener");

  std::string response(config.response ? *config.response : std::string(kDefaultResponse));
  // The thread reaches the Listener through a raw pointer. This is valid because the Listener's
  // destructor joins the thread before the memory goes.
  Listener* raw = listener.get();
  listener->thread = std::thread([raw, bound, response = std::move(response), on_url = std::move(on_url)] {
    ServeLoop(raw->socket, raw->wake[0], bound, response, on_url).run(raw->stopping);
  });
  std::lock_guard lock(mutex_);
  // The thread is already running, so on_url can fire before start() has returned the port.
  listeners_[bound] = std::move(listener);
  return bound;
}

Result<void> LoopbackOAuthListener::cancel(std::uint16_t port) {
  // The listener is taken out under the lock but destroyed after it is released, so the join does
  // not block other start() or cancel() calls.
  std::unique_ptr<Listener> stopped;
  {
    std::lock_guard lock(mutex_);
    auto it = listeners_.find(port);
    if (it == listeners_.end()) return error("no OAuth listener on port " + std::to_string(port));
    stopped = std::move(it->second);
    listeners_.erase(it);
  }
  return {};  // the listener's destructor stops and joins its thread
}

}  // namespace wisplet::shell
