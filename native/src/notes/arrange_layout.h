#pragma once
// The column layout of arrange: bars stand in columns that touch each other, each column filled
// from the top until the next bar would pass the work area's bottom. Pure arithmetic in signed
// 32-bit integers; the caller queries the windows and moves them one by one.

#include <cstdint>
#include <optional>
#include <string_view>

#include "shell/geometry.h"

namespace wisplet::notes {

enum class ArrangeMode {
  Right,  // columns from the right edge, bars right-aligned in their column
  Left,   // columns from the left edge
  Below,  // a column starting at the first bar, growing below it
  Other,  // any other mode: columns as Right, bars left-aligned
};

ArrangeMode parse_arrange_mode(std::string_view mode);

// The margin from the work-area edge: 16 logical pixels.
std::int32_t arrange_margin(double scale);

struct ColumnStart {
  std::int32_t x = 0;
  std::int32_t y0 = 0;
  std::int32_t step = 0;  // from one column to the next
};

// `first_position` is the outer position of the first bar; only Below uses it.
ColumnStart arrange_start(ArrangeMode mode, const shell::WorkArea& work_area, std::int32_t margin,
                          std::int32_t max_width,
                          std::optional<shell::PhysicalPosition> first_position);

// Hands out the position of each bar in turn.
class ColumnCursor {
 public:
  ColumnCursor(ArrangeMode mode, ColumnStart start, std::int32_t max_width, std::int32_t bottom);

  // The outer top-left of the next bar of this outer size. A bar that does not fit an empty
  // column stays in it.
  shell::PhysicalPosition place(shell::PhysicalSize size);

 private:
  ArrangeMode mode_;
  ColumnStart start_;
  std::int32_t max_width_;
  std::int32_t bottom_;
  std::int32_t x_;
  std::int32_t y_;
};

}  // namespace wisplet::notes
