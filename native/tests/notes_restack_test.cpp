// Where the bars go when the bar size changes: stacks keep touching, nothing comes to overlap.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "notes/bar_restack.h"

namespace wisplet::notes {
namespace {

using shell::PhysicalRect;
using shell::PhysicalSize;
using shell::WorkArea;

constexpr PhysicalSize kSmall{140, 18}, kMedium{180, 24}, kTiny{24, 24}, kSquare{80, 80};

WorkArea area(std::int32_t w, std::int32_t h) { return {{0, 0}, {static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)}}; }

BarRect bar(std::string id, std::int32_t x, std::int32_t y, PhysicalSize size) {
  return {std::move(id), PhysicalRect::from({x, y}, size)};
}

// A column of `count` bars from (x, y) down, `step` apart.
std::vector<BarRect> column(const std::string& prefix, int count, std::int32_t x, std::int32_t y, std::int32_t step,
                            PhysicalSize size) {
  std::vector<BarRect> bars;
  for (int i = 0; i < count; ++i) bars.push_back(bar(prefix + std::to_string(i), x, y + i * step, size));
  return bars;
}

// The rectangles after the moves, every bar of the old size at the new one.
std::map<std::string, PhysicalRect> after(const std::vector<BarRect>& bars, PhysicalSize from, PhysicalSize to,
                                          const std::vector<BarMove>& moves) {
  std::map<std::string, PhysicalRect> rects;
  for (const BarRect& b : bars) {
    const bool member = b.rect.width() == std::int32_t(from.width) && b.rect.height() == std::int32_t(from.height);
    rects[b.id] = member ? PhysicalRect::from({b.rect.left, b.rect.top}, to) : b.rect;
  }
  for (const BarMove& m : moves) {
    const PhysicalRect r = rects[m.id];
    rects[m.id] = PhysicalRect::from(m.position, {std::uint32_t(r.width()), std::uint32_t(r.height())});
  }
  return rects;
}

bool overlap(const PhysicalRect& a, const PhysicalRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
// Edges that meet, the bars overlapping along the other axis.
bool flush(const PhysicalRect& a, const PhysicalRect& b) {
  const bool x_overlap = a.left < b.right && b.left < a.right;
  const bool y_overlap = a.top < b.bottom && b.top < a.bottom;
  return (x_overlap && (a.bottom == b.top || b.bottom == a.top)) || (y_overlap && (a.right == b.left || b.right == a.left));
}

enum class Wraps { No, Yes };

// What a size change must keep, for every pair of bars: inside the work area, no overlap that was
// not there, and bars that touched still touching (unless the column had to wrap).
void expect_shape_kept(const std::vector<BarRect>& bars, PhysicalSize from, PhysicalSize to, const WorkArea& wa,
                       Wraps wraps) {
  const auto moves = restack_bars(bars, from, to, wa, 6);
  const auto now = after(bars, from, to, moves);
  for (std::size_t i = 0; i < bars.size(); ++i) {
    const PhysicalRect& r = now.at(bars[i].id);
    EXPECT_GE(r.left, wa.position.x) << bars[i].id;
    EXPECT_GE(r.top, wa.position.y) << bars[i].id;
    EXPECT_LE(r.right, wa.position.x + std::int32_t(wa.size.width)) << bars[i].id;
    EXPECT_LE(r.bottom, wa.position.y + std::int32_t(wa.size.height)) << bars[i].id;
    for (std::size_t j = i + 1; j < bars.size(); ++j) {
      const PhysicalRect& s = now.at(bars[j].id);
      if (!overlap(bars[i].rect, bars[j].rect)) {
        EXPECT_FALSE(overlap(r, s)) << bars[i].id << " and " << bars[j].id << " overlap now";
      }
      if (wraps == Wraps::No && flush(bars[i].rect, bars[j].rect)) {
        EXPECT_TRUE(flush(r, s)) << bars[i].id << " and " << bars[j].id << " no longer touch";
      }
    }
  }
}

TEST(BarRestack, StacksKeepTheirShapeAtEverySizeChange) {
  struct Case {
    const char* name;
    std::vector<BarRect> bars;
    WorkArea work_area;
    Wraps wraps = Wraps::No;
  };
  auto two_columns = column("a", 6, 1764, 16, 18, kSmall);
  for (auto& b : column("b", 6, 1624, 16, 18, kSmall)) two_columns.push_back(b);
  auto apart = column("a", 6, 1764, 16, 18, kSmall);  // 24 px apart: not one group
  for (auto& b : column("b", 6, 1600, 16, 18, kSmall)) apart.push_back(b);
  auto left_and_right = column("l", 4, 16, 16, 18, kSmall);
  for (auto& b : column("r", 4, 1764, 16, 18, kSmall)) left_and_right.push_back(b);
  const std::vector<Case> cases = {
      {"an arranged column", column("a", 8, 1764, 16, 18, kSmall), area(1920, 1040)},
      {"the default stack with its gaps", column("d", 8, 1756, 80, 24, kSmall), area(1920, 1040)},
      {"two arranged columns side by side", two_columns, area(1920, 1040)},
      {"two columns a little apart", apart, area(1920, 1040)},
      {"columns on both halves", left_and_right, area(1920, 1040)},
      {"a full column on a short work area", column("a", 20, 1764, 16, 18, kSmall), area(1920, 400), Wraps::Yes},
  };
  for (const Case& c : cases) {
    for (PhysicalSize to : {kTiny, kSquare, kMedium}) {
      SCOPED_TRACE(std::string(c.name) + " to " + std::to_string(to.width) + "x" + std::to_string(to.height));
      expect_shape_kept(c.bars, kSmall, to, c.work_area, c.wraps);
    }
  }
}

TEST(BarRestack, GrownAndShrunkColumnsKeepTheirTopAndTheirSide) {
  // Growing: the right edge and the top stay, each bar one new height below the one before.
  auto moves = restack_bars(column("a", 3, 1764, 16, 18, kSmall), kSmall, kSquare, area(1920, 1040), 6);
  EXPECT_EQ(moves, (std::vector<BarMove>{{"a0", {1824, 16}}, {"a1", {1824, 96}}, {"a2", {1824, 176}}}));
  // Shrinking back the other way.
  moves = restack_bars(column("t", 3, 1880, 16, 24, kTiny), kTiny, kSmall, area(1920, 1040), 6);
  EXPECT_EQ(moves, (std::vector<BarMove>{{"t0", {1764, 16}}, {"t1", {1764, 34}}, {"t2", {1764, 52}}}));
  // On the left half the left edge stays: only the bars below the first move.
  moves = restack_bars(column("l", 3, 16, 16, 18, kSmall), kSmall, kSquare, area(1920, 1040), 6);
  EXPECT_EQ(moves, (std::vector<BarMove>{{"l1", {16, 96}}, {"l2", {16, 176}}}));
}

TEST(BarRestack, AColumnThatWouldPassTheBottomGoesOnInTouchingColumns) {
  const auto moves = restack_bars(column("a", 10, 1764, 16, 18, kSmall), kSmall, kSquare, area(1920, 400), 6);
  std::map<std::string, shell::PhysicalPosition> at;
  for (const BarMove& m : moves) at[m.id] = m.position;
  // Four squares fit below 16 on a 400 px high area; the fifth starts the next column to the left.
  EXPECT_EQ(at["a3"], (shell::PhysicalPosition{1824, 256}));
  EXPECT_EQ(at["a4"], (shell::PhysicalPosition{1744, 16}));
  EXPECT_EQ(at["a9"], (shell::PhysicalPosition{1664, 96}));
}

TEST(BarRestack, PanelsAndAnUnchangedSizeMoveNothing) {
  std::vector<BarRect> bars = column("a", 2, 1764, 16, 18, kSmall);
  bars.push_back(bar("panel", 1500, 52, {360, 480}));  // an expanded note, just below the column
  const auto moves = restack_bars(bars, kSmall, kSmall, area(1920, 1040), 6);
  EXPECT_TRUE(moves.empty());
  for (const BarMove& m : restack_bars(bars, kSmall, kMedium, area(1920, 1040), 6)) EXPECT_NE(m.id, "panel");
}

}  // namespace
}  // namespace wisplet::notes
