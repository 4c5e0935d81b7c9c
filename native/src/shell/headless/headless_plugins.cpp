/*
 * In-memory URL opener, autostart switch and OAuth redirect listener: each keeps its records or
 * state under its own mutex, so the program can call them while tests read them back or drive
 * redirects from another thread.
 */
#include "shell/headless/headless_plugins.h"

#include <algorithm>

namespace wisplet::shell::headless {

Result<void> HeadlessUrlOpener::open_url(const std::string& url, const std::optional<std::string>&) {
  std::lock_guard lock(mutex_);
  opened_.push_back(url);
  return {};
}

Result<void> HeadlessUrlOpener::reveal_item_in_dir(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  revealed_.push_back(path);
  return {};
}

std::vector<std::string> HeadlessUrlOpener::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

std::vector<std::filesystem::path> HeadlessUrlOpener::revealed() const {
  std::lock_guard lock(mutex_);
  return revealed_;
}

Result<bool> HeadlessAutostart::is_enabled() {
  std::lock_guard lock(mutex_);
  return enabled_;
}

Result<void> HeadlessAutostart::enable() {
  std::lock_guard lock(mutex_);
  enabled_ = true;
  return {};
}

Result<void> HeadlessAutostart::disable() {
  std::lock_guard lock(mutex_);
  enabled_ = false;
  return {};
}

// A port is taken if a listener holds it or occupy() marked it.
Result<std::uint16_t> HeadlessOAuthListener::start(
    const Config& config, std::function<void(const std::string& url)> on_url) {
  std::lock_guard lock(mutex_);
  auto taken = [this](std::uint16_t port) {
    return listeners_.contains(port) ||
           std::find(occupied_.begin(), occupied_.end(), port) != occupied_.end();
  };
  // With no configured ports, the search counts up from next_free_ past every taken port, and
  // next_free_ then moves one beyond the port handed out.
  if (config.ports.empty()) {
    while (taken(next_free_)) ++next_free_;
    listeners_[next_free_] = std::move(on_url);
    return next_free_++;
  }
  // Configured ports are tried in the given order: ports {5000, 5001} with 5000 occupied answer
  // 5001, and a second start with the same ports fails, as both are then taken.
  for (std::uint16_t port : config.ports) {
    if (taken(port)) continue;
    listeners_[port] = std::move(on_url);
    return port;
  }
  return error("no free port among the configured ports");
}

Result<void> HeadlessOAuthListener::cancel(std::uint16_t port) {
  std::lock_guard lock(mutex_);
  if (listeners_.erase(port) == 0) return error("no listener on port " + std::to_string(port));
  return {};
}

std::vector<std::uint16_t> HeadlessOAuthListener::listening() const {
  std::lock_guard lock(mutex_);
  std::vector<std::uint16_t> ports;
  for (const auto& [port, _] : listeners_) ports.push_back(port);
  return ports;
}

// The callback is copied out and run after the lock is released, so it may call start or cancel on
// this listener without deadlock; an unknown port does nothing.
void HeadlessOAuthListener::redirect(std::uint16_t port, const std::string& path_and_query) {
  std::function<void(const std::string&)> on_url;
  {
    std::lock_guard lock(mutex_);
    auto it = listeners_.find(port);
    if (it == listeners_.end()) return;
    on_url = it->second;
  }
  on_url("http://127.0.0.1:" + std::to_string(port) + path_and_query);
}

// Nothing removes an occupied port, so start skips it for the listener's whole life.
void HeadlessOAuthListener::occupy(std::uint16_t port) {
  std::lock_guard lock(mutex_);
  occupied_.push_back(port);
}

}  // namespace wisplet::shell::headless
