/*
 * Labels still owed an answer live in one mutex-guarded set: expect adds, acknowledge removes and
 * wakes wait, which returns once the set empties or the bound passes.
 */
#include "app/flush_round.h"

namespace wisplet::app {

void FlushRound::expect(const std::vector<std::string>& labels) {
  std::lock_guard lock(mutex_);
  awaited_.insert(labels.begin(), labels.end());
}

void FlushRound::acknowledge(const std::string& label) {
  {
    std::lock_guard lock(mutex_);
    // An unexpected or repeated label wakes nobody.
    if (awaited_.erase(label) == 0) return;
  }
  answered_.notify_all();
}

bool FlushRound::wait(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  return answered_.wait_for(lock, bound, [this] { return awaited_.empty(); });
}

std::vector<std::string> FlushRound::awaited() const {
  std::lock_guard lock(mutex_);
  return {awaited_.begin(), awaited_.end()};
}

}  // namespace wisplet::app
