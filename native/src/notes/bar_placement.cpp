/*
 * Finds a default spot for a new bar, in physical pixels. right_column_start scales the bar size
 * and margins by the monitor scale, then fixes the column's x and the range of allowed top edges.
 * first_free_spot walks down that column past occupied rectangles, and to_logical converts the
 * result back for the window builder.
 */
#include "notes/bar_placement.h"

#include "notes/pixel_math.h"

namespace wisplet::notes {

namespace {
// Margins in logical pixels, multiplied by the scale and rounded in right_column_start.
constexpr double kRightMargin = 24;
constexpr double kTopMargin = 80;
}  // namespace

std::optional<ColumnCandidate> right_column_start(const shell::WorkArea& work_area, double scale,
                                                  shell::LogicalSize bar) {
  const std::int32_t bw = round_to_i32(bar.width * scale);
  const std::int32_t bh = round_to_i32(bar.height * scale);
  const std::int32_t mr = round_to_i32(kRightMargin * scale);
  const std::int32_t mt = round_to_i32(kTopMargin * scale);
  const std::int64_t left = work_area.position.x, top = work_area.position.y;
  ColumnCandidate start;
  // With scale 1, left 0, width 1920 and a bar 300 wide: x = 1920 − 24 − 300 = 1596.
  start.x = wrap_i32(left + as_i32(work_area.size.width) - mr - bw);
  start.y = wrap_i32(top + mt);
  start.width = bw;
  start.height = bh;
  // With top 0, height 1040 and a bar 40 high, the limit is 1000.
  start.limit = wrap_i32(top + as_i32(work_area.size.height) - bh);
  if (start.y > start.limit) return std::nullopt;
  return start;
}

std::optional<shell::PhysicalPosition> first_free_spot(
    const ColumnCandidate& start, std::span<const shell::PhysicalRect> occupied) {
  const std::int32_t x = start.x;
  const std::int32_t right = wrap_i32(std::int64_t{x} + start.width);
  std::int32_t y = start.y;
  for (;;) {
    const std::int32_t bottom = wrap_i32(std::int64_t{y} + start.height);
    const shell::PhysicalRect* hit = nullptr;
    for (const auto& r : occupied) {
      if (x < r.right && r.left < right && y < r.bottom && r.top < bottom) {
        hit = &r;
        break;
      }
    }
    if (!hit) return shell::PhysicalPosition{x, y};
    // Overlap means y < hit->bottom, so every step moves strictly down and the loop ends.
    y = hit->bottom;
    // A top edge past limit would put the bar's bottom below the work area.
    if (y > start.limit) return std::nullopt;
  }
}

shell::LogicalPosition to_logical(shell::PhysicalPosition position, double scale) {
  // For example, (1500, 300) at scale 1.5 gives (1000, 200).
  return {position.x / scale, position.y / scale};
}

}  // namespace wisplet::notes
