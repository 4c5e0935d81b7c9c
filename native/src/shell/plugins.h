#pragma once
// The plugins the program adds to the window shell: what run() asks for (the specs, in the order
// added) and what the running plugins offer (the interfaces, reached through App). The backend
// makes one implementation of each plugin it is asked for.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace wisplet::shell {

class App;

// Keeps one running instance per user, keyed by the context's identifier. When the application is
// built and another instance already runs, the backend hands it this launch's arguments and
// working directory and ends this process with exit code 0 without opening a window. The running
// instance calls `on_second_instance` on its UI thread.
struct SingleInstanceSpec {
  std::function<void(App&, const std::vector<std::string>& args, const std::string& cwd)>
      on_second_instance;
};

// The loopback OAuth redirect listener with its defaults: pages start and cancel listeners.
struct OAuthListenerSpec {};

// Opens addresses in the system's browser. With `open_links_on_click` every page gets a click
// handler: a primary-button click without Meta or Alt, not already handled, on a link whose
// target is "_blank" or that is clicked with Ctrl or Shift, whose scheme is http:, https:,
// mailto: or tel:, is kept from navigating and its address goes to the opener.
struct UrlOpenerSpec {
  bool open_links_on_click = true;
};

// Start at login, launching the executable with these extra arguments.
struct AutostartSpec {
  std::vector<std::string> launch_args;
};

using PluginSpec = std::variant<SingleInstanceSpec, OAuthListenerSpec, UrlOpenerSpec, AutostartSpec>;

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Opens `url` with the default handler, or with the named program. The scope check has been
  // done by the caller (the capability); the opener does not check again. Page requests always
  // pass nullopt for `with`: a page never picks the program that runs.
  virtual Result<void> open_url(const std::string& url, const std::optional<std::string>& with) = 0;
  virtual Result<void> reveal_item_in_dir(const std::filesystem::path& path) = 0;
};

class Autostart {
 public:
  virtual ~Autostart() = default;
  virtual Result<bool> is_enabled() = 0;
  virtual Result<void> enable() = 0;
  virtual Result<void> disable() = 0;
};

class OAuthListener {
 public:
  virtual ~OAuthListener() = default;
  struct Config {
    std::vector<std::uint16_t> ports;  // tried in order; empty means any free port
    std::optional<std::string> response;  // the page shown in the browser after the redirect
  };
  // Listens on 127.0.0.1 only, on the first port that is free, and answers the port. Each request
  // that reaches it calls `on_url` (on a thread of the listener) with the full callback address.
  virtual Result<std::uint16_t> start(const Config& config,
                                      std::function<void(const std::string& url)> on_url) = 0;
  virtual Result<void> cancel(std::uint16_t port) = 0;
};

}  // namespace wisplet::shell
