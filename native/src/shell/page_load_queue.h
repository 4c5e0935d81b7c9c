#pragma once
// Starts page loads a few at a time. Every window's page loads in the one web process, which runs
// one page's scripts at a time; started together, fifty pages advance in step and none is ready
// before nearly all are. The first page loads alone, so the first window is ready as soon as it
// can be; later pages load some at a time, and each shows when it is ready while the rest wait.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <set>

namespace wisplet::shell {

class PageLoadQueue {
 public:
  using PageId = std::uint64_t;

  // `at_first` loads at once until the first load has ended, `after` at once from then on.
  PageLoadQueue(std::size_t at_first, std::size_t after);

  // Runs `start` at once when `now` is set or fewer than the limit are loading; otherwise when an
  // earlier load ends, in the order asked. A page loading now counts against the limit either way.
  void request(PageId page, std::function<void()> start, bool now = false);

  // The page's load ended (finished, failed, its web process gone) or its window went away: it no
  // longer counts, it will not start if it was still waiting, and waiting pages start in its place.
  // A page the queue does not hold is ignored.
  void ended(PageId page);

  std::size_t loading() const { return loading_.size(); }
  std::size_t waiting() const { return waiting_.size(); }

 private:
  struct Waiting {
    PageId page;
    std::function<void()> start;
  };
  void start_waiting();

  std::size_t limit_;
  std::size_t after_;
  std::set<PageId> loading_;
  std::deque<Waiting> waiting_;
};

}  // namespace wisplet::shell
