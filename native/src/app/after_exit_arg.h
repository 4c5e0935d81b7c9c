#pragma once
// The restart hand-off argument: "--after-exit=<pid>" names the process this one replaces.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wisplet::app {

inline constexpr std::string_view kAfterExitPrefix = "--after-exit=";

// The pid of the first argument that is the prefix (case-sensitive) followed by an unsigned
// 32-bit decimal number: an optional "+", then digits only, at most 4294967295. Arguments with the
// prefix that do not parse are skipped. `args` starts with the program path.
std::optional<std::uint32_t> after_exit_arg(const std::vector<std::string>& args);

// The number part alone, by the same rules.
std::optional<std::uint32_t> parse_pid(std::string_view text);

}  // namespace wisplet::app
