/*
 * Tests process_group_for_page, which takes the live view count of each allowed group, the total
 * page count and optionally a pages-per-process figure, and returns the group for a new page. The
 * cases fit a rule where groups in use are the total divided by pages per process (100 unless
 * given), rounded up and capped at the number of groups; the least loaded of those wins, and ties
 * go to the lowest index. For example, 101 pages with {100, 0, 0, 0} use two groups and pick group
 * 1.
 */
#include "shell/process_spread.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace wisplet::shell {
namespace {

struct Case {
  std::string what;
  std::vector<std::size_t> views;  // live views per group; its size is the most groups
  std::size_t pages;
  unsigned group;
};

TEST(ProcessSpread, PagesShareOneProcessUntilThereAreManyThenGoToTheLeastLoaded) {
  const std::vector<Case> cases = {
      {"the first page", {0, 0, 0, 0}, 1, 0},
      {"fifty bars stay in one process", {49, 0, 0, 0}, 50, 0},
      {"a full process: still one", {99, 0, 0, 0}, 100, 0},
      {"one page more than a process takes opens the second", {100, 0, 0, 0}, 101, 1},
      {"two hundred pages over two", {40, 39, 0, 0}, 200, 1},
      {"four hundred pages over four", {20, 19, 19, 19}, 400, 1},
      {"ties go to the lowest group", {10, 10, 10, 10}, 400, 0},
      {"never more groups than allowed", {100, 100}, 500, 0},
      {"a single allowed group", {300}, 300, 0},
      {"groups left over from a busier time are not used while few pages remain", {60, 0, 0}, 61, 0},
      {"no pages counted still answers the first", {0, 0}, 0, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(process_group_for_page(c.views, c.pages), c.group) << c.what;
}

TEST(ProcessSpread, NoGroupsGivenMeansTheFirst) { EXPECT_EQ(process_group_for_page({}, 10), 0u); }

TEST(ProcessSpread, PagesPerProcessIsHonoured) {
  // With 5 per process, 6 pages use two groups (empty group 1 wins), 11 pages use three, and 10
  // pages use two tied at 5, so group 0 wins.
  EXPECT_EQ(process_group_for_page({5, 0, 0}, 6, 5), 1u);
  EXPECT_EQ(process_group_for_page({5, 5, 0}, 11, 5), 2u);
  EXPECT_EQ(process_group_for_page({5, 5, 0}, 10, 5), 0u);
}

}  // namespace
}  // namespace wisplet::shell
