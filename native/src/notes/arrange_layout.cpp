/*
 * Turns an arrange mode and a monitor's work area into positions for bars standing in columns.
 * arrange_start picks the first column's top-left corner and the signed step from one column to
 * the next. ColumnCursor then hands out one position per bar, moving to a fresh column when the
 * next bar would pass the bottom. Sums are formed in 64 bits before being narrowed through
 * wrap_i32.
 */
#include "notes/arrange_layout.h"

#include "notes/pixel_math.h"

namespace wisplet::notes {

// Any unrecognised text, the empty string included, maps to Other.
ArrangeMode parse_arrange_mode(std::string_view mode) {
  if (mode == "right") return ArrangeMode::Right;
  if (mode == "left") return ArrangeMode::Left;
  if (mode == "below") return ArrangeMode::Below;
  return ArrangeMode::Other;
}

// For example, scale 1.5 gives 16 × 1.5 = 24 physical pixels.
std::int32_t arrange_margin(double scale) { return round_to_i32(16 * scale); }

ColumnStart arrange_start(ArrangeMode mode, const shell::WorkArea& work_area, std::int32_t margin,
                          std::int32_t max_width,
                          std::optional<shell::PhysicalPosition> first_position) {
  const std::int64_t left = work_area.position.x, top = work_area.position.y;
  const std::int64_t width = as_i32(work_area.size.width);
  switch (mode) {
    case ArrangeMode::Left:
      return {wrap_i32(left + margin), wrap_i32(top + margin), max_width};
    case ArrangeMode::Below: {
      const shell::PhysicalPosition at = first_position.value_or(shell::PhysicalPosition{});
      // Left of the work area's middle the columns grow rightwards, otherwise leftwards.
      const std::int32_t middle = wrap_i32(wrap_i32(width + wrap_i32(2 * left)) / 2);
      return {at.x, at.y, at.x <= middle ? max_width : wrap_i32(-std::int64_t{max_width})};
    }
    case ArrangeMode::Right:
    case ArrangeMode::Other:
      break;
  }
  // For Right and Other with left 0, width 1920, max_width 300 and margin 16, the first column
  // starts at x 1604, and each later column starts 300 further left.
  return {wrap_i32(left + width - max_width - margin), wrap_i32(top + margin),
          wrap_i32(-std::int64_t{max_width})};
}

ColumnCursor::ColumnCursor(ArrangeMode mode, ColumnStart start, std::int32_t max_width,
                           std::int32_t bottom)
    : mode_(mode), start_(start), max_width_(max_width), bottom_(bottom), x_(start.x),
      y_(start.y0) {}

shell::PhysicalPosition ColumnCursor::place(shell::PhysicalSize size) {
  const std::int32_t h = as_i32(size.height);
  // The y_ != y0 test keeps a bar taller than the whole column in an empty column, rather than
  // opening another column and leaving this one empty.
  if (wrap_i32(std::int64_t{y_} + h) > bottom_ && y_ != start_.y0) {
    x_ = wrap_i32(std::int64_t{x_} + start_.step);
    y_ = start_.y0;
  }
  std::int32_t left = x_;
  // Right-aligns the bar in its column: with max_width 300 and a bar 200 wide, it stands at x_ +
  // 100.
  if (mode_ == ArrangeMode::Right)
    left = wrap_i32(std::int64_t{x_} + max_width_ - as_i32(size.width));
  const shell::PhysicalPosition at{left, y_};
  y_ = wrap_i32(std::int64_t{y_} + h);
  return at;
}

}  // namespace wisplet::notes
