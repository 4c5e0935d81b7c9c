#pragma once
// Which web process a new page goes to. A web process runs one page's scripts at a time, so a
// couple of hundred pages in one come up one after another on one core; each further process
// costs about 30 MiB, which fifty pages do not win back in time (1.8 s against 1.8 s for every bar
// shown), while two hundred come up in half the time in two processes (12.6 s against 6.2 s; more
// processes add little, the shell then being the limit). So pages share one process
// until there are many, and beyond that they are spread over a few.

#include <cstddef>
#include <vector>

namespace wisplet::shell {

// Pages a web process takes before the next one is started.
inline constexpr std::size_t kPagesPerWebProcess = 100;
// The most web processes the pages are spread over.
inline constexpr unsigned kMostWebProcesses = 4;

// The group (web process) for a new page's view. `views_per_group` holds the live views of each
// group the program may use (its size is the most processes, at least one); `pages` counts every
// window with a page, this one included, whether its view exists yet or not. Of the first
// ceil(pages / pages_per_process) groups, the one with the fewest views; the lowest on a tie.
unsigned process_group_for_page(const std::vector<std::size_t>& views_per_group, std::size_t pages,
                                std::size_t pages_per_process = kPagesPerWebProcess);

}  // namespace wisplet::shell
