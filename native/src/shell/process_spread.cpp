/*
 * Picks the web process with the fewest views among as many processes as the page count calls for,
 * capped at the number of groups given.
 */
#include "shell/process_spread.h"

#include <algorithm>

namespace wisplet::shell {

unsigned process_group_for_page(const std::vector<std::size_t>& views_per_group, std::size_t pages,
                                std::size_t pages_per_process) {
  const std::size_t per_process = std::max<std::size_t>(pages_per_process, 1);
  // This is ceiling division: 250 pages at 100 per process gives 3. With views {120, 90, 40, 0},
  // only groups 0 to 2 are compared, and group 2 wins.
  const std::size_t wanted = (std::max<std::size_t>(pages, 1) + per_process - 1) / per_process;
  const std::size_t groups = std::clamp<std::size_t>(wanted, 1, std::max<std::size_t>(views_per_group.size(), 1));
  unsigned best = 0;
  for (unsigned group = 1; group < groups; ++group)
    if (views_per_group[group] < views_per_group[best]) best = group;
  return best;
}

}  // namespace wisplet::shell
