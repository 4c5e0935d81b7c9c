#include "notes/bar_restack.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <optional>
#include <utility>

#include "notes/pixel_math.h"

namespace wisplet::notes {
namespace {

using shell::PhysicalPosition;
using shell::PhysicalRect;

// The same rule as a Ctrl-drag's group: overlapping along one axis and at most `n` apart along
// the other. Bars that only share a corner do not touch.
bool touching(const PhysicalRect& a, const PhysicalRect& b, std::int32_t n) {
  const bool x_overlap = a.left < b.right && b.left < a.right;
  const bool y_overlap = a.top < b.bottom && b.top < a.bottom;
  const std::int32_t v_gap = std::min(std::abs(a.bottom - b.top), std::abs(b.bottom - a.top));
  const std::int32_t h_gap = std::min(std::abs(a.right - b.left), std::abs(b.right - a.left));
  return (x_overlap && v_gap <= n) || (y_overlap && h_gap <= n);
}

std::vector<std::vector<std::size_t>> touching_groups(const std::vector<const BarRect*>& bars, std::int32_t n) {
  std::vector<std::vector<std::size_t>> groups;
  std::vector<bool> seen(bars.size(), false);
  for (std::size_t start = 0; start < bars.size(); ++start) {
    if (seen[start]) continue;
    seen[start] = true;
    std::vector<std::size_t> group;
    std::deque<std::size_t> queue{start};
    while (!queue.empty()) {
      const std::size_t at = queue.front();
      queue.pop_front();
      group.push_back(at);
      for (std::size_t other = 0; other < bars.size(); ++other) {
        if (seen[other] || !touching(bars[at]->rect, bars[other]->rect, n)) continue;
        seen[other] = true;
        queue.push_back(other);
      }
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

std::int32_t scaled(std::int32_t distance, std::uint32_t to, std::uint32_t from) {
  return round_to_i32(static_cast<double>(distance) * static_cast<double>(to) / static_cast<double>(from));
}

struct Frame {
  shell::PhysicalSize old_size;
  std::int32_t width, height;  // the new size
  std::int32_t area_left, area_top, area_right, area_bottom, middle;
};

// The new places of one group's bars, written into `target`.
void lay_out_group(const std::vector<const BarRect*>& members, const std::vector<std::size_t>& group,
                   const Frame& f, std::vector<PhysicalPosition>& target) {
  std::int32_t top = members[group[0]]->rect.top, left = members[group[0]]->rect.left,
               right = members[group[0]]->rect.right;
  for (std::size_t i : group) {
    top = std::min(top, members[i]->rect.top);
    left = std::min(left, members[i]->rect.left);
    right = std::max(right, members[i]->rect.right);
  }
  // A group on the right half keeps its right edge (where arrange and the default places put
  // bars), one on the left half its left edge.
  const bool from_right = left + (right - left) / 2 > f.middle;
  const auto new_width = static_cast<std::uint32_t>(f.width), new_height = static_cast<std::uint32_t>(f.height);
  bool overflows = false;
  for (std::size_t i : group) {
    const PhysicalRect& r = members[i]->rect;
    const std::int32_t x = from_right ? right - scaled(right - r.right, new_width, f.old_size.width) - f.width
                                      : left + scaled(r.left - left, new_width, f.old_size.width);
    const std::int32_t y = top + scaled(r.top - top, new_height, f.old_size.height);
    target[i] = {x, y};
    if (group.size() > 1 && y + f.height > f.area_bottom) overflows = true;
  }
  if (overflows) {
    // Column by column from the anchored side, each from the top down, into touching columns.
    std::vector<std::size_t> order = group;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      if (target[a].x != target[b].x) return from_right ? target[a].x > target[b].x : target[a].x < target[b].x;
      return target[a].y < target[b].y;
    });
    std::int32_t x = from_right ? right - f.width : left;
    std::int32_t y = top;
    for (std::size_t i : order) {
      if (y + f.height > f.area_bottom && y != top) {
        x += from_right ? -f.width : f.width;
        y = top;
      }
      target[i] = {x, y};
      y += f.height;
    }
  }
  for (std::size_t i : group) {
    // Kept inside the work area; when the bar is larger, its left and top edges win.
    target[i].x = std::max(f.area_left, std::min(target[i].x, f.area_right - f.width));
    target[i].y = std::max(f.area_top, std::min(target[i].y, f.area_bottom - f.height));
  }
}

}  // namespace

std::vector<BarMove> restack_bars(const std::vector<BarRect>& bars, shell::PhysicalSize old_size,
                                  shell::PhysicalSize new_size, const shell::WorkArea& work_area,
                                  std::int32_t touch_distance) {
  if (old_size.width == 0 || old_size.height == 0 || new_size.width == 0 || new_size.height == 0 ||
      old_size == new_size)
    return {};
  std::vector<const BarRect*> members;
  for (const BarRect& bar : bars)
    if (bar.rect.width() == as_i32(old_size.width) && bar.rect.height() == as_i32(old_size.height))
      members.push_back(&bar);

  Frame f;
  f.old_size = old_size;
  f.width = as_i32(new_size.width);
  f.height = as_i32(new_size.height);
  f.area_left = work_area.position.x;
  f.area_top = work_area.position.y;
  f.area_right = f.area_left + as_i32(work_area.size.width);
  f.area_bottom = f.area_top + as_i32(work_area.size.height);
  f.middle = f.area_left + as_i32(work_area.size.width) / 2;

  // Groups that would run into each other at the new size become one group, laid out together,
  // until no two bars of different groups overlap.
  std::vector<std::vector<std::size_t>> groups = touching_groups(members, touch_distance);
  std::vector<PhysicalPosition> target(members.size());
  for (;;) {
    std::vector<std::size_t> group_of(members.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
      lay_out_group(members, groups[g], f, target);
      for (std::size_t i : groups[g]) group_of[i] = g;
    }
    auto overlap = [&](std::size_t a, std::size_t b) {
      return target[a].x < target[b].x + f.width && target[b].x < target[a].x + f.width &&
             target[a].y < target[b].y + f.height && target[b].y < target[a].y + f.height;
    };
    std::optional<std::pair<std::size_t, std::size_t>> clash;
    for (std::size_t a = 0; a < members.size() && !clash; ++a)
      for (std::size_t b = a + 1; b < members.size() && !clash; ++b)
        if (group_of[a] != group_of[b] && overlap(a, b)) clash = {group_of[a], group_of[b]};
    if (!clash) break;
    auto [keep, merged] = *clash;
    groups[keep].insert(groups[keep].end(), groups[merged].begin(), groups[merged].end());
    groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(merged));
  }

  std::vector<BarMove> moves;
  for (std::size_t i = 0; i < members.size(); ++i)
    if (target[i].x != members[i]->rect.left || target[i].y != members[i]->rect.top)
      moves.push_back({members[i]->id, target[i]});
  return moves;
}

}  // namespace wisplet::notes
