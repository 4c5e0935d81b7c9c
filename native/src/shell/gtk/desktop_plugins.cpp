/*
 * Gives the gtk backend its desktop services: opening addresses and folders with the desktop's
 * default handler through GIO, and an XDG autostart entry for start at login. autostart_entry
 * builds the entry's text with each Exec argument quoted twice, enable writes it to a temporary
 * file and renames it over the entry, is_enabled reads the entry back and checks its switch-off
 * keys with autostart_entry_enabled, and disable deletes it. The three XdgAutostart operations
 * take the same mutex, so they run one at a time.
 */
#include "shell/gtk/desktop_plugins.h"

#include <gio/gio.h>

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
  // The GError message is copied before the error is freed.
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &failure)) {
    std::string text = failure ? failure->message : "the address could not be opened";
    if (failure) g_error_free(failure);
    return error(text);
  }
  return {};
}

Result<void> DesktopUrlOpener::reveal_item_in_dir(const std::filesystem::path& path) {
  std::error_code ec;
  // An error while checking existence counts as a missing file.
  if (!std::filesystem::exists(path, ec)) return error("no such file: " + path.string());
  // The default handler opens the containing folder; the item itself is not selected.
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
  // First pass, shell-style quoting: a"b%c becomes "a\"b%c". Second pass, key-file escaping:
  // "a\\"b%%c". A single backslash in a path thus ends up as four.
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
  // The executable comes first, each argument after one space, each quoted on its own.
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

bool autostart_entry_enabled(std::string_view text) {
  GKeyFile* entry = g_key_file_new();
  bool enabled = true;
  // An entry the key-file reader cannot parse keeps counting as present, as it always has.
  if (g_key_file_load_from_data(entry, text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) {
    // A key that is missing or not a boolean reads as its default (not hidden, enabled).
    auto flag = [entry](const char* key, bool fallback) {
      GError* failure = nullptr;
      gboolean value = g_key_file_get_boolean(entry, G_KEY_FILE_DESKTOP_GROUP, key, &failure);
      if (failure) {
        g_error_free(failure);
        return fallback;
      }
      return value != FALSE;
    };
    // Hidden=true or X-GNOME-Autostart-enabled=false gives false; text with neither key gives
    // true.
    enabled = !flag(G_KEY_FILE_DESKTOP_KEY_HIDDEN, false) && flag("X-GNOME-Autostart-enabled", true);
  }
  g_key_file_free(entry);
  return enabled;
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
  // A missing entry, or one that cannot be examined, means disabled rather than an error.
  if (!std::filesystem::is_regular_file(entry_path(), ec)) return false;
  // The desktop's own settings switch an entry off with these keys and keep the file.
  std::ifstream in(entry_path(), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return autostart_entry_enabled(text.str());
}

Result<void> XdgAutostart::enable() {
  std::lock_guard lock(mutex_);
  std::filesystem::path path = entry_path();
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return error("cannot create " + path.parent_path().string() + ": " + ec.message());
  // The temporary file sits beside the entry, so the rename stays within one directory and
  // replaces the entry whole; a half-written file is never read as the entry.
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  {
    // The inner block closes the stream before the rename.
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
  // Removing an entry that does not exist is no error, so disabling twice succeeds.
  std::filesystem::remove(entry_path(), ec);
  if (ec) return error("cannot remove " + entry_path().string() + ": " + ec.message());
  return {};
}

}  // namespace wisplet::shell::gtk
