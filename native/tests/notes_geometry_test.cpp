// Pure geometry of the note windows: conversions, the placement of a new bar, the arrange
// columns and the tip beside a bar.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "notes/arrange_layout.h"
#include "notes/bar_placement.h"
#include "notes/pixel_math.h"
#include "notes/tip_geometry.h"

namespace wisplet::notes {
namespace {

using shell::LogicalSize;
using shell::PhysicalPosition;
using shell::PhysicalRect;
using shell::PhysicalSize;
using shell::WorkArea;

// Both conversions saturate to these bounds for infinities and for values past the int32 range.
constexpr auto kI32Max = std::numeric_limits<std::int32_t>::max();
constexpr auto kI32Min = std::numeric_limits<std::int32_t>::min();

// Only the corner can be negative; width and height are unsigned.
WorkArea area(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h) {
  return {{x, y}, {w, h}};
}

// The last case shows where the two part: 2147483646.6 rounds to exactly the maximum but truncates
// to 2147483646, while NaN gives 0 for both.
TEST(NotesPixelMath, RoundsHalvesAwayFromZeroTruncatesTowardZeroAndSaturates) {
  struct Case {
    double value;
    std::int32_t rounded;
    std::int32_t truncated;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (const Case& c : std::vector<Case>{
           {2.5, 3, 2},
           {-2.5, -3, -2},
           {7.5, 8, 7},
           {1.4999, 1, 1},
           {-0.4, 0, 0},
           {36.0, 36, 36},
           {nan, 0, 0},
           {inf, kI32Max, kI32Max},
           {-inf, kI32Min, kI32Min},
           {3e9, kI32Max, kI32Max},
           {-3e9, kI32Min, kI32Min},
           {2147483646.6, kI32Max, 2147483646},
       }) {
    EXPECT_EQ(round_to_i32(c.value), c.rounded) << c.value;
    EXPECT_EQ(truncate_to_i32(c.value), c.truncated) << c.value;
  }
}

// At scale 1.5, 180×24 becomes 270×36. x keeps a 24 logical (36 px) right margin, y starts 80
// logical (120 px) down, and limit 1040 − 36 = 1004 is the lowest top whose bar still ends inside.
TEST(NotesBarPlacement, MediumBarsAtScaleOneAndAHalfStackDownTheRightColumn) {
  auto start = right_column_start(area(0, 0, 1920, 1040), 1.5, LogicalSize{180, 24});
  ASSERT_TRUE(start);
  EXPECT_EQ(start->width, 270);
  EXPECT_EQ(start->height, 36);
  EXPECT_EQ(start->x, 1614);  // 1920 − 36 − 270
  EXPECT_EQ(start->y, 120);
  EXPECT_EQ(start->limit, 1004);

  // With nothing to avoid, the first free spot is the column start itself.
  auto first = first_free_spot(*start, {});
  ASSERT_TRUE(first);
  EXPECT_EQ(*first, (PhysicalPosition{1614, 120}));
  // to_logical divides by the scale: 1614 / 1.5 = 1076 and 120 / 1.5 = 80.
  EXPECT_EQ(to_logical(*first, 1.5), (shell::LogicalPosition{1076, 80}));

  // Rects are left, top, right, bottom. This one is the first bar, so the candidate drops to its
  // bottom, 156, which is 104 logical.
  const std::vector<PhysicalRect> one_bar = {{1614, 120, 1884, 156}};
  auto second = first_free_spot(*start, one_bar);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, (PhysicalPosition{1614, 156}));
  EXPECT_EQ(to_logical(*second, 1.5), (shell::LogicalPosition{1076, 104}));
}

TEST(NotesBarPlacement, OverlapSearchRestartsFromTheFirstRectangleAndIgnoresTouchingEdges) {
  auto start = right_column_start(area(0, 0, 1000, 500), 1.0, LogicalSize{140, 18});
  ASSERT_TRUE(start);
  ASSERT_EQ(start->x, 836);
  ASSERT_EQ(start->y, 80);
  // Listed out of order: the lower bar is found only after the walk passed the upper one.
  const std::vector<PhysicalRect> rects = {
      {836, 98, 976, 116},   // second in the column
      {700, 80, 836, 200},   // touches the candidate's left edge only: no overlap
      {900, 80, 1000, 98},   // overlaps the first candidate
      {976, 116, 1000, 300}, // touches the right edge only
  };
  // Walk: the first rect only meets the candidate's bottom at 98. The third overlaps and moves the
  // top to 98. On the restart the first now overlaps and moves it to 116. The fourth only meets
  // the right edge at 976.
  EXPECT_EQ(first_free_spot(*start, rects), (PhysicalPosition{836, 116}));
}

TEST(NotesBarPlacement, NoSpotWhenTheColumnIsFullOrTheAreaTooShort) {
  // limit = 200 − 18 = 182.
  auto start = right_column_start(area(0, 0, 1920, 200), 1.0, LogicalSize{140, 18});
  ASSERT_TRUE(start);
  EXPECT_EQ(start->limit, 182);
  // Bars from 80 to 180, then one down to 190: the next candidate, 190, is past 182.
  const std::vector<PhysicalRect> full = {{1756, 80, 1896, 180}, {1756, 180, 1896, 190}};
  EXPECT_FALSE(first_free_spot(*start, full));
  // Exactly at the limit still fits.
  const std::vector<PhysicalRect> to_limit = {{1756, 80, 1896, 182}};
  EXPECT_EQ(first_free_spot(*start, to_limit), (PhysicalPosition{1756, 182}));

  // At height 97 the limit, 79, lies above the start y of 80; at 98 the two are equal.
  EXPECT_FALSE(right_column_start(area(0, 0, 1920, 97), 1.0, LogicalSize{140, 18}));
  EXPECT_TRUE(right_column_start(area(0, 0, 1920, 98), 1.0, LogicalSize{140, 18}));
}

TEST(NotesBarPlacement, WorkAreaOffsetsAndOddScales) {
  // A secondary-style work area left of and below the origin, scale 1.25: 140 × 1.25 = 175,
  // 18 × 1.25 = 22.5 → 23, 24 × 1.25 = 30, 80 × 1.25 = 100.
  auto start = right_column_start(area(-1280, 40, 1280, 984), 1.25, LogicalSize{140, 18});
  ASSERT_TRUE(start);
  // The area's right edge is −1280 + 1280 = 0, so x = −205. y = 40 + 100, with the offset counted
  // from the area's top.
  EXPECT_EQ(start->x, -1280 + 1280 - 30 - 175);
  EXPECT_EQ(start->y, 140);
  EXPECT_EQ(start->height, 23);
  EXPECT_EQ(start->limit, 40 + 984 - 23);
}

struct ArrangeCase {
  const char* name;
  ArrangeMode mode;
  WorkArea work_area;
  std::optional<PhysicalPosition> first;
  std::vector<PhysicalSize> bars;
  std::vector<PhysicalPosition> expected;
};

// Measures the widest bar first, since the start column and the right alignment depend on it. The
// cursor gets the work area's bottom as its wrap line.
std::vector<PhysicalPosition> lay_out(const ArrangeCase& c, double scale = 1.0) {
  std::int32_t max_width = 0;
  for (auto bar : c.bars) max_width = std::max<std::int32_t>(max_width, bar.width);
  const auto margin = arrange_margin(scale);
  ColumnCursor cursor(c.mode, arrange_start(c.mode, c.work_area, margin, max_width, c.first),
                      max_width, c.work_area.position.y + c.work_area.size.height);
  std::vector<PhysicalPosition> placed;
  for (auto bar : c.bars) placed.push_back(cursor.place(bar));
  return placed;
}

std::vector<PhysicalSize> bars(std::size_t count, PhysicalSize size) {
  return std::vector<PhysicalSize>(count, size);
}

TEST(NotesArrangeLayout, ModesAndColumns) {
  const WorkArea screen = area(0, 0, 1920, 1040);
  // Right mode with a 180 wide bar: the column starts at 1920 − 16 − 180 = 1724, 140 wide bars
  // right-align to 1764, and each top adds the previous bar's height: 16, 34, 58. The 2000 px bar
  // keeps column 1804, and the next bar wraps to 1804 − 100.
  const std::vector<ArrangeCase> cases = {
      {"right, three small bars", ArrangeMode::Right, screen, {}, bars(3, {140, 18}),
       {{1764, 16}, {1764, 34}, {1764, 52}}},
      {"right, a wide bar right-aligns the rest", ArrangeMode::Right, screen, {},
       {{140, 18}, {180, 24}, {140, 18}}, {{1764, 16}, {1724, 34}, {1764, 58}}},
      {"left", ArrangeMode::Left, screen, {}, {{140, 18}, {180, 24}, {140, 18}},
       {{16, 16}, {16, 34}, {16, 58}}},
      {"unknown mode keeps bars left-aligned in the right column", ArrangeMode::Other, screen, {},
       {{140, 18}, {180, 24}}, {{1724, 16}, {1724, 34}}},
      {"a bar taller than the work area stays in the first column", ArrangeMode::Right, screen,
       {}, {{100, 2000}, {100, 20}}, {{1804, 16}, {1704, 16}}},
      {"below, left half: columns grow rightwards from the anchor", ArrangeMode::Below, screen,
       PhysicalPosition{300, 900}, bars(4, {140, 50}),
       {{300, 900}, {300, 950}, {440, 900}, {440, 950}}},
      {"below, right half: columns grow leftwards", ArrangeMode::Below, screen,
       PhysicalPosition{1500, 900}, bars(4, {140, 50}),
       {{1500, 900}, {1500, 950}, {1360, 900}, {1360, 950}}},
      {"below, exactly the middle counts as the left half", ArrangeMode::Below,
       area(100, 0, 1000, 1040), PhysicalPosition{600, 1000}, bars(2, {140, 50}),
       {{600, 1000}, {740, 1000}}},
      {"below, just past the middle", ArrangeMode::Below, area(100, 0, 1000, 1040),
       PhysicalPosition{601, 1000}, bars(2, {140, 50}), {{601, 1000}, {461, 1000}}},
      {"left on a work area that does not start at the origin", ArrangeMode::Left,
       area(-1920, 30, 1920, 1010), {}, bars(2, {140, 18}), {{-1904, 46}, {-1904, 64}}},
  };
  // Below mode: a third 50 px bar would end at 1050, past 1040, so a new column opens 140 over. An
  // anchor at or left of the middle, 100 + 500 = 600, grows rightwards; one at 601 grows leftwards
  // to 461.
  for (const auto& c : cases) EXPECT_EQ(lay_out(c), c.expected) << c.name;
}

TEST(NotesArrangeLayout, FortyTwoBarsOfHeight24FillAColumn) {
  ArrangeCase c{"", ArrangeMode::Right, area(0, 0, 1920, 1040), {}, bars(44, {24, 24}), {}};
  auto placed = lay_out(c);
  // Tops run 16 + 24 × i. Bar 41 sits at 1000 and ends at 1024; bar 42 would end at 1048, so it
  // starts the next column 24 px to the left.
  const std::int32_t x = 1920 - 24 - 16;
  EXPECT_EQ(placed[0], (PhysicalPosition{x, 16}));
  EXPECT_EQ(placed[41], (PhysicalPosition{x, 1000}));
  EXPECT_EQ(placed[42], (PhysicalPosition{x - 24, 16}));
  EXPECT_EQ(placed[43], (PhysicalPosition{x - 24, 40}));
}

TEST(NotesArrangeLayout, MarginFollowsTheScale) {
  EXPECT_EQ(arrange_margin(1.0), 16);
  EXPECT_EQ(arrange_margin(1.25), 20);
  EXPECT_EQ(arrange_margin(1.5), 24);
  EXPECT_EQ(arrange_margin(1.03125), 17);  // 16.5 rounds away from zero
  // Mode names match exactly and only in lowercase; everything else is Other.
  EXPECT_EQ(parse_arrange_mode("right"), ArrangeMode::Right);
  EXPECT_EQ(parse_arrange_mode("Right"), ArrangeMode::Other);
  EXPECT_EQ(parse_arrange_mode("below"), ArrangeMode::Below);
  EXPECT_EQ(parse_arrange_mode(""), ArrangeMode::Other);
}

// Expected holds the position, then 300, 56 and a gap of 6 logical pixels, all scaled. At scale 1
// the tip sits below at 200 + 18 + 6 = 224. From 1010 it would pass 1040, so it goes above to 1010
// − 6 − 56 = 948. Near the right edge x = 1920 − 300 = 1620.
TEST(NotesTipGeometry, BelowAboveAndInsideTheWorkArea) {
  struct Case {
    const char* name;
    PhysicalPosition note;
    std::uint32_t note_height;
    WorkArea work_area;
    double scale;
    TipPlacement expected;
  };
  const WorkArea screen = area(0, 0, 1920, 1040);
  for (const Case& c : std::vector<Case>{
           {"scale 1.25 truncates 7.5 to 7", {100, 200}, 23, screen, 1.25,
            {{100, 230}, 375, 70, 7}},
           {"scale 1", {100, 200}, 18, screen, 1.0, {{100, 224}, 300, 56, 6}},
           {"at the bottom edge the tip stands above", {100, 1010}, 18, screen, 1.0,
            {{100, 948}, 300, 56, 6}},
           {"no room above either: the work area's top", {100, 20}, 1010, area(0, 0, 1920, 1040),
            1.0, {{100, 0}, 300, 56, 6}},
           {"near the right edge the tip ends at the edge", {1800, 200}, 18, screen, 1.0,
            {{1620, 224}, 300, 56, 6}},
           {"never left of the work area", {-50, 200}, 18, area(0, 0, 200, 1040), 1.0,
            {{0, 224}, 300, 56, 6}},
           {"offset work area", {-1000, 500}, 18, area(-1920, 100, 1920, 1000), 1.0,
            {{-1000, 524}, 300, 56, 6}},
       }) {
    EXPECT_EQ(place_tip(c.note, c.note_height, c.work_area, c.scale), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace wisplet::notes
