/*
 * Computes the tip's size from the logical constants and the scale, then places the tip below the
 * bar, or above it when the work area ends, and clamps it horizontally inside the area.
 */
#include "notes/tip_geometry.h"

#include <algorithm>

#include "notes/pixel_math.h"

namespace wisplet::notes {

TipPlacement place_tip(shell::PhysicalPosition note_position, std::uint32_t note_height,
                       const shell::WorkArea& work_area, double scale) {
  TipPlacement tip;
  tip.width = truncate_to_i32(kTipWidth * scale);
  tip.height = truncate_to_i32(kTipHeight * scale);
  tip.gap = truncate_to_i32(kTipGap * scale);

  const std::int32_t ax = work_area.position.x, ay = work_area.position.y;
  // The sums are formed in 64 bits and wrapped to 32, matching 32-bit window arithmetic.
  const std::int32_t area_bottom = wrap_i32(std::int64_t{ay} + as_i32(work_area.size.height));
  const std::int32_t area_right = wrap_i32(std::int64_t{ax} + as_i32(work_area.size.width));

  // For example, with y = 100, height 40, gap 7 and tip height 70, the tip starts at 147; if 217
  // passes the bottom, it goes to 100 − 70 − 7 = 23, but never above ay.
  std::int32_t y = wrap_i32(std::int64_t{note_position.y} + as_i32(note_height) + tip.gap);
  if (wrap_i32(std::int64_t{y} + tip.height) > area_bottom)
    y = std::max(ay, wrap_i32(std::int64_t{note_position.y} - tip.height - tip.gap));
  // The right-edge limit is applied first and the left edge last, so a tip wider than the area is
  // aligned to its left edge.
  const std::int32_t x =
      std::max(ax, std::min(note_position.x, wrap_i32(std::int64_t{area_right} - tip.width)));
  tip.position = {x, y};
  return tip;
}

}  // namespace wisplet::notes
