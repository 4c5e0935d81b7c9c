/*
 * Checks that x11_logical divides a physical position by the scale and clamps to the signed 16-bit
 * range instead of wrapping, and that x11_coordinate maps NaN to 0 and huge values to 32767.
 */
#include "shell/gtk/x11_coordinate.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace wisplet::shell::gtk {
namespace {

TEST(X11Coordinate, PositionsBeyondSixteenBitsAreClampedNotWrapped) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  struct Case {
    std::int32_t physical;
    double scale;
    int logical;
  } cases[] = {
      {0, 1, 0},           {1764, 1, 1764},    {-1280, 1, -1280},
      {32767, 1, 32767},   {32768, 1, 32767},  {40000, 1, 32767},   {kMax, 1, 32767},
      {-32768, 1, -32768}, {-40000, 1, -32768}, {kMin, 1, -32768},
      {40000, 2, 20000},   {65535, 2, 32767},  {kMax, 2, 32767},    {3, 2, 2},
  };
  // At scale 2, 3 gives 1.5 and comes out as 2, so the result is rounded, not truncated.
  for (const Case& c : cases)
    EXPECT_EQ(x11_logical(c.physical, c.scale), c.logical) << c.physical << " at scale " << c.scale;
  EXPECT_EQ(x11_coordinate(std::nan("")), 0);
  EXPECT_EQ(x11_coordinate(1e300), 32767);
}

}  // namespace
}  // namespace wisplet::shell::gtk
