#pragma once
// Where the bars go when the bar size changes. Every page resizes its own bar from its top-left
// corner, so bars stacked touching would overlap once they grow and stand apart once they
// shrink. Before the pages resize, the shell moves the bars so that each group of touching bars
// keeps its shape at the new size: positions are scaled by the size ratio about the group's top
// corner on the side of the work area it stands on, which keeps bars that touched touching and
// bars that stood apart apart. A group that would then run past the bottom of the work area is
// laid out again in touching columns from that corner, as arrange does. Pure arithmetic over
// physical pixels; the caller queries and moves the windows.

#include <cstdint>
#include <string>
#include <vector>

#include "shell/geometry.h"

namespace wisplet::notes {

struct BarRect {
  std::string id;
  shell::PhysicalRect rect;
};

struct BarMove {
  std::string id;
  shell::PhysicalPosition position;
  friend bool operator==(const BarMove&, const BarMove&) = default;
};

// The moves that take the bars of `old_size` to their places at `new_size` (bars of another size,
// such as expanded panels, stay and take no part). `touch_distance` is the widest gap at which
// two bars still count as touching. Only bars whose place changes are listed.
std::vector<BarMove> restack_bars(const std::vector<BarRect>& bars, shell::PhysicalSize old_size,
                                  shell::PhysicalSize new_size, const shell::WorkArea& work_area,
                                  std::int32_t touch_distance);

}  // namespace wisplet::notes
