#include "shell/page_load_queue.h"

#include <algorithm>
#include <utility>

namespace wisplet::shell {

PageLoadQueue::PageLoadQueue(std::size_t at_first, std::size_t after)
    : limit_(std::max<std::size_t>(at_first, 1)), after_(std::max<std::size_t>(after, 1)) {}

void PageLoadQueue::request(PageId page, std::function<void()> start, bool now) {
  if (now || loading_.size() < limit_) {
    loading_.insert(page);
    start();
    return;
  }
  waiting_.push_back({page, std::move(start)});
}

void PageLoadQueue::ended(PageId page) {
  if (loading_.erase(page)) limit_ = after_;
  std::erase_if(waiting_, [page](const Waiting& w) { return w.page == page; });
  start_waiting();
}

void PageLoadQueue::start_waiting() {
  // A start may end its own load at once (a page that fails at once), which re-enters here; each
  // waiting page is taken off the queue before it starts, so none starts twice.
  while (!waiting_.empty() && loading_.size() < limit_) {
    Waiting next = std::move(waiting_.front());
    waiting_.pop_front();
    loading_.insert(next.page);
    next.start();
  }
}

}  // namespace wisplet::shell
