/*
 * Decides whether a page may call a shell command. check_access requires, in this order, that the
 * command is in the fixed grant list, that the window label matches a window pattern, and that the
 * request comes from a local origin. For the URL opener it also requires that the address fits the
 * scope. Revealing an item is granted by name but refused on every path. glob_match supplies the
 * "*" matching for both labels and addresses, and the span accessors expose the same tables that
 * are enforced.
 */
#include "config/capability.h"

#include <algorithm>
#include <string>

namespace wisplet::config {
namespace {

// Every label must match one of these exactly, except that "note-*" covers any label starting with
// "note-", the bare "note-" included.
constexpr std::string_view kWindowPatterns[] = {"library", "note-*", "settings", "sync", "tip"};

// The grants, family by family: the core default sets, the nine single window permissions and
// the three plugins (start at login, OAuth listener, URL opener).
constexpr std::string_view kCommands[] = {
    // core:app
    "plugin:app|bundle_type", "plugin:app|identifier", "plugin:app|name",
    "plugin:app|register_listener", "plugin:app|remove_listener",
    "plugin:app|supports_multiple_windows", "plugin:app|version", "plugin:app|shell_version",
    // core:event
    "plugin:event|emit", "plugin:event|emit_to", "plugin:event|listen", "plugin:event|unlisten",
    // core:image
    "plugin:image|from_bytes", "plugin:image|from_path", "plugin:image|new", "plugin:image|rgba",
    "plugin:image|size",
    // core:menu
    "plugin:menu|append", "plugin:menu|create_default", "plugin:menu|get", "plugin:menu|insert",
    "plugin:menu|is_checked", "plugin:menu|is_enabled", "plugin:menu|items", "plugin:menu|new",
    "plugin:menu|popup", "plugin:menu|prepend", "plugin:menu|remove", "plugin:menu|remove_at",
    "plugin:menu|set_accelerator", "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp", "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:menu|set_checked",
    "plugin:menu|set_enabled", "plugin:menu|set_icon", "plugin:menu|set_text", "plugin:menu|text",
    // core:path
    "plugin:path|basename", "plugin:path|dirname", "plugin:path|extname", "plugin:path|is_absolute",
    "plugin:path|join", "plugin:path|normalize", "plugin:path|resolve",
    "plugin:path|resolve_directory",
    // core:resources
    "plugin:resources|close",
    // core:tray
    "plugin:tray|get_by_id", "plugin:tray|new", "plugin:tray|remove_by_id", "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template", "plugin:tray|set_icon_with_as_template",
    "plugin:tray|set_menu", "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path", "plugin:tray|set_title", "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    // core:webview
    "plugin:webview|get_all_webviews", "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position", "plugin:webview|webview_size",
    // core:window, its default set
    "plugin:window|activity_name", "plugin:window|available_monitors",
    "plugin:window|current_monitor", "plugin:window|cursor_position",
    "plugin:window|get_all_windows", "plugin:window|inner_position", "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize", "plugin:window|is_always_on_top",
    "plugin:window|is_closable", "plugin:window|is_decorated", "plugin:window|is_enabled",
    "plugin:window|is_focused", "plugin:window|is_fullscreen", "plugin:window|is_maximizable",
    "plugin:window|is_maximized", "plugin:window|is_minimizable", "plugin:window|is_minimized",
    "plugin:window|is_resizable", "plugin:window|is_visible", "plugin:window|monitor_from_point",
    "plugin:window|outer_position", "plugin:window|outer_size", "plugin:window|primary_monitor",
    "plugin:window|scale_factor", "plugin:window|scene_identifier", "plugin:window|theme",
    "plugin:window|title",
    // core:window, the single permissions
    "plugin:window|close", "plugin:window|set_focus", "plugin:window|set_min_size",
    "plugin:window|set_position", "plugin:window|set_resizable", "plugin:window|set_size",
    "plugin:window|show", "plugin:window|start_dragging", "plugin:window|start_resize_dragging",
    // start at login
    "plugin:autostart|enable", "plugin:autostart|disable", "plugin:autostart|is_enabled",
    // loopback OAuth listener
    "plugin:oauth|start", "plugin:oauth|cancel",
    // URL opener
    "plugin:opener|open_url", "plugin:opener|reveal_item_in_dir",
};

constexpr std::string_view kOpenerUrlScope[] = {"mailto:*", "tel:*", "http://*", "https://*"};

constexpr std::string_view kOpenUrl = "plugin:opener|open_url";
constexpr std::string_view kRevealItem = "plugin:opener|reveal_item_in_dir";

// The text names both parts, for example "plugin:window|close not allowed on window note-3"; a
// missing grant and an unmatched window read the same.
Error refused(const shell::AccessRequest& request) {
  return error(std::string(request.command) + " not allowed on window " +
               std::string(request.window_label));
}

}  // namespace

// These spans view the same arrays that check_access reads, so a caller listing them sees exactly
// what is enforced.
std::span<const std::string_view> capability_window_patterns() { return kWindowPatterns; }
std::span<const std::string_view> capability_commands() { return kCommands; }
std::span<const std::string_view> opener_url_scope() { return kOpenerUrlScope; }

// "*" matches any run of characters, including none; every other pattern character must equal the
// text's character exactly, with no escapes and no "?".
bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative match with backtracking to the last "*": linear enough for labels and addresses.
  std::size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      // Records the star and the text position where its match begins, at first covering zero
      // characters.
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // On a mismatch after a star, that star takes one more character and the rest of the pattern
      // is retried. For "a*c" against "abc", 'c' fails against 'b', then the star takes 'b', and
      // 'c' matches.
      p = star + 1;
      t = ++resume;
    } else {
      // With no earlier star to widen, the mismatch is final.
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Once the text is used up, only trailing stars may remain. "note-*" against "note" leaves "-*"
  // and fails.
  return p == pattern.size();
}

Result<void> check_access(const shell::AccessRequest& request) {
  // The comparison is exact, so a command missing from the list is refused before the window is
  // looked at.
  auto granted = std::find(std::begin(kCommands), std::end(kCommands), request.command);
  if (granted == std::end(kCommands)) return refused(request);
  bool window_matches = std::any_of(std::begin(kWindowPatterns), std::end(kWindowPatterns),
                                    [&](std::string_view p) { return glob_match(p, request.window_label); });
  if (!window_matches) return refused(request);
  // Even a listed command from a listed window is refused when the request does not come from a
  // local origin.
  if (!request.origin_is_local) return refused(request);
  if (request.command == kOpenUrl) {
    // A missing URL counts as empty and fails the scope, so its error ends with nothing after the
    // colon.
    std::string_view url = request.url.value_or(std::string_view());
    bool in_scope = request.url && std::any_of(std::begin(kOpenerUrlScope), std::end(kOpenerUrlScope),
                                               [&](std::string_view p) { return glob_match(p, url); });
    // Unlike refused(), this text names the address instead of the window.
    if (!in_scope) return error("url not allowed by the opener's scope: " + std::string(url));
  }
  // The opener's scope names addresses only, so it allows no path to be revealed.
  if (request.command == kRevealItem) return error("path not allowed by the opener's scope");
  // An empty result means allowed. Only a listed command from a matching window and local origin
  // gets here, with an in-scope address for open_url.
  return {};
}

}  // namespace wisplet::config
