/*
 * Implements the restart hand-off. The old process is waited on through the host, then process
 * snapshots are polled for helper children until none remains or the shared deadline passes. Name
 * matching folds only the ASCII letters A to Z, so every other byte must match exactly.
 */
#include "sys/previous_instance.h"

namespace wisplet::sys {

bool equals_ascii_case_insensitive(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool has_helper_child(std::span<const ProcessEntry> processes, std::uint32_t parent_pid,
                      std::span<const std::string_view> helper_names) {
  for (const ProcessEntry& process : processes) {
    if (process.parent_pid != parent_pid) continue;
    for (const std::string& name : process.names) {
      for (std::string_view helper : helper_names) {
        if (equals_ascii_case_insensitive(name, helper)) return true;
      }
    }
  }
  return false;
}

void hand_off_wait(HandOffHost& host, std::uint32_t pid,
                   std::span<const std::string_view> helper_names) {
  // Taken first, so both stages together end by it.
  const auto deadline = host.now() + kHandOffDeadline;
  // The result is ignored, so whether the process ended, timed out or could not be opened, helper
  // polling follows with whatever time the deadline leaves.
  host.wait_for_exit(pid, kOldProcessWait);
  while (host.now() < deadline) {
    auto processes = host.snapshot();
    if (!processes.ok()) return;
    if (!has_helper_child(processes.value(), pid, helper_names)) return;
    host.sleep_for(kHelperPollInterval);
  }
}

}  // namespace wisplet::sys
