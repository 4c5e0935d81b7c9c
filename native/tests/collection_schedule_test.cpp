/*
 * Checks when a CollectionSchedule built with a 2 s quiet spell and a 10 s longest wait makes its
 * request due. The due time is 2 s after the latest destroy, but never later than 10 s after the
 * burst's first destroy. take_due answers true only once that moment is reached, and then clears
 * the schedule.
 */
#include "shell/collection_schedule.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace wisplet::shell {
namespace {

using namespace std::chrono_literals;
using Clock = CollectionSchedule::Clock;

// Every moment in these tests is an offset from the clock's epoch.
const Clock::time_point t0{};

// Destroys at the given offsets, then the moment the request falls due (none: nothing due).
struct Case {
  const char* name;
  std::vector<Clock::duration> destroys;
  std::optional<Clock::duration> due;
};

TEST(CollectionSchedule, RequestFallsDueAfterAQuietSpellOrAtTheLatestAfterTheFirstDestroy) {
  // Burst: last destroy 1.5 s + 2 s = 3.5 s. Steady stream: 9 s + 2 s = 11 s, capped at 0 s + 10 s
  // = 10 s. Late report: the latest destroy (3 s) sets 5 s, and the earlier one at 1 s changes
  // nothing.
  const Case cases[] = {
      {"nothing destroyed", {}, std::nullopt},
      {"one destroy", {0s}, 2s},
      {"a burst waits for its last destroy", {0s, 500ms, 1s, 1500ms}, 3500ms},
      {"a steady stream is cut at the longest wait", {0s, 1s, 2s, 3s, 4s, 5s, 6s, 7s, 8s, 9s}, 10s},
      {"a destroy reported late moves nothing back", {3s, 1s}, 5s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CollectionSchedule schedule(2s, 10s);
    for (auto at : c.destroys) schedule.destroyed(t0 + at);
    if (!c.due) {
      EXPECT_FALSE(schedule.due());
      EXPECT_FALSE(schedule.take_due(t0 + 1h));
      continue;
    }
    ASSERT_TRUE(schedule.due());
    EXPECT_EQ(*schedule.due(), t0 + *c.due);
    // One millisecond before the due moment still answers false and must leave the request in
    // place.
    EXPECT_FALSE(schedule.take_due(t0 + *c.due - 1ms));
    EXPECT_TRUE(schedule.take_due(t0 + *c.due));
  }
}

TEST(CollectionSchedule, TakenRequestStartsOverWithNothingPending) {
  CollectionSchedule schedule(2s, 10s);
  EXPECT_EQ(schedule.destroyed(t0), t0 + 2s);
  ASSERT_TRUE(schedule.take_due(t0 + 2s));
  EXPECT_FALSE(schedule.due());
  EXPECT_FALSE(schedule.take_due(t0 + 3s));
  // The next burst is timed from its own first destroy, not from the one before.
  EXPECT_EQ(schedule.destroyed(t0 + 20s), t0 + 22s);
  // Last destroy at 29 s gives 31 s, capped at the burst's first destroy, 20 s + 10 s = 30 s.
  for (auto at : {21s, 23s, 25s, 27s, 29s}) schedule.destroyed(t0 + at);
  EXPECT_EQ(*schedule.due(), t0 + 30s);
}

}  // namespace
}  // namespace wisplet::shell
