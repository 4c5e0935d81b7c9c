#pragma once
// What the window shell is given about the program once, before it is built: who the program is,
// its default icon, its embedded pages and the access rule for pages' shell and plugin commands.
// Built by config/ and kept by the backend for the life of the process; read-only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace wisplet::shell {

struct Icon {
  std::string png;  // the encoded PNG file
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;
  std::string build;
};

struct PackageInfo {
  std::string name;  // what the pages' "name" query reports
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string crate_name;  // the package's own short name
};

// One page request for a window-shell or plugin command, as the access check sees it.
struct AccessRequest {
  std::string_view command;       // full name: "plugin:<family>|<command>"
  std::string_view window_label;  // bound by the backend to the requesting web view
  bool origin_is_local = false;   // the page came from the program's own asset table
  // open_url only: the address the page asks to open.
  std::optional<std::string_view> url;
};

// Success lets the command run; an error is the refusal text that answers the page.
using AccessCheck = std::function<Result<void>(const AccessRequest&)>;

// The embedded pages: the decompressed bytes of the entry with exactly this key ("/index.html"),
// or nullopt. The backend applies the fallbacks and content types when it serves them.
using AssetLookup = std::function<std::optional<std::string>(std::string_view key)>;

struct Context {
  std::string product_name;
  std::string version;
  std::string identifier;  // names the data directory and keys the single-instance guard
  std::string description;
  PackageInfo package;
  std::optional<Icon> default_window_icon;
  AssetLookup assets;
  AccessCheck check_access;
};

}  // namespace wisplet::shell
