#pragma once
// When a wake-type message (a display change, a resume, an unlock) sets off a redraw: only when
// the previous one, to any bar, came at least 3 s earlier, so one broadcast to many bars and a
// burst of messages cause a single redraw.

#include <atomic>
#include <cstdint>
#include <optional>

namespace wisplet::sys {

inline constexpr std::uint64_t kWakeQuietMs = 3000;

// Whole milliseconds since 1970-01-01 00:00 UTC; 0 for a clock set before then.
std::uint64_t wall_clock_ms();

// The time since the previous message; 0 when the clock went back.
inline std::uint64_t wake_elapsed(std::uint64_t previous_ms, std::uint64_t now_ms) {
  return now_ms < previous_ms ? 0 : now_ms - previous_ms;
}

// The time of the last wake-type message, shared by every bar. Thread-safe.
class WakeClock {
 public:
  // Records a message at `now_ms`; answers the elapsed time when it should fire, else nullopt.
  // Every message moves the clock, whether or not it fires.
  std::optional<std::uint64_t> message(std::uint64_t now_ms) {
    std::uint64_t elapsed = wake_elapsed(last_ms_.exchange(now_ms), now_ms);
    if (elapsed < kWakeQuietMs) return std::nullopt;
    return elapsed;
  }

 private:
  std::atomic<std::uint64_t> last_ms_{0};
};

}  // namespace wisplet::sys
