// The pure rules behind snapping, the wake redraw and the watchdog: snap_rect and its threshold,
// the wake rule, the covered-window test over a stacking list and the nearest monitor.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "shell/nearest_monitor.h"
#include "sys/covered_window.h"
#include "sys/snap_rect.h"
#include "sys/wake_rule.h"

namespace wisplet::sys {
namespace {

using shell::DesktopWindow;
using shell::NativeWindowId;
using shell::PhysicalRect;

// Top of the 32-bit range; the last snap row places a bar within 20 px of it, so the edge sums for
// that row come within a few pixels of the limit.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
// Work area for most rows; PhysicalRect is left, top, right, bottom, so this is 1920 by 1040 from
// the origin with its right edge at 1920.
constexpr PhysicalRect kScreen{0, 0, 1920, 1040};

// A 140 × 18 bar with its top-left corner at (x, y).
constexpr PhysicalRect bar_at(std::int32_t x, std::int32_t y) { return {x, y, x + 140, y + 18}; }

// One row of the snap table: the request's inputs, then the left and top the result must have; no
// size is listed because every row expects the input's width and height back.
struct SnapCase {
  std::string name;
  PhysicalRect rect;
  std::int32_t threshold;
  std::optional<PhysicalRect> work_area;
  bool control_down;
  std::vector<PhysicalRect> bars;
  bool enabled;
  std::int32_t left;  // expected
  std::int32_t top;
};

class SnapRectTest : public testing::TestWithParam<SnapCase> {};

// Copies a row into a SnapRequest field by field, runs snap_rect once and checks position and
// size, so a row that moves a bar by its right or bottom edge is written as the left or top that
// results.
TEST_P(SnapRectTest, MovesEachAxisToItsNearestEdgeAndKeepsTheSize) {
  const SnapCase& c = GetParam();
  SnapRequest request;
  request.rect = c.rect;
  request.threshold = c.threshold;
  request.work_area = c.work_area;
  request.control_down = c.control_down;
  request.other_bars = c.bars;
  request.enabled = c.enabled;
  PhysicalRect out = snap_rect(request);
  EXPECT_EQ(out.left, c.left);
  EXPECT_EQ(out.top, c.top);
  EXPECT_EQ(out.width(), c.rect.width());
  EXPECT_EQ(out.height(), c.rect.height());
}

// Distances are inclusive: 12 px snaps at threshold 12, 13 does not. A bar at x 1773 has its right
// edge at 1913, 7 px from 1920, so left becomes 1780; at x 500 its right edge 640 is 4 px from a
// bar's left edge at 644, giving 504. Ties go left before right, top before bottom, work area
// before bars and earlier bars before later ones; Ctrl drops the bars but keeps the work area, and
// a bar offers x edges only when it is less than the threshold away vertically.
INSTANTIATE_TEST_SUITE_P(
    Rules, SnapRectTest,
    testing::Values(
        SnapCase{"twelve_px_from_the_left_edge_snaps", bar_at(12, 500), 12, kScreen, false, {}, true, 0, 500},
        SnapCase{"thirteen_px_does_not", bar_at(13, 500), 12, kScreen, false, {}, true, 13, 500},
        SnapCase{"eighteen_px_snaps_at_scale_one_and_a_half", bar_at(18, 500), 18, kScreen, false, {}, true, 0, 500},
        SnapCase{"nineteen_px_does_not_at_scale_one_and_a_half", bar_at(19, 500), 18, kScreen, false, {}, true, 19, 500},
        SnapCase{"own_right_edge_to_the_work_area_right_edge", bar_at(1773, 500), 12, kScreen, false, {}, true, 1780, 500},
        SnapCase{"left_beats_right_at_equal_distance", bar_at(10, 500), 12, PhysicalRect{0, 0, 160, 1040}, false, {}, true, 0, 500},
        SnapCase{"top_beats_bottom_at_equal_distance", bar_at(500, 10), 12, PhysicalRect{0, 0, 1920, 38}, false, {}, true, 500, 0},
        SnapCase{"work_area_beats_a_bar_at_equal_distance", bar_at(5, 500), 12, kScreen, false, {{-130, 500, 10, 518}}, true, 0, 500},
        SnapCase{"a_nearer_bar_beats_the_work_area", bar_at(8, 500), 12, kScreen, false, {{-135, 500, 5, 518}}, true, 5, 500},
        SnapCase{"the_earlier_registered_bar_wins_a_tie", bar_at(305, 500), 12, kScreen, false,
                 {{165, 500, 300, 518}, {170, 520, 310, 538}}, true, 300, 500},
        SnapCase{"registered_the_other_way_round_the_other_wins_x_and_the_nearer_y_still_wins", bar_at(305, 500), 12, kScreen, false,
                 {{170, 520, 310, 538}, {165, 500, 300, 518}}, true, 310, 500},
        SnapCase{"a_bar_exactly_t_below_offers_no_x_candidates", bar_at(500, 500), 12, std::nullopt, false,
                 {{365, 530, 505, 548}}, true, 500, 512},
        SnapCase{"one_px_nearer_it_offers_its_right_edge", bar_at(500, 500), 12, std::nullopt, false,
                 {{365, 529, 505, 547}}, true, 505, 511},
        SnapCase{"own_right_edge_against_a_bars_left_edge", bar_at(500, 500), 12, std::nullopt, false,
                 {{644, 500, 784, 518}}, true, 504, 500},
        SnapCase{"ctrl_keeps_a_bar_5_px_away_and_edges_30_px_away_from_moving_it", bar_at(30, 30), 12,
                 PhysicalRect{0, 0, 200, 78}, true, {{-115, 30, 25, 48}}, true, 30, 30},
        SnapCase{"without_ctrl_that_bar_takes_it", bar_at(30, 30), 12, PhysicalRect{0, 0, 200, 78}, false,
                 {{-115, 30, 25, 48}}, true, 25, 30},
        SnapCase{"ctrl_still_snaps_to_the_work_area", bar_at(8, 500), 12, kScreen, true, {{-135, 500, 5, 518}}, true, 0, 500},
        SnapCase{"snapping_off_leaves_the_rectangle", bar_at(5, 5), 12, kScreen, false, {{-135, 0, 5, 18}}, false, 5, 5},
        SnapCase{"no_work_area_and_ctrl_leaves_the_rectangle", bar_at(30, 30), 12, std::nullopt, true,
                 {{-115, 30, 25, 48}}, true, 30, 30},
        SnapCase{"no_work_area_still_snaps_to_bars", bar_at(30, 30), 12, std::nullopt, false, {{-115, 30, 25, 48}}, true, 25, 30},
        SnapCase{"edges_add_on_wrapping_32_bit_values", bar_at(143, kMax - 20), 12, std::nullopt, false,
                 {{0, kMax - 5, 140, kMax}}, true, 143, kMax - 18}),
    [](const testing::TestParamInfo<SnapCase>& row) { return row.param.name; });

// Each row pairs a display scale with its threshold: 12 times the scale (1.25 gives 15, 2.0 gives
// 24), held at 12 for zero, for a scale below one and for NaN.
TEST(SnapThreshold, GrowsWithTheDpiAndNeverFallsBelowTwelve) {
  struct Row {
    double scale;
    std::int32_t threshold;
  };
  for (Row row : {Row{1.0, 12}, Row{1.25, 15}, Row{1.5, 18}, Row{2.0, 24}, Row{0.0, 12}, Row{0.5, 12},
                  Row{std::nan(""), 12}}) {
    EXPECT_EQ(snap_threshold(row.scale), row.threshold) << row.scale;
  }
}

// The clock keeps the time of every message, firing or not: t0 + 5999 fires with 3000 because t0 +
// 2999 moved the clock, and after the jump back to t0 + 1000 the next fire comes at t0 + 4000,
// 3000 later.
TEST(WakeRule, FiresOnlyAfterThreeQuietSecondsAndNeverWhenTheClockWentBack) {
  // A millisecond time far above zero, so the first message, compared with 0, fires with t0 itself
  // as its elapsed time.
  constexpr std::uint64_t t0 = 1'765'000'000'000;
  struct Message {
    std::uint64_t at;
    std::optional<std::uint64_t> fires;  // with this elapsed time
  };
  WakeClock clock;
  for (Message m : {Message{t0, t0},                       // the first after start compares with 0
                    Message{t0, std::nullopt},             // the same broadcast to another bar
                    Message{t0 + 2999, std::nullopt},      // too soon, but moves the clock
                    Message{t0 + 5999, 3000},              // 3000 after the last message
                    Message{t0 + 1000, std::nullopt},      // the clock was set back
                    Message{t0 + 4000, 3000}}) {
    EXPECT_EQ(clock.message(m.at), m.fires) << m.at - t0;
  }
  // wake_elapsed(10, 4) answers 0 rather than 6 or a wrapped unsigned difference.
  EXPECT_EQ(wake_elapsed(10, 4), 0u);
  // Only checks that wall_clock_ms reads a real clock in milliseconds: zero or a count of seconds
  // stays below t0 minus 10^12.
  EXPECT_GT(wall_clock_ms(), t0 - 1'000'000'000'000);
}

// --- the covered-window test ---

DesktopWindow win(std::uint64_t id, PhysicalRect rect) {
  // Sets only id, rect and visible; the other flags keep their defaults, and a window left that
  // way covers in the first stacking case.
  DesktopWindow w;
  w.id = NativeWindowId{id};
  w.rect = rect;
  w.visible = true;
  return w;
}

constexpr NativeWindowId kBar{1};
// 140 by 18 at (100, 100), so its right edge is 240 and its bottom 118, the values the
// edge-sharing case lines up against.
constexpr PhysicalRect kBarRect{100, 100, 240, 118};

// Builds window 2 at {50, 90, 300, 400}, which contains the whole bar, and applies one change to
// it, so each case differs from a covering window by a single flag.
template <class Change>
DesktopWindow cover(Change change) {
  DesktopWindow w = win(2, {50, 90, 300, 400});
  change(w);
  return w;
}

struct CoverCase {
  std::string name;
  std::vector<DesktopWindow> stacking;  // topmost first
  bool covered;
};

class CoveredWindowTest : public testing::TestWithParam<CoverCase> {};

// Windows listed after the bar never cover it, as the topmost_of_all case shows.
TEST_P(CoveredWindowTest, OnlyOrdinaryVisibleOverlappingWindowsAboveCount) {
  EXPECT_EQ(is_window_overlapped(GetParam().stacking, kBar), GetParam().covered);
}

// The bar itself, visible with default flags; the last cases copy it and hide or minimise the
// copy.
const DesktopWindow kOwn = win(1, kBarRect);
const auto kPlain = [](DesktopWindow&) {};

// Edges are exclusive: a left at 240 or a top at 118 only touches the bar, while {239, 117, ...}
// shares one pixel and covers. A window whose left 300 lies past its right 50 is empty. A topmost
// window does not count, yet one counting window further up still covers, and a hidden, minimised
// or absent bar is never covered.
INSTANTIATE_TEST_SUITE_P(
    Stackings, CoveredWindowTest,
    testing::Values(
        CoverCase{"an_ordinary_window_above_covers", {cover(kPlain), kOwn}, true},
        CoverCase{"topmost_of_all_is_not_covered", {kOwn, cover(kPlain)}, false},
        CoverCase{"an_unmapped_window_does_not_count", {cover([](DesktopWindow& w) { w.visible = false; }), kOwn}, false},
        CoverCase{"a_minimised_window_does_not_count", {cover([](DesktopWindow& w) { w.minimized = true; }), kOwn}, false},
        CoverCase{"a_window_on_another_desktop_does_not_count",
                  {cover([](DesktopWindow& w) { w.other_desktop = true; }), kOwn}, false},
        CoverCase{"other_bars_and_the_tip_in_the_above_band_do_not_count",
                  {cover([](DesktopWindow& w) { w.topmost = true; }), kOwn}, false},
        CoverCase{"a_click_through_window_does_not_count",
                  {cover([](DesktopWindow& w) { w.click_through = true; }), kOwn}, false},
        CoverCase{"sharing_an_edge_is_not_overlapping", {win(2, {240, 0, 400, 400}), win(3, {0, 118, 400, 300}), kOwn}, false},
        CoverCase{"an_empty_rectangle_does_not_count", {win(2, {300, 90, 50, 400}), kOwn}, false},
        CoverCase{"one_pixel_of_overlap_counts", {win(2, {239, 117, 400, 400}), kOwn}, true},
        CoverCase{"a_counting_window_further_up_still_covers",
                  {cover(kPlain), cover([](DesktopWindow& w) { w.topmost = true; }), kOwn}, true},
        CoverCase{"a_hidden_bar_is_never_covered",
                  {cover(kPlain), [] { DesktopWindow w = kOwn; w.visible = false; return w; }()}, false},
        CoverCase{"a_minimised_bar_is_never_covered",
                  {cover(kPlain), [] { DesktopWindow w = kOwn; w.minimized = true; return w; }()}, false},
        CoverCase{"a_bar_missing_from_the_list_is_not_covered", {cover(kPlain)}, false}),
    [](const testing::TestParamInfo<CoverCase>& row) { return row.param.name; });

// --- the nearest monitor ---

TEST(NearestMonitor, MostOverlapFirstThenTheNearest) {
  // The first monitor keeps its default position at the origin and is 1920 by 1080; the second
  // starts at x 1920 and is 1280 by 1024.
  std::vector<shell::Monitor> monitors(2);
  monitors[0].size = {1920, 1080};
  monitors[1].position = {1920, 0};
  monitors[1].size = {1280, 1024};
  struct Row {
    PhysicalRect rect;
    std::optional<std::size_t> monitor;
  };
  // {1900..2040} has 20 px on the first and 120 on the second, so 1; {1850..1990} has 70 on each
  // and the tie goes to the first; a rect touching neither goes to the nearest, so x 2500, y 1050,
  // past the first's right edge, goes to the second.
  for (Row row : {Row{{1900, 10, 2040, 28}, 1},     // mostly on the second
                  Row{{1850, 10, 1990, 28}, 0},     // equal halves: the first
                  Row{{3300, 10, 3440, 28}, 1},     // off to the right: nearest
                  Row{{100, -300, 240, -282}, 0},   // above the first
                  Row{{2500, 1050, 2640, 1068}, 1}}) {  // below the second, beside the first
    EXPECT_EQ(shell::nearest_monitor(row.rect, monitors), row.monitor) << row.rect.left << "," << row.rect.top;
  }
  // An empty monitor list gives no answer.
  EXPECT_EQ(shell::nearest_monitor({0, 0, 10, 10}, {}), std::nullopt);
}

}  // namespace
}  // namespace wisplet::sys
