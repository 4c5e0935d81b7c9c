#pragma once
// What the shell and its web-process module say to each other about collections.

#include <string_view>

namespace wisplet::shell::gtk {

// Sent to a page: collect the script heap of its process now. The reply carries the
// milliseconds the collection took, as text ("-1": the page had no script context).
inline constexpr std::string_view kCollectMessage = "wisplet-collect-garbage";

// Where the module sits, seen from the directory of the program's executable.
inline constexpr std::string_view kWebProcessModuleDir = "../lib/wisplet/web-process";

}  // namespace wisplet::shell::gtk
