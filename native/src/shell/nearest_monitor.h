#pragma once
// Which monitor a rectangle belongs to: the one it overlaps most, or, off every monitor, the one
// nearest to it. Both backends answer monitor_from_rect with this.

#include <cstddef>
#include <optional>
#include <span>

#include "shell/geometry.h"

namespace wisplet::shell {

// The index of the monitor holding most of `rect` (the first of equals), else of the nearest one
// (gap between the rectangles, the first of equals); nullopt without monitors.
std::optional<std::size_t> nearest_monitor(PhysicalRect rect, std::span<const Monitor> monitors);

}  // namespace wisplet::shell
