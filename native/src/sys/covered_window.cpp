/*
 * Decides whether a bar is covered by checking the windows listed before it in the topmost-first
 * stacking order for one that counts as cover and overlaps the bar's rectangle.
 */
#include "sys/covered_window.h"

#include <algorithm>

namespace wisplet::sys {
namespace {

bool counts_as_cover(const shell::DesktopWindow& window) {
  const shell::PhysicalRect& r = window.rect;
  return window.visible && !window.minimized && !window.other_desktop && !window.topmost &&
         !window.click_through && r.right > r.left && r.bottom > r.top;
}

bool overlaps(const shell::PhysicalRect& a, const shell::PhysicalRect& b) {
  // The comparisons are strict, so rectangles that share only an edge do not overlap: with a.right
  // == b.left == 100, the test fails.
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

}  // namespace

bool is_window_overlapped(const std::vector<shell::DesktopWindow>& stacking, shell::NativeWindowId bar) {
  auto own = std::find_if(stacking.begin(), stacking.end(),
                          [&](const shell::DesktopWindow& w) { return w.id == bar; });
  if (own == stacking.end() || !own->visible || own->minimized) return false;
  return std::any_of(stacking.begin(), own, [&](const shell::DesktopWindow& above) {
    return counts_as_cover(above) && overlaps(above.rect, own->rect);
  });
}

}  // namespace wisplet::sys
