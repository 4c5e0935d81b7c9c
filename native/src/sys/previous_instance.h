#pragma once
// The restart hand-off: before it does anything else, a restarted program waits for the process it
// replaces, and for the browser-engine helper processes that process started, to end. The wait is
// bounded by one deadline for both stages.
//
// The operating system is reached through HandOffHost, so the rules can be tested with a fake
// process table and a fake clock.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace wisplet::sys {

inline constexpr std::chrono::milliseconds kHandOffDeadline{15000};
inline constexpr std::chrono::milliseconds kOldProcessWait{15000};
inline constexpr std::chrono::milliseconds kHelperPollInterval{200};

// One process of a snapshot. `names` holds every name the system gives it (the kernel's short
// name, the file name of its executable, …); it counts as a helper when any of them matches.
struct ProcessEntry {
  std::uint32_t pid = 0;
  std::uint32_t parent_pid = 0;
  std::vector<std::string> names;
};

class HandOffHost {
 public:
  using Clock = std::chrono::steady_clock;
  virtual ~HandOffHost() = default;

  virtual Clock::time_point now() = 0;
  virtual void sleep_for(std::chrono::milliseconds duration) = 0;
  // Waits until process `pid` has ended or `timeout` has passed. Returns false without waiting
  // when the process cannot be opened for waiting (gone already, or not a process id).
  virtual bool wait_for_exit(std::uint32_t pid, std::chrono::milliseconds timeout) = 0;
  // Every process of the system now; an error when the table cannot be read.
  virtual Result<std::vector<ProcessEntry>> snapshot() = 0;
};

// Equal ignoring ASCII case only.
bool equals_ascii_case_insensitive(std::string_view a, std::string_view b);

// Whether the snapshot holds a direct child of `parent_pid` with one of `helper_names`.
bool has_helper_child(std::span<const ProcessEntry> processes, std::uint32_t parent_pid,
                      std::span<const std::string_view> helper_names);

// The whole hand-off for `pid`: take the deadline; wait on the process itself for at most
// kOldProcessWait; then, until the deadline, poll every kHelperPollInterval while a direct child
// of `pid` named like a helper exists. Ends early when a snapshot cannot be taken. No result.
void hand_off_wait(HandOffHost& host, std::uint32_t pid,
                   std::span<const std::string_view> helper_names);

}  // namespace wisplet::sys
