#pragma once
// Snapping of a dragged bar: where a proposed outer rectangle goes when one of its edges comes
// within the threshold of a work-area edge or of another bar's edge. Pure: the caller gathers the
// work area, the Control key and the other bars; nothing here asks the desktop.

#include <cstdint>
#include <optional>
#include <span>

#include "shell/geometry.h"

namespace wisplet::sys {

// The snapping distance for a monitor scale: 12 px at 96 dpi, growing with the dpi (15 at 1.25,
// 18 at 1.5, 24 at 2). Scales below 1 (or unreadable, passed as 0) count as 96 dpi.
std::int32_t snap_threshold(double scale_factor);

struct SnapRequest {
  shell::PhysicalRect rect;  // the proposed outer rectangle
  std::int32_t threshold = 12;
  // The work area of the monitor nearest the rectangle; nullopt when it could not be read.
  std::optional<shell::PhysicalRect> work_area;
  // While Control is held only the work area counts.
  bool control_down = false;
  // The outer rectangles of the other visible bars, in registration order.
  std::span<const shell::PhysicalRect> other_bars;
  // The "snap" setting; off leaves every rectangle as proposed.
  bool enabled = true;
};

// The snapped rectangle: same width and height, each axis moved to its nearest candidate edge
// within the threshold (distances measured from the proposed rectangle; at equal distances the
// earlier candidate stays: work area before bars, left before right, top before bottom, earlier
// bars before later ones).
shell::PhysicalRect snap_rect(const SnapRequest& request);

}  // namespace wisplet::sys
