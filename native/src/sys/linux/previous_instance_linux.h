#pragma once
// The restart hand-off on Linux: processes are waited on by pidfd (or by polling), and the process
// table is read from /proc.

#include <array>
#include <chrono>
#include <cstdint>
#include <string_view>
#include <vector>

#include "sys/previous_instance.h"

namespace wisplet::sys {

// The helper processes that WebKitGTK starts for a program's web views: they hold the web storage
// open, so a new instance waits for them before it opens its own.
inline constexpr std::array<std::string_view, 2> kBrowserHelperNames = {"WebKitWebProcess",
                                                                       "WebKitNetworkProcess"};

class LinuxHandOffHost final : public HandOffHost {
 public:
  Clock::time_point now() override;
  void sleep_for(std::chrono::milliseconds duration) override;
  bool wait_for_exit(std::uint32_t pid, std::chrono::milliseconds timeout) override;
  Result<std::vector<ProcessEntry>> snapshot() override;
};

// Reads one process's entry from a /proc-like directory (`proc_dir`/<pid>/stat, exe, cmdline);
// an error when the process is gone or its stat cannot be parsed.
Result<ProcessEntry> read_process_entry(const std::string& proc_dir, std::uint32_t pid);
// The whole table under `proc_dir`.
Result<std::vector<ProcessEntry>> read_process_table(const std::string& proc_dir);

// The running direct children of `parent` named as in kBrowserHelperNames.
std::vector<std::uint32_t> helper_children(std::uint32_t parent);

// Ends the web engine's helper processes that `parent` started (its direct children named as in
// kBrowserHelperNames): each gets `grace` to end on its own, then SIGTERM, then SIGKILL, and this
// returns once all of them have really ended (or a last bound has passed). Answers how many were
// still running when the grace was over.
int end_helper_processes(std::uint32_t parent, std::chrono::milliseconds grace);

// Waits for the process this one replaces (see hand_off_wait), on the real system.
void wait_for_previous_instance(std::uint32_t pid);

}  // namespace wisplet::sys
