#pragma once
// Where the shell puts a new bar by itself: the right-hand column of the primary monitor's work
// area, 24 logical pixels from the right edge and from 80 below the top, directly below the lowest
// visible bar it would overlap. Pure geometry; the caller queries the monitor and the bars.

#include <cstdint>
#include <optional>
#include <span>

#include "shell/geometry.h"

namespace wisplet::notes {

// The first candidate spot of the column, in physical pixels.
struct ColumnCandidate {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t limit = 0;  // the largest top edge at which the bar still ends inside the area
};

// nullopt when the bar does not even fit below the top margin.
std::optional<ColumnCandidate> right_column_start(const shell::WorkArea& work_area, double scale,
                                                  shell::LogicalSize bar);

// Walks the candidate down past every rectangle it overlaps (edges touching do not overlap),
// looking again from the first rectangle after each step; nullopt when it falls off the bottom.
std::optional<shell::PhysicalPosition> first_free_spot(
    const ColumnCandidate& start, std::span<const shell::PhysicalRect> occupied);

// Physical to logical without rounding, as the window builder takes positions.
shell::LogicalPosition to_logical(shell::PhysicalPosition position, double scale);

}  // namespace wisplet::notes
