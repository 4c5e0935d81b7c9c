/*
 * Reads the system clock in whole milliseconds for WakeClock callers, with times before the epoch
 * clamped to 0.
 */
#include "sys/wake_rule.h"

#include <chrono>

namespace wisplet::sys {

std::uint64_t wall_clock_ms() {
  auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return since_epoch.count() < 0 ? 0 : static_cast<std::uint64_t>(since_epoch.count());
}

}  // namespace wisplet::sys
