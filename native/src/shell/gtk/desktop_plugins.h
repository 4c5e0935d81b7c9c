#pragma once
// The plugins of the gtk backend: the system browser as URL opener, start at login through an XDG
// autostart entry, and the loopback OAuth redirect listener. Thread-safe.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "shell/loopback_oauth_listener.h"
#include "shell/plugins.h"

namespace wisplet::shell::gtk {

// Opens addresses with the desktop's default handler. Only mailto:, tel:, http:// and https://
// addresses are opened, whatever the caller checked before.
class DesktopUrlOpener final : public UrlOpener {
 public:
  Result<void> open_url(const std::string& url, const std::optional<std::string>& with) override;
  Result<void> reveal_item_in_dir(const std::filesystem::path& path) override;
};

// Whether the opener opens this address.
bool is_openable_url(std::string_view url);

// Start at login: $XDG_CONFIG_HOME/autostart/<identifier>.desktop running this executable.
class XdgAutostart final : public Autostart {
 public:
  XdgAutostart(std::string identifier, std::string product_name, std::filesystem::path executable,
               std::vector<std::string> launch_args);
  Result<bool> is_enabled() override;
  Result<void> enable() override;
  Result<void> disable() override;

  std::filesystem::path entry_path() const;

 private:
  const std::string identifier_;
  const std::string product_name_;
  const std::filesystem::path executable_;
  const std::vector<std::string> launch_args_;
  std::mutex mutex_;
};

// The text of an autostart entry that runs `executable` with `args`, quoted as the desktop entry
// format asks, so any path (spaces, quotes, dollars, backslashes, percent signs) runs as it is.
std::string autostart_entry(std::string_view name, const std::filesystem::path& executable,
                            const std::vector<std::string>& args);

// Whether an autostart entry of this text starts the program at login: not when its desktop's
// settings switched it off ("Hidden=true" or "X-GNOME-Autostart-enabled=false").
bool autostart_entry_enabled(std::string_view text);

}  // namespace wisplet::shell::gtk
