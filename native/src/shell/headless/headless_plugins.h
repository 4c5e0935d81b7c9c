#pragma once
// Plugins of the headless backend: they do nothing outside the process and record what they were
// asked. Thread-safe.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/plugins.h"

namespace wisplet::shell::headless {

class HeadlessUrlOpener final : public UrlOpener {
 public:
  Result<void> open_url(const std::string& url, const std::optional<std::string>& with) override;
  Result<void> reveal_item_in_dir(const std::filesystem::path& path) override;

  std::vector<std::string> opened() const;
  std::vector<std::filesystem::path> revealed() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
  std::vector<std::filesystem::path> revealed_;
};

class HeadlessAutostart final : public Autostart {
 public:
  explicit HeadlessAutostart(std::vector<std::string> launch_args)
      : launch_args_(std::move(launch_args)) {}
  Result<bool> is_enabled() override;
  Result<void> enable() override;
  Result<void> disable() override;

  const std::vector<std::string>& launch_args() const { return launch_args_; }

 private:
  mutable std::mutex mutex_;
  const std::vector<std::string> launch_args_;
  bool enabled_ = false;
};

class HeadlessOAuthListener final : public OAuthListener {
 public:
  Result<std::uint16_t> start(const Config& config,
                              std::function<void(const std::string& url)> on_url) override;
  Result<void> cancel(std::uint16_t port) override;

  // The ports that are listening now.
  std::vector<std::uint16_t> listening() const;
  // A browser reaching the listener on `port` at `path_and_query` ("/?code=…").
  void redirect(std::uint16_t port, const std::string& path_and_query);
  // Marks ports as taken by another program.
  void occupy(std::uint16_t port);

 private:
  mutable std::mutex mutex_;
  std::map<std::uint16_t, std::function<void(const std::string&)>> listeners_;
  std::vector<std::uint16_t> occupied_;
  std::uint16_t next_free_ = 50000;
};

}  // namespace wisplet::shell::headless
