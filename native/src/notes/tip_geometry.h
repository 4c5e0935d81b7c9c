#pragma once
// Where the Ctrl-drag tip stands beside a bar: below it, or above when the work area ends, and
// moved left just enough to stay inside the work area. Physical pixels, signed 32-bit arithmetic.

#include <cstdint>

#include "shell/geometry.h"

namespace wisplet::notes {

inline constexpr double kTipWidth = 300;  // logical pixels
inline constexpr double kTipHeight = 56;
inline constexpr double kTipGap = 6;

struct TipPlacement {
  shell::PhysicalPosition position;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t gap = 0;
  friend bool operator==(const TipPlacement&, const TipPlacement&) = default;
};

// The sizes are the logical constants × scale, truncated toward zero (6 × 1.25 gives 7).
TipPlacement place_tip(shell::PhysicalPosition note_position, std::uint32_t note_height,
                       const shell::WorkArea& work_area, double scale);

}  // namespace wisplet::notes
