/*
 * Reads the restart hand-off pid from the command line: each argument is checked for the prefix in
 * order, and the first whose remainder parses wins.
 */
#include "app/after_exit_arg.h"

namespace wisplet::app {

std::optional<std::uint32_t> parse_pid(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after every digit, so the value stays small enough to multiply again; "4294967296"
    // fails on its last digit, and leading zeros pass ("007" gives 7).
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::optional<std::uint32_t> after_exit_arg(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    std::string_view text = arg;
    if (!text.starts_with(kAfterExitPrefix)) continue;
    if (auto pid = parse_pid(text.substr(kAfterExitPrefix.size()))) return pid;
  }
  return std::nullopt;
}

}  // namespace wisplet::app
