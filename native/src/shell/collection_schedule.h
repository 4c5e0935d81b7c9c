#pragma once
// When to ask the web processes for a collection of their script heaps after windows have been
// destroyed: once destroys have stopped for `quiet`, or `longest` after the first destroy not
// yet followed by a request, whichever comes first, so a steady stream of destroys still gets
// one now and then. Nothing is due while nothing has been destroyed. Pure; one thread.

#include <chrono>
#include <optional>

namespace wisplet::shell {

class CollectionSchedule {
 public:
  using Clock = std::chrono::steady_clock;

  CollectionSchedule(Clock::duration quiet, Clock::duration longest) : quiet_(quiet), longest_(longest) {}

  // A window was destroyed at `now`. Answers when the request is due from then on.
  Clock::time_point destroyed(Clock::time_point now);
  // The moment the next request is due, if one is.
  std::optional<Clock::time_point> due() const;
  // True when a request is due at `now`; the schedule then starts over with nothing pending.
  bool take_due(Clock::time_point now);

 private:
  Clock::duration quiet_;
  Clock::duration longest_;
  std::optional<Clock::time_point> first_;
  std::optional<Clock::time_point> last_;
};

}  // namespace wisplet::shell
