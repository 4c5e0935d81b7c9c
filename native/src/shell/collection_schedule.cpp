/*
 * Tracks the first and the latest destroy of a pending batch, and answers the earlier of
 * latest+quiet and first+longest.
 */
#include "shell/collection_schedule.h"

#include <algorithm>

namespace wisplet::shell {

CollectionSchedule::Clock::time_point CollectionSchedule::destroyed(Clock::time_point now) {
  if (!first_) first_ = now;
  // For example, with quiet 2 s and longest 10 s, destroys at 0 s and 3 s give a due time of
  // min(5, 10) = 5 s.
  last_ = std::max(now, last_.value_or(now));
  return *due();
}

std::optional<CollectionSchedule::Clock::time_point> CollectionSchedule::due() const {
  if (!first_) return std::nullopt;
  return std::min(*last_ + quiet_, *first_ + longest_);
}

bool CollectionSchedule::take_due(Clock::time_point now) {
  auto when = due();
  if (!when || now < *when) return false;
  first_.reset();
  last_.reset();
  return true;
}

}  // namespace wisplet::shell
