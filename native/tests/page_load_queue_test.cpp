/*
 * Tests PageLoadQueue, which runs each page's start callback passed to request and holds the rest
 * back until ended reports loads done. The tests show the limit: with (1, 3), eight requests start
 * only page 1, and ending page 1 starts pages 2, 3 and 4. Starts records the order in which
 * callbacks run, and loading() and waiting() report how many pages are in each state.
 */
#include "shell/page_load_queue.h"

#include <vector>

#include <gtest/gtest.h>

namespace wisplet::shell {
namespace {

// Records the order in which pages start.
struct Starts {
  std::vector<PageLoadQueue::PageId> order;
  // The returned callback captures this, so the Starts must outlive every callback the queue still
  // holds.
  std::function<void()> of(PageLoadQueue::PageId page) {
    return [this, page] { order.push_back(page); };
  }
};

using Ids = std::vector<PageLoadQueue::PageId>;

TEST(PageLoadQueue, FirstPageLoadsAloneThenAFewAtATimeInTheOrderAsked) {
  PageLoadQueue queue(1, 3);
  Starts starts;
  for (PageLoadQueue::PageId page = 1; page <= 8; ++page) queue.request(page, starts.of(page));
  EXPECT_EQ(starts.order, Ids({1}));
  queue.ended(1);
  EXPECT_EQ(starts.order, Ids({1, 2, 3, 4}));
  // One ending frees one place, so only page 5 starts, and three pages (2, 4, 5) stay loading.
  queue.ended(3);
  EXPECT_EQ(starts.order, Ids({1, 2, 3, 4, 5}));
  queue.ended(2);
  queue.ended(4);
  // Two more endings start pages 6 and 7, which leaves 5, 6 and 7 loading and page 8 waiting.
  EXPECT_EQ(starts.order, Ids({1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(queue.loading(), 3u);
  EXPECT_EQ(queue.waiting(), 1u);
}

TEST(PageLoadQueue, PageAskedForNowStartsAtOnceAndCountsAgainstTheLimit) {
  PageLoadQueue queue(1, 1);
  Starts starts;
  queue.request(1, starts.of(1));
  // now=true starts page 2 even though page 1 already fills the limit of 1, and page 2 then
  // occupies a place of its own.
  queue.request(2, starts.of(2), /*now=*/true);
  queue.request(3, starts.of(3));
  EXPECT_EQ(starts.order, Ids({1, 2}));
  queue.ended(1);
  EXPECT_EQ(starts.order, Ids({1, 2}));  // 2 still loads, so 3 waits
  queue.ended(2);
  EXPECT_EQ(starts.order, Ids({1, 2, 3}));
}

TEST(PageLoadQueue, WindowGoneBeforeItsTurnNeverStartsItsPage) {
  PageLoadQueue queue(1, 1);
  Starts starts;
  queue.request(1, starts.of(1));
  queue.request(2, starts.of(2));
  queue.request(3, starts.of(3));
  // Ending a page that is still waiting drops it from the wait list, so waiting falls from 2 to 1
  // and page 2's callback never runs.
  queue.ended(2);
  EXPECT_EQ(queue.waiting(), 1u);
  queue.ended(1);
  EXPECT_EQ(starts.order, Ids({1, 3}));
}

TEST(PageLoadQueue, EndsOfPagesNotLoadingFreeNoPlace) {
  PageLoadQueue queue(2, 2);
  Starts starts;
  queue.request(1, starts.of(1));
  queue.request(2, starts.of(2));
  queue.request(3, starts.of(3));
  // A reload's second finish, or a page the queue never held, must not let a third load start.
  queue.ended(1);
  queue.ended(1);
  queue.ended(99);
  EXPECT_EQ(starts.order, Ids({1, 2, 3}));
  // The repeated end of page 1 and the end of unknown page 99 free nothing, so the count stays at
  // the limit of 2.
  EXPECT_EQ(queue.loading(), 2u);
}

TEST(PageLoadQueue, LoadThatEndsWhileStartingHandsOnWithoutStartingAnyPageTwice) {
  PageLoadQueue queue(1, 1);
  std::vector<PageLoadQueue::PageId> order;
  queue.request(1, [&] { order.push_back(1); });
  for (PageLoadQueue::PageId page = 2; page <= 4; ++page)
    queue.request(page, [&queue, &order, page] {
      order.push_back(page);
      queue.ended(page);  // fails at once
    });
  queue.request(5, [&] { order.push_back(5); });
  // Ending page 1 starts page 2, whose immediate end starts page 3, and so on, until page 5 starts
  // and stays as the single load.
  queue.ended(1);
  EXPECT_EQ(order, Ids({1, 2, 3, 4, 5}));
  EXPECT_EQ(queue.loading(), 1u);
  EXPECT_EQ(queue.waiting(), 0u);
}

}  // namespace
}  // namespace wisplet::shell
