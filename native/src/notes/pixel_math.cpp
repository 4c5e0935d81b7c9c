#include "notes/pixel_math.h"

#include <cmath>
#include <limits>

namespace wisplet::notes {
namespace {

// The limits are compared as doubles, where both are exact, so for example 3e9 yields INT32_MAX
// rather than going through an out-of-range cast.
std::int32_t saturate(double whole) {
  if (std::isnan(whole)) return 0;
  constexpr double kMin = std::numeric_limits<std::int32_t>::min();
  constexpr double kMax = std::numeric_limits<std::int32_t>::max();
  if (whole <= kMin) return std::numeric_limits<std::int32_t>::min();
  if (whole >= kMax) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(whole);
}

}  // namespace

std::int32_t round_to_i32(double value) { return saturate(std::round(value)); }

std::int32_t truncate_to_i32(double value) { return saturate(std::trunc(value)); }

}  // namespace wisplet::notes
