#pragma once
// Who the program is: the constant configuration the window shell is given at start-up.

#include <string_view>

#include "shell/context.h"

namespace wisplet::config {

inline constexpr std::string_view kProductName = "Wisplet";
inline constexpr std::string_view kVersion = "0.10.0";
inline constexpr std::string_view kDescription = "A tiny always-on-top note bar";
inline constexpr std::string_view kPackageName = "wisplet";
// Names the per-user data directory and keys the single-instance guard, so it never changes
// between builds; a build setting with a fixed default.
inline constexpr std::string_view kIdentifier = WISPLET_IDENTIFIER;

// The package information: name and version as the pages' app queries report them.
shell::PackageInfo package_info();

// The whole context: the constants above, the default icon, the embedded pages and the access
// check of the capability. It cannot fail: every part is a constant.
shell::Context build_context(shell::AssetLookup assets);

}  // namespace wisplet::config
