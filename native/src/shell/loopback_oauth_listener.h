#pragma once
// The loopback OAuth redirect listener: a small HTTP listener on 127.0.0.1 that answers every
// request with the configured page and reports the address the browser asked for. Any local
// process can connect, so one listener thread serves all its connections at once, each with a
// short deadline: idle or trickling connections cannot hold up the browser's redirect.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "shell/plugins.h"

namespace wisplet::shell {

class LoopbackOAuthListener final : public OAuthListener {
 public:
  // How long one connection may take to send its request head before it is closed unanswered.
  static constexpr std::chrono::milliseconds kRequestDeadline{5000};
  // Connections served at once per listener; beyond that the oldest is closed for a new one.
  static constexpr std::size_t kMaxConnections = 32;

  LoopbackOAuthListener();
  ~LoopbackOAuthListener() override;
  Result<std::uint16_t> start(const Config& config,
                              std::function<void(const std::string& url)> on_url) override;
  // Stops the listener on `port` and joins its thread.
  Result<void> cancel(std::uint16_t port) override;

 private:
  struct Listener;
  std::mutex mutex_;
  std::map<std::uint16_t, std::unique_ptr<Listener>> listeners_;
};

// The request target and Host header of an HTTP request head (everything up to the blank line);
// nullopt when the head is not complete or not a request for a path.
struct OAuthRequestHead {
  std::string target;
  std::string host;
};
std::optional<OAuthRequestHead> parse_oauth_request_head(std::string_view data);

}  // namespace wisplet::shell
