/*
 * Chooses a monitor for a rectangle in two passes over the same list. The first pass looks for the
 * largest overlap area. Only when nothing overlaps does the second pass look for the smallest
 * squared gap. Edge differences are widened to 64 bits before they are subtracted and multiplied,
 * so large coordinates cannot overflow the products.
 */
#include "shell/nearest_monitor.h"

#include <algorithm>
#include <cstdint>

namespace wisplet::shell {
namespace {

std::int64_t overlap_area(const PhysicalRect& a, const PhysicalRect& b) {
  // The intersection width is the lesser right edge minus the greater left edge. For example, a
  // spanning 0..100 and b spanning 80..200 give 100 - 80 = 20, and rectangles apart along x give
  // zero or less.
  std::int64_t w = std::int64_t{std::min(a.right, b.right)} - std::max(a.left, b.left);
  std::int64_t h = std::int64_t{std::min(a.bottom, b.bottom)} - std::max(a.top, b.top);
  // Rectangles that only touch along an edge have zero width or height here, so they count as not
  // overlapping.
  return w > 0 && h > 0 ? w * h : 0;
}

// Squared gap between two rectangles (zero along an axis where they overlap).
std::int64_t gap_squared(const PhysicalRect& a, const PhysicalRect& b) {
  auto gap = [](std::int64_t lo1, std::int64_t hi1, std::int64_t lo2, std::int64_t hi2) {
    // For example, with hi1 = 100 and lo2 = 130 the gap is 30; intervals that overlap or touch
    // fall through to zero.
    if (hi1 < lo2) return lo2 - hi1;
    if (hi2 < lo1) return lo1 - hi2;
    return std::int64_t{0};
  };
  std::int64_t dx = gap(a.left, a.right, b.left, b.right);
  std::int64_t dy = gap(a.top, a.bottom, b.top, b.bottom);
  return dx * dx + dy * dy;
}

}  // namespace

std::optional<std::size_t> nearest_monitor(PhysicalRect rect, std::span<const Monitor> monitors) {
  std::optional<std::size_t> best;
  // Because the area starts at zero and the test is strict, a monitor needs at least one pixel of
  // overlap to win, and on equal areas the earlier index stays.
  std::int64_t best_area = 0;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    std::int64_t area = overlap_area(rect, PhysicalRect::from(monitors[i].position, monitors[i].size));
    if (area > best_area) {
      best = i;
      best_area = area;
    }
  }
  if (best) return best;
  std::int64_t best_gap = 0;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    std::int64_t gap = gap_squared(rect, PhysicalRect::from(monitors[i].position, monitors[i].size));
    // The first monitor is taken unconditionally to seed the search, and the strict less-than
    // keeps the earliest of equal gaps.
    if (!best || gap < best_gap) {
      best = i;
      best_gap = gap;
    }
  }
  return best;
}

}  // namespace wisplet::shell
