#pragma once
// X11 carries window positions as signed 16-bit numbers: a larger one wraps to an unrelated place
// on the screen (40000 becomes -25536). Positions sent to the window system are clamped instead.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace wisplet::shell::gtk {

// A logical coordinate as the window system can hold it. NaN counts as 0.
inline int x11_coordinate(double logical) {
  if (std::isnan(logical)) return 0;
  constexpr double kMin = std::numeric_limits<std::int16_t>::min();
  constexpr double kMax = std::numeric_limits<std::int16_t>::max();
  return static_cast<int>(std::lround(std::clamp(logical, kMin, kMax)));
}

// A physical coordinate at this scale, in logical pixels the window system can hold.
inline int x11_logical(std::int32_t physical, double scale) {
  return x11_coordinate(static_cast<double>(physical) / scale);
}

}  // namespace wisplet::shell::gtk
