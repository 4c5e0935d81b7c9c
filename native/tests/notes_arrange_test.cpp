// Arrange order and layout, show all and hide all on the headless shell.

#include "notes/arrange_order.h"
#include "notes/arrange_windows.h"
#include "notes_fixture.h"

namespace wisplet::notes {
namespace {

using namespace testing_support;
using shell::PhysicalPosition;
using shell::headless::Query;

// Passes the notes and settings straight to arrange_ids. The anchor defaults to none, so most
// cases below test the plain sort without it.
std::vector<std::string> sorted_ids(std::vector<json> notes, json settings,
                                    std::optional<std::string> anchor = std::nullopt) {
  return arrange_ids(notes, settings, anchor);
}

TEST(NotesArrangeOrder, OrdersPinnedFirstAndStable) {
  struct Case {
    const char* name;
    json settings;
    std::vector<json> notes;
    std::vector<std::string> expected;
  };
  // These notes are chosen so that updatedAt and createdAt disagree: "old" is older by update but
  // newer by creation. "pin" has the lowest update time and the highest creation time, so only its
  // pinned flag can put it first.
  const json unpinned_old = note("old", {{"updatedAt", 1}, {"createdAt", 5}});
  const json unpinned_new = note("new", {{"updatedAt", 9}, {"createdAt", 2}});
  const json pinned_old = note("pin", {{"updatedAt", 0}, {"createdAt", 9}, {"pinned", true}});
  // In the title case, "app" comes before both "apple" notes as a prefix, "l1" and "l2" keep list
  // order, and "u" comes last because its leading byte 0xC3 is above every ASCII letter. In the
  // equal-times case, 5 and 5.0 tie, and "c" with the string "9" lands last, so a string time is
  // not read as a number.
  for (const Case& c : std::vector<Case>{
           {"recent: newest first, pinned before all",
            json::object(),
            {unpinned_old, unpinned_new, pinned_old},
            {"pin", "new", "old"}},
           {"unknown order counts as recent",
            {{"arrangeOrder", "Title"}},
            {unpinned_old, unpinned_new},
            {"new", "old"}},
           {"created: oldest first, a missing time is 0",
            {{"arrangeOrder", "created"}},
            {unpinned_old, unpinned_new, note("none"), pinned_old},
            {"pin", "none", "new", "old"}},
           {"pinned must be the JSON value true",
            json::object(),
            {unpinned_new, note("str", {{"pinned", "true"}, {"updatedAt", 0}})},
            {"new", "str"}},
           {"title: byte order, prefix first, equal titles keep list order",
            {{"arrangeOrder", "title"}},
            {note("u", {{"body", "\xC3\x84pfel"}}), note("l1", {{"body", "apple"}}),
             note("c", {{"body", "\n  Apple  \nzzz"}}), note("l2", {{"body", "apple"}}),
             note("p", {{"body", "app"}})},
            {"c", "p", "l1", "l2", "u"}},
           {"equal times keep list order",
            json::object(),
            {note("a", {{"updatedAt", 5}}), note("b", {{"updatedAt", 5.0}}),
             note("c", {{"updatedAt", "9"}})},
            {"a", "b", "c"}},
           {"times in IEEE total order: -0 before +0",
            {{"arrangeOrder", "created"}},
            {note("pos", {{"createdAt", 0.0}}), note("neg", {{"createdAt", -0.0}}),
             note("minus", {{"createdAt", -1}})},
            {"minus", "neg", "pos"}},
           {"trashed, purged and hidden notes and non-string ids drop out",
            json::object(),
            {note("t", {{"deleted", true}}), note("p", {{"purged", true}}),
             note("h", {{"hidden", true}}), json{{"id", 3}}, note("ok")},
            {"ok"}},
       }) {
    EXPECT_EQ(sorted_ids(c.notes, c.settings), c.expected) << c.name;
  }
}

// color_rank takes the default colour first and the note second. A note with no colour, the colour
// "default" or a non-string colour gets the rank of the default.
TEST(NotesArrangeOrder, ColourOrderRanksWithTheDefaultColour) {
  const json navy_default = {{"arrangeOrder", "color"}, {"defaultColor", "navy"}};
  EXPECT_EQ(color_rank("navy", note("a")), 7);
  EXPECT_EQ(color_rank("navy", note("a", {{"color", "default"}})), 7);
  // The non-string colour 4 falls back to the default, yellow, which ranks 0.
  EXPECT_EQ(color_rank("yellow", note("a", {{"color", 4}})), 0);
  // Unknown names and case variants such as "Pink" rank 8, after every named colour. A bogus
  // default also ranks 8.
  EXPECT_EQ(color_rank("yellow", note("a", {{"color", "teal"}})), 8);
  EXPECT_EQ(color_rank("yellow", note("a", {{"color", "Pink"}})), 8);
  EXPECT_EQ(color_rank("bogus", note("a")), 8);
  EXPECT_EQ(color_rank("yellow", note("a", {{"color", "gray"}})), 6);
  // With navy as the default, both plain notes rank 7 and keep recent order between them
  // (updatedAt 2 before 1). Pink ranks below them, and teal's 8 puts "odd" last.
  EXPECT_EQ(sorted_ids({note("odd", {{"color", "teal"}}), note("plain", {{"updatedAt", 1}}),
                        note("plain-newer", {{"updatedAt", 2}, {"color", "default"}}),
                        note("pink", {{"color", "pink"}})},
                       navy_default),
            (std::vector<std::string>{"pink", "plain-newer", "plain", "odd"}));
  // Without a defaultColor setting the default is yellow.
  EXPECT_EQ(sorted_ids({note("blue", {{"color", "blue"}}), note("plain")}, {{"arrangeOrder", "color"}}),
            (std::vector<std::string>{"plain", "blue"}));
}

TEST(NotesArrangeOrder, AnchorGoesFirstWhetherOrNotItIsAmongTheNotes) {
  // The last "b" has no updatedAt, so in recent order it sorts after "c".
  const std::vector<json> notes = {note("a", {{"updatedAt", 3}}), note("b", {{"updatedAt", 2}}),
                                   note("c", {{"updatedAt", 1}}), note("b")};
  // An anchor that is among the notes goes to the front, and every note with that id, the
  // duplicate included, drops out of the rest.
  EXPECT_EQ(sorted_ids(notes, json::object(), "b"), (std::vector<std::string>{"b", "a", "c"}));
  // An anchor that is not among the notes is still put first, and the rest, with both "b" records,
  // stays in recent order.
  EXPECT_EQ(sorted_ids(notes, json::object(), "zz"),
            (std::vector<std::string>{"zz", "a", "b", "c", "b"}));
}

class NotesArrangeTest : public NoteWindowsTest {
 protected:
  // Bars in the order of their notes (newest first), visible at scattered places.
  void bars(const std::vector<std::pair<std::string, shell::LogicalSize>>& bars) {
    std::vector<json> notes;
    // Times count down from 1000, so the order given is also the newest-first sort order. Every
    // bar starts at 500, 500, a place no layout below produces.
    double time = 1000;
    for (const auto& [id, size] : bars) {
      notes.push_back(note(id, {{"updatedAt", time--}}));
      open_bar(id, {500, 500}, size);
    }
    write_notes(notes);
  }
  PhysicalPosition at(const std::string& id) { return app_->window("note-" + id)->state().position; }
  // Flushes the UI thread after arrange_note_windows, so the moves it queued are applied before
  // at() reads positions.
  Result<void> arrange(const std::string& mode, std::optional<std::string> anchor = std::nullopt) {
    auto result = arrange_note_windows(*app_, mode, anchor);
    app_->flush();
    return result;
  }
};

TEST_F(NotesArrangeTest, RightColumnRightAlignsAndLeftColumnStartsAtTheMargin) {
  bars({{"a", {140, 18}}, {"b", {180, 24}}, {"c", {140, 18}}});
  ASSERT_TRUE(arrange("right").ok());
  // Right edges line up at 1904 (1764 + 140, 1724 + 180). Bars stack with no gap: b starts at 16 +
  // 18 = 34 and c at 34 + 24 = 58.
  EXPECT_EQ(at("a"), (PhysicalPosition{1764, 16}));
  EXPECT_EQ(at("b"), (PhysicalPosition{1724, 34}));
  EXPECT_EQ(at("c"), (PhysicalPosition{1764, 58}));
  ASSERT_TRUE(arrange("left").ok());
  // Left puts every bar's left edge at the 16 margin, stacked the same way.
  EXPECT_EQ(at("a"), (PhysicalPosition{16, 16}));
  EXPECT_EQ(at("b"), (PhysicalPosition{16, 34}));
  ASSERT_TRUE(arrange("diagonal").ok());
  // Diagonal gives each bar shown the same x, 1724 = 1904 − 180, the left edge set by the widest
  // bar.
  EXPECT_EQ(at("a"), (PhysicalPosition{1724, 16}));
  EXPECT_EQ(at("b"), (PhysicalPosition{1724, 34}));
}

TEST_F(NotesArrangeTest, FortyTwoBarsFillAColumnAndTheNextStartsBeside) {
  std::vector<std::pair<std::string, shell::LogicalSize>> many;
  // With 43 bars of height 24, the 42nd (n41) starts at 16 + 41 × 24 = 1000 and ends at 1024, and
  // n42 does not fit below it.
  for (int i = 0; i < 43; ++i) many.push_back({"n" + std::to_string(i), {24, 24}});
  bars(many);
  ASSERT_TRUE(arrange("right").ok());
  // n41 sits at 1904 − 24 = 1880. n42 opens a new column one bar width to the left, at 1856, back
  // at the top margin.
  EXPECT_EQ(at("n41"), (PhysicalPosition{1880, 1000}));
  EXPECT_EQ(at("n42"), (PhysicalPosition{1856, 16}));
}

TEST_F(NotesArrangeTest, BelowStacksUnderTheAnchorTowardsTheWiderSide) {
  bars({{"a", {140, 300}}, {"b", {140, 300}}, {"c", {140, 300}}, {"d", {140, 300}}});
  // The anchor is moved before arranging, so its unchanged position afterwards shows that the
  // anchor itself is not moved.
  ASSERT_TRUE(app_->window("note-c")->set_position({300, 100}).ok());
  app_->flush();
  // Sorted order is a, b, c, d. The anchor c goes first, so a and b stack under it at 100 + 300
  // and 400 + 300.
  ASSERT_TRUE(arrange("below", "c").ok());
  EXPECT_EQ(at("c"), (PhysicalPosition{300, 100}));
  EXPECT_EQ(at("a"), (PhysicalPosition{300, 400}));
  EXPECT_EQ(at("b"), (PhysicalPosition{300, 700}));
  // d would span 1000 to 1300, so it starts a new column at the top. The column goes right, to 300
  // + 140, because an anchor at x 300 leaves more room on that side.
  EXPECT_EQ(at("d"), (PhysicalPosition{440, 100}));

  ASSERT_TRUE(app_->window("note-c")->set_position({1500, 100}).ok());
  app_->flush();
  ASSERT_TRUE(arrange("below", "c").ok());
  // With the anchor at 1500 the left side is wider, so d's column starts at 1500 − 140.
  EXPECT_EQ(at("d"), (PhysicalPosition{1360, 100}));

  // An anchor without a visible bar: the first bar of the sorted order stays put.
  ASSERT_TRUE(app_->window("note-a")->set_position({50, 60}).ok());
  app_->flush();
  ASSERT_TRUE(arrange("below", "missing").ok());
  EXPECT_EQ(at("a"), (PhysicalPosition{50, 60}));
  // b stacks under a at 60 + 300.
  EXPECT_EQ(at("b"), (PhysicalPosition{50, 360}));
}

TEST_F(NotesArrangeTest, HiddenBarsAreSkippedAndNoVisibleBarIsASuccess) {
  bars({{"a", {140, 18}}, {"b", {140, 18}}});
  // The hidden bar keeps its place at 500, 500 and takes no slot, so b gets the first one.
  ASSERT_TRUE(app_->window("note-a")->hide().ok());
  ASSERT_TRUE(arrange("right").ok());
  EXPECT_EQ(at("a"), (PhysicalPosition{500, 500}));
  EXPECT_EQ(at("b"), (PhysicalPosition{1764, 16}));
  // After hide all no bar is visible, yet arrange still succeeds and records no move.
  hide_all_notes(*app_);
  app_->flush();
  const auto moves_before = app_->moves().size();
  ASSERT_TRUE(arrange("right").ok());
  EXPECT_EQ(app_->moves().size(), moves_before);
}

TEST_F(NotesArrangeTest, UsesTheFirstBarsMonitorThenThePrimaryOne) {
  // The second monitor starts at x 1920 with scale 1.5.
  app_->set_monitors({monitor({{0, 0}, {1920, 1040}}, 1.0), monitor({{1920, 0}, {1280, 984}}, 1.5)});
  bars({{"a", {140, 18}}});
  // Placing bar a on the second monitor makes that monitor's work area the frame for the layout.
  ASSERT_TRUE(app_->window("note-a")->set_position({2000, 500}).ok());
  app_->flush();
  ASSERT_TRUE(arrange("left").ok());
  EXPECT_EQ(at("a"), (PhysicalPosition{1944, 24}));  // margin 16 × 1.5
  // When the bar's own monitor query fails, the first monitor given, at scale 1.0, is used
  // instead.
  app_->fail_query("note-a", Query::CurrentMonitor, "no monitor here");
  ASSERT_TRUE(arrange("left").ok());
  EXPECT_EQ(at("a"), (PhysicalPosition{16, 16}));
  // With every monitor query failing, arrange still succeeds; no position is checked here.
  app_->fail_monitor_queries("no monitors at all");
  ASSERT_TRUE(arrange("left").ok());
}

TEST_F(NotesArrangeTest, QueryFailuresAnswerTheShellsTextAndKeepEarlierMoves) {
  bars({{"a", {140, 18}}, {"b", {140, 18}}, {"c", {140, 18}}});
  const auto moves_before = app_->moves().size();
  app_->fail_query("note-a", Query::OuterPosition, "position unknown");
  // The failed position query on a, the first bar in order, ends "below" with the shell's own text
  // before any move is made.
  auto below = arrange("below");
  ASSERT_FALSE(below.ok());
  EXPECT_EQ(below.error(), "position unknown");
  EXPECT_EQ(app_->moves().size(), moves_before);

  // Passing nullopt clears the failure set for a.
  app_->fail_query("note-a", Query::OuterPosition, std::nullopt);
  app_->fail_query("note-b", Query::OuterSize, "size unknown");
  auto right = arrange("right");
  ASSERT_FALSE(right.ok());
  EXPECT_EQ(right.error(), "size unknown");
  // Moves run in sort order and stop at the first failure. a has already gone to its slot, b's
  // size query fails, and c keeps its starting place.
  EXPECT_EQ(at("a"), (PhysicalPosition{1764, 16}));
  EXPECT_EQ(at("c"), (PhysicalPosition{500, 500}));

  // A notes file that does not parse makes arrange fail.
  write_file("notes.json", "[{");
  EXPECT_FALSE(arrange("right").ok());
}

class NotesShowHideTest : public NoteWindowsTest {};

TEST_F(NotesShowHideTest, ShowAllBringsBackEveryBarAndLiftsOnlyOnTopOnes) {
  // With alwaysOnTop off, only bars whose note says onTop true should be lifted.
  write_settings({{"alwaysOnTop", false}});
  write_notes({note("own", {{"onTop", true}}), note("follows"), note("off", {{"onTop", false}}),
               note("trashed", {{"deleted", true}, {"onTop", true}})});
  // "stray" has a bar but no note, and "trashed" has a note in the trash; both still have bars
  // here.
  for (const char* id : {"own", "follows", "off", "trashed", "stray"}) open_bar(id, {0, 0});
  // A hidden window without the "note-" prefix checks that show all touches only note bars.
  open_window(labelled("library", false));
  hide_all_notes(*app_);
  app_->flush();
  for (const char* id : {"own", "follows", "off"})
    EXPECT_FALSE(app_->window(std::string("note-") + id)->state().visible);

  show_all_note_windows(*app_);
  app_->flush();
  for (const char* id : {"own", "follows", "off", "trashed", "stray"})
    EXPECT_TRUE(app_->window(std::string("note-") + id)->state().visible) << id;
  EXPECT_FALSE(app_->window("library")->state().visible);
  // Lifted: the note's own onTop, else the setting; "trashed" still has its bar and its flag.
  EXPECT_EQ(app_->raised(), (std::vector<shell::NativeWindowId>{
                                app_->window("note-own")->state().id,
                                app_->window("note-trashed")->state().id}));
}

TEST_F(NotesShowHideTest, ShowAllWithUnreadableNotesFollowsTheSettingAndRestoresMinimisedBars) {
  // With notes.json unreadable and no settings file written, the bar is still lifted and its
  // minimised state is cleared.
  write_file("notes.json", "not json");
  open_bar("a", {0, 0});
  app_->set_minimized("note-a", true);
  show_all_note_windows(*app_);
  app_->flush();
  EXPECT_FALSE(app_->window("note-a")->state().minimized);
  EXPECT_EQ(app_->raised(), (std::vector<shell::NativeWindowId>{app_->window("note-a")->state().id}));
}

}  // namespace
}  // namespace wisplet::notes
