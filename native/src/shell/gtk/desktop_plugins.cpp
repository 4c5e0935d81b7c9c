#include "shell/gtk/desktop_plugins.h"

#include <gio/gio.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace wisplet::shell::gtk {

// --- URL opener ---

bool is_openable_url(std::string_view url) {
  for (std::string_view prefix : {"mailto:", "tel:", "http://", "https://"})
    if (url.starts_with(prefix)) return true;
  return false;
}

Result<void> DesktopUrlOpener::open_url(const std::string& url, const std::optional<std::string>&) {
  // The program that opens the address is always the desktop's default: a page never names one.
  if (!is_openable_url(url)) return error("url not allowed by the opener's scope: " + url);
  GError* failure = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &failure)) {
    std::string text = failure ? failure->message : "the address could not be opened";
    if (failure) g_error_free(failure);
    return error(text);
  }
  return {};
}

Result<void> DesktopUrlOpener::reveal_item_in_dir(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return error("no such file: " + path.string());
  GFile* folder = g_file_new_for_path(path.parent_path().c_str());
  char* uri = g_file_get_uri(folder);
  g_object_unref(folder);
  GError* failure = nullptr;
  bool opened = g_app_info_launch_default_for_uri(uri, nullptr, &failure);
  g_free(uri);
  if (!opened) {
    std::string text = failure ? failure->message : "the folder could not be opened";
    if (failure) g_error_free(failure);
    return error(text);
  }
  return {};
}

// --- start at login ---

namespace {

// One Exec argument: double-quoted with the reserved characters escaped, then escaped again as a
// string value of the entry (backslashes doubled); a percent sign is written twice.
std::string exec_argument(std::string_view argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string value;
  for (char c : quoted) {
    if (c == '\\') value += "\\\\";
    else if (c == '%') value += "%%";
    else if (c == '\n') value += "\\n";
    else if (c == '\t') value += "\\t";
    else if (c == '\r') value += "\\r";
    else value += c;
  }
  return value;
}

std::filesystem::path config_home() {
  return std::filesystem::path(g_get_user_config_dir());
}

}  // namespace

std::string autostart_entry(std::string_view name, const std::filesystem::path& executable,
                            const std::vector<std::string>& args) {
  std::string exec = exec_argument(executable.string());
  for (const std::string& arg : args) exec += " " + exec_argument(arg);
  std::ostringstream entry;
  entry << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Version=1.0\n"
        << "Name=" << name << "\n"
        << "Exec=" << exec << "\n"
        << "Terminal=false\n"
        << "X-GNOME-Autostart-enabled=true\n";
  return entry.str();
}

XdgAutostart::XdgAutostart(std::string identifier, std::string product_name,
                           std::filesystem::path executable, std::vector<std::string> launch_args)
    : identifier_(std::move(identifier)),
      product_name_(std::move(product_name)),
      executable_(std::move(executable)),
      launch_args_(std::move(launch_args)) {}

std::filesystem::path XdgAutostart::entry_path() const {
  return config_home() / "autostart" / (identifier_ + ".desktop");
}

Result<bool> XdgAutostart::is_enabled() {
  std::lock_guard lock(mutex_);
  std::error_code ec;
  return std::filesystem::is_regular_file(entry_path(), ec);
}

Result<void> XdgAutostart::enable() {
  std::lock_guard lock(mutex_);
  std::filesystem::path path = entry_path();
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return error("cannot create " + path.parent_path().string() + ": " + ec.message());
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << autostart_entry(product_name_, executable_, launch_args_);
    if (!out) return error("cannot write " + temporary.string());
  }
  std::filesystem::rename(temporary, path, ec);
  if (ec) return error("cannot write " + path.string() + ": " + ec.message());
  return {};
}

Result<void> XdgAutostart::disable() {
  std::lock_guard lock(mutex_);
  std::error_code ec;
  std::filesystem::remove(entry_path(), ec);
  if (ec) return error("cannot remove " + entry_path().string() + ": " + ec.message());
  return {};
}

// --- OAuth redirect listener ---

namespace {

constexpr std::string_view kDefaultResponse =
    "<!doctype html><meta charset=\"utf-8\"><title>Wisplet</title><p>You can close this window and "
    "return to Wisplet.</p>";

// The request line and the Host header of an HTTP request, read until the blank line.
struct RequestHead {
  std::string target;
  std::string host;
};

std::optional<RequestHead> read_head(int socket) {
  std::string data;
  char buffer[2048];
  while (data.find("\r\n\r\n") == std::string::npos && data.size() < 16384) {
    pollfd ready{socket, POLLIN, 0};
    if (poll(&ready, 1, 5000) <= 0) return std::nullopt;
    ssize_t got = recv(socket, buffer, sizeof buffer, 0);
    if (got <= 0) return std::nullopt;
    data.append(buffer, static_cast<std::size_t>(got));
  }
  std::istringstream lines(data);
  std::string line;
  if (!std::getline(lines, line)) return std::nullopt;
  std::istringstream request_line(line);
  std::string method, target;
  request_line >> method >> target;
  if (target.empty() || target.front() != '/') return std::nullopt;
  RequestHead head{target, {}};
  while (std::getline(lines, line) && line != "\r") {
    if (line.size() > 5 && strncasecmp(line.c_str(), "host:", 5) == 0) {
      std::string host = line.substr(5);
      while (!host.empty() && (host.front() == ' ' || host.front() == '\t')) host.erase(0, 1);
      while (!host.empty() && (host.back() == '\r' || host.back() == ' ')) host.pop_back();
      head.host = host;
    }
  }
  return head;
}

void send_all(int socket, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    ssize_t n = send(socket, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

// The host part of the callback address: what the browser asked for when it names this loopback
// listener, otherwise the loopback address itself.
std::string callback_host(const std::string& host_header, std::uint16_t port) {
  std::string port_text = std::to_string(port);
  for (std::string_view name : {"localhost", "127.0.0.1"})
    if (host_header == std::string(name) + ":" + port_text) return host_header;
  return "127.0.0.1:" + port_text;
}

}  // namespace

struct LoopbackOAuthListener::Listener {
  int socket = -1;
  int wake[2] = {-1, -1};
  std::thread thread;
  std::atomic<bool> stopping{false};

  ~Listener() {
    stopping = true;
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
  if (ports.empty()) ports.push_back(0);
  auto listener = std::make_unique<Listener>();
  std::uint16_t bound = 0;
  std::string last_error = "no port to listen on";
  for (std::uint16_t port : ports) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 8) == 0) {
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
  if (pipe2(listener->wake, O_CLOEXEC) != 0) return error("cannot start the OAuth listener");

  std::string response(config.response ? *config.response : std::string(kDefaultResponse));
  Listener* raw = listener.get();
  listener->thread = std::thread([raw, bound, response, on_url = std::move(on_url)] {
    while (!raw->stopping) {
      pollfd ready[2] = {{raw->socket, POLLIN, 0}, {raw->wake[0], POLLIN, 0}};
      if (poll(ready, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (ready[1].revents || raw->stopping) return;
      int client = accept4(raw->socket, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      auto head = read_head(client);
      std::string body = response;
      send_all(client, "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
      close(client);
      if (head && on_url) on_url("http://" + callback_host(head->host, bound) + head->target);
    }
  });
  std::lock_guard lock(mutex_);
  listeners_[bound] = std::move(listener);
  return bound;
}

Result<void> LoopbackOAuthListener::cancel(std::uint16_t port) {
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

}  // namespace wisplet::shell::gtk
