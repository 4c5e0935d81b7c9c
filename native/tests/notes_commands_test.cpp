// The geometry and gesture commands on the headless shell: note_rects, move_notes, peel_note,
// show_note and show_tip.

#include <chrono>
#include <stdexcept>

#include "notes/arrange_windows.h"
#include "notes/note_commands.h"
#include "notes/note_windows.h"
#include "notes/rect_commands.h"
#include "notes_fixture.h"

namespace wisplet::notes {
namespace {

using namespace testing_support;
using shell::PhysicalPosition;
using shell::headless::EmittedEvent;
using shell::headless::Query;

class NotesRectCommandsTest : public NoteWindowsTest {};

TEST_F(NotesRectCommandsTest, NoteRectsReportsVisibleBarsOnly) {
  // With no bars open, the answer is an empty JSON array as text.
  EXPECT_EQ(note_rects(*app_), "[]");
  // A negative x is reported unchanged. The bar with an empty id gets the label "note-" and is
  // still listed.
  open_bar("a", {-1280, 40});
  open_bar("", {10, 20}, {24, 24});
  open_bar("hidden", {0, 0});
  ASSERT_TRUE(app_->window("note-hidden")->hide().ok());
  open_window(labelled("library"));
  open_window(labelled("tip"));
  // A bar whose size query fails is left out rather than failing the call. Hidden bars and windows
  // without the "note-" prefix are left out too.
  open_bar("broken", {0, 0});
  app_->fail_query("note-broken", Query::OuterSize, "gone");
  app_->flush();
  // The text itself: compact, keys in the order id, x, y, w, h.
  EXPECT_EQ(note_rects(*app_), R"([{"id":"a","x":-1280,"y":40,"w":140,"h":18},)"
                               R"({"id":"","x":10,"y":20,"w":24,"h":24}])");
}

TEST_F(NotesRectCommandsTest, MoveNotesMovesEveryBarFoundAndSkipsOthers) {
  open_bar("a", {0, 0});
  open_bar("b", {0, 0});
  open_window(labelled("library"));
  const auto before = app_->moves().size();
  // Moves come as objects or as [id, x, y] arrays in one list, with coordinates at both 32-bit
  // limits. "missing" has no bar, and "library" maps to "note-library", which does not exist, so
  // both are skipped.
  ASSERT_TRUE(move_notes(*app_, json::parse(R"([{"id":"a","x":2147483647,"y":-2147483648},
                                                ["missing", 1, 1], ["b", -5, 7],
                                                {"id":"library","x":1,"y":1}])"))
                  .ok());
  app_->flush();
  auto moves = app_->moves();
  // Drops the moves that open_bar recorded before the call.
  moves.erase(moves.begin(), moves.begin() + static_cast<long>(before));
  // -2147483647 - 1 writes the lowest int without negating 2147483648, a literal that does not fit
  // in int.
  EXPECT_EQ(moves, (std::vector<shell::headless::WindowMove>{
                       {"note-a", {2147483647, -2147483647 - 1}}, {"note-b", {-5, 7}}}));
}

TEST_F(NotesRectCommandsTest, ABadMoveFailsTheWholeCallAndMovesNothing) {
  open_bar("a", {0, 0});
  const auto before = app_->moves().size();
  // Each list starts with a valid move, then adds a short array, a long array, a fractional
  // coordinate or one past the 32-bit maximum. The whole list is checked before any move is made.
  for (const char* moves : {R"([["a", 1, 2], ["a", 1]])", R"([["a", 1, 2], ["a", 1, 2, 3]])",
                            R"([{"id":"a","x":1,"y":2}, {"id":"a","x":1.5,"y":2}])",
                            R"([{"id":"a","x":2147483648,"y":2}])"}) {
    auto moved = move_notes(*app_, json::parse(moves));
    ASSERT_FALSE(moved.ok()) << moves;
    EXPECT_TRUE(moved.error().starts_with("invalid args `moves` for command `move_notes`: "))
        << moved.error();
  }
  // The error text names the argument, the command and the expected NoteMove shape with its
  // element count.
  EXPECT_EQ(move_notes(*app_, json::parse(R"([["a", 1]])")).error(),
            "invalid args `moves` for command `move_notes`: invalid length 2, expected struct "
            "NoteMove with 3 elements");
  app_->flush();
  EXPECT_EQ(app_->moves().size(), before);
}

class NotesPeelTest : public NoteWindowsTest {
 protected:
  // Returns the first record in notes.json with the given id, or null when none matches.
  json stored(const std::string& id) {
    for (const auto& record : read_json_file("notes.json"))
      if (record["id"] == id) return record;
    return nullptr;
  }
};

TEST_F(NotesPeelTest, PeelsANoteWithTheSourceColourAtTheScaledPosition) {
  // Scale 1.5 makes the built bar's logical position differ from the physical point passed in.
  app_->set_monitors({monitor({{0, 0}, {1920, 1040}}, 1.5)});
  write_notes({note("src", {{"color", "pink"}, {"tags", {"x"}}, {"pinned", true}, {"onTop", false}})});
  open_bar("src", {900, 300});
  auto peeled = peel_note(*app_, "src", 1000, 301);
  ASSERT_TRUE(peeled.ok()) << peeled.error();
  const json record = stored(*peeled);
  EXPECT_EQ(record["color"], "pink");
  // Only the colour is carried over from the source; its tags, body, onTop and pinned are not.
  EXPECT_EQ(record["tags"], json::array());
  EXPECT_EQ(record["body"], "");
  EXPECT_FALSE(record.contains("onTop"));
  EXPECT_NE(record["pinned"], true);
  EXPECT_EQ(read_json_file("notes.json").size(), 2u);
  // The test wrote the file, not the shell: the pages are told to read everything.
  EXPECT_EQ(app_->emitted(), (std::vector<EmittedEvent>{{std::nullopt, "notes-changed", {{"all", true}}}}));
  // A second peel, into the file as the shell wrote it, names the new note alone.
  auto again = peel_note(*app_, "src", 1000, 340);
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(app_->emitted().back().payload, (json{{"ids", {*again}}, {"removed", json::array()}}));

  auto options = built("note-" + *peeled);
  ASSERT_TRUE(options);
  // The logical position is the physical point divided by the scale: 1000 / 1.5 and 301 / 1.5.
  EXPECT_EQ(options->position, (shell::LogicalPosition{1000 / 1.5, 301 / 1.5}));
  EXPECT_EQ(options->visible, true);
  EXPECT_EQ(options->focused, false);
}

TEST_F(NotesPeelTest, ColourIsCopiedAsItIsAndMissingSourcesGiveNone) {
  write_notes({note("default", {{"color", "default"}}), note("number", {{"color", 3}}),
               note("plain")});
  struct Case {
    const char* from;
    json color;  // null: no color key
  };
  for (const Case& c : std::vector<Case>{
           {"default", "default"}, {"number", 3}, {"plain", nullptr}, {"nobody", nullptr}}) {
    auto peeled = peel_note(*app_, c.from, 40, 50);
    ASSERT_TRUE(peeled.ok());
    const json record = stored(*peeled);
    if (c.color.is_null())
      EXPECT_FALSE(record.contains("color")) << c.from;
    else
      EXPECT_EQ(record["color"], c.color) << c.from;
    // No window to take a scale from: the position is the physical one.
    EXPECT_EQ(built("note-" + *peeled)->position, (shell::LogicalPosition{40, 50})) << c.from;
  }
}

TEST_F(NotesPeelTest, FailuresBeforeTheWindowWorkBuildNothing) {
  write_file("notes.json", "[oops");
  // An unparseable notes file fails the peel.
  auto unreadable = peel_note(*app_, "a", 1, 2);
  EXPECT_FALSE(unreadable.ok());
  write_notes({});
  // When emitting fails, the note is still written, but the error is returned and no bar is built.
  app_->fail_emits("no pages");
  auto unannounced = peel_note(*app_, "a", 1, 2);
  ASSERT_FALSE(unannounced.ok());
  EXPECT_EQ(unannounced.error(), "no pages");
  EXPECT_EQ(read_json_file("notes.json").size(), 1u);  // written all the same
  EXPECT_TRUE(app_->built_windows().empty());

  app_->fail_emits(std::nullopt);
  app_->fail_builds("", "no web view");
  auto unbuilt = peel_note(*app_, "a", 1, 2);
  EXPECT_TRUE(unbuilt.ok());  // the note exists; the next sync builds its bar
  EXPECT_TRUE(restarts().empty());
}

class NotesShowNoteTest : public NoteWindowsTest {};

TEST_F(NotesShowNoteTest, AHiddenNoteIsUnhiddenAnnouncedAndBuiltExpanded) {
  // Two records share the id "h"; only the first should change.
  write_notes({note("h", {{"hidden", true}, {"updatedAt", 5}}), note("h", {{"hidden", true}})});
  // Milliseconds since the epoch, taken before the call, give a lower bound for the updatedAt that
  // show_note writes.
  const double before = static_cast<double>(
      std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::system_clock::now().time_since_epoch())
          .count());
  ASSERT_TRUE(show_note(*app_, "h").ok());
  const json notes = read_json_file("notes.json");
  EXPECT_EQ(notes[0]["hidden"], false);
  EXPECT_GE(notes[0]["updatedAt"].get<double>(), before);
  EXPECT_EQ(notes[1]["hidden"], true);  // later duplicates are never looked at
  // The test wrote the file itself, so the change is announced as "all" rather than by ids.
  EXPECT_EQ(app_->emitted(), (std::vector<EmittedEvent>{{std::nullopt, "notes-changed", {{"all", true}}}}));
  auto options = built("note-h");
  ASSERT_TRUE(options);
  // The bar is built hidden. Its initialization script asks it to expand in slot 0, unplaced, at
  // 140 × 18.
  EXPECT_EQ(options->visible, false);
  EXPECT_EQ(*options->initialization_script,
            "window.__WISPLET__ = { slot: 0, expand: true, placed: false, width: 140, height: 18 };");
}

TEST_F(NotesShowNoteTest, AnExistingBarIsShownFocusedAndToldToExpandWithoutAWrite) {
  write_notes({note("v", {{"hidden", false}}), note("other")});
  // The file text before the call, kept to show that showing an existing bar writes nothing.
  const std::string file_before = read_json_file("notes.json").dump();
  open_bar("v", {0, 0});
  open_bar("other", {0, 30});
  ASSERT_TRUE(app_->window("note-v")->hide().ok());
  app_->flush();
  ASSERT_TRUE(show_note(*app_, "v").ok());
  app_->flush();
  EXPECT_EQ(read_json_file("notes.json").dump(), file_before);
  // Only the bar being shown receives "expand", with a null payload, and no notes-changed event
  // goes out.
  EXPECT_EQ(app_->emitted(), (std::vector<EmittedEvent>{{"note-v", "expand", nullptr}}));
  const auto state = app_->window("note-v")->state();
  EXPECT_TRUE(state.visible);
  EXPECT_TRUE(state.focused);
  EXPECT_TRUE(app_->window("note-other")->state().page_events.empty());

  // For an existing bar, an emit failure returns the shell's text.
  app_->fail_emits("page gone");
  EXPECT_EQ(show_note(*app_, "v").error(), "page gone");
}

TEST_F(NotesShowNoteTest, TrashedOrUnknownNotesBuildNothingAndFailedBuildsRestart) {
  write_notes({note("t", {{"deleted", true}})});
  // A trashed note and an unknown id both succeed without building, emitting or asking for a
  // restart.
  EXPECT_TRUE(show_note(*app_, "t").ok());
  EXPECT_TRUE(show_note(*app_, "nobody").ok());
  EXPECT_EQ(built("note-t"), std::nullopt);
  EXPECT_TRUE(restarts().empty());
  EXPECT_TRUE(app_->emitted().empty());

  write_notes({note("n")});
  // A failed build for a live note is not returned as an error; instead one restart is requested
  // with no label.
  app_->fail_builds("note-n", "no web view");
  EXPECT_TRUE(show_note(*app_, "n").ok());
  EXPECT_EQ(restarts(), (std::vector<std::optional<std::string>>{std::nullopt}));
}

class NotesTipTest : public NoteWindowsTest {
 protected:
  shell::headless::WindowState tip() { return app_->window("tip")->state(); }
};

TEST_F(NotesTipTest, TipStandsBelowTheBarScaledAndTruncated) {
  app_->set_monitors({monitor({{0, 0}, {1920, 1040}}, 1.25)});
  open_bar("a", {100, 200});  // 140 × 18 logical: 175 × 23 physical at 1.25
  // The text holds quotes, a newline and non-ASCII characters to show how it is escaped into the
  // script.
  ASSERT_TRUE(show_tip(*app_, "a", "Ctrl \"끌기\"\n").ok());
  app_->flush();
  auto options = built("tip");
  ASSERT_TRUE(options);
  EXPECT_EQ(options->title, "Wisplet");
  EXPECT_EQ(options->inner_size, (shell::LogicalSize{300, 56}));
  // Quotes and the newline are escaped, while the non-ASCII characters are kept as they are.
  EXPECT_EQ(*options->initialization_script, "window.__WISPLET_TIP__ = \"Ctrl \\\"끌기\\\"\\n\";");
  EXPECT_EQ(options->visible, false);
  EXPECT_EQ(options->focused, false);
  EXPECT_EQ(options->always_on_top, true);
  EXPECT_EQ(options->decorations, false);
  EXPECT_EQ(options->transparent, true);
  EXPECT_EQ(options->skip_taskbar, true);
  EXPECT_EQ(options->resizable, false);
  EXPECT_EQ(options->shadow, false);
  const auto state = tip();
  EXPECT_TRUE(state.visible);
  EXPECT_FALSE(state.focused);
  // The tip sits below the bar at the bar's x: 200 + 23, the bar's physical height, plus a 7-pixel
  // gap.
  EXPECT_EQ(state.position, (PhysicalPosition{100, 200 + 23 + 7}));
  // 300 × 56 logical is 375 × 70 physical at scale 1.25.
  EXPECT_EQ(app_->window("tip")->outer_size().value(), (shell::PhysicalSize{375, 70}));
}

TEST_F(NotesTipTest, TipGoesAboveAtTheBottomAndStaysInsideOnTheRight) {
  open_bar("low", {1800, 1020});
  ASSERT_TRUE(show_tip(*app_, "low", "x").ok());
  app_->flush();
  // With no room below, the tip goes above at 1020 − 56 − 6. Its x of 1620 (1620 + 300 = 1920)
  // pulls it left of the bar's 1800.
  EXPECT_EQ(tip().position, (PhysicalPosition{1620, 1020 - 56 - 6}));
}

TEST_F(NotesTipTest, EachTipReplacesTheLastAndAMissingBarLeavesItAlone) {
  open_bar("a", {100, 100});
  ASSERT_TRUE(show_tip(*app_, "a", "first").ok());
  // The second tip destroys the first, so "tip" appears in the destroyed list once.
  ASSERT_TRUE(show_tip(*app_, "a", "second").ok());
  app_->flush();
  EXPECT_EQ(app_->destroyed(), (std::vector<std::string>{"tip"}));
  EXPECT_EQ(*app_->window("tip")->state().options.initialization_script,
            "window.__WISPLET_TIP__ = \"second\";");
  // An unknown bar returns ok and leaves the current tip alone, with no second destroy.
  ASSERT_TRUE(show_tip(*app_, "nobody", "third").ok());
  app_->flush();
  EXPECT_EQ(app_->destroyed().size(), 1u);
  EXPECT_TRUE(app_->window("tip"));
}

TEST_F(NotesTipTest, QueryFailuresAnswerTheirText) {
  open_bar("a", {100, 100});
  app_->fail_query("note-a", Query::OuterPosition, "where?");
  // The shell's text for a failed position query is passed through unchanged.
  EXPECT_EQ(show_tip(*app_, "a", "x").error(), "where?");
  app_->fail_query("note-a", Query::OuterPosition, std::nullopt);
  app_->fail_query("note-a", Query::CurrentMonitor, "monitor gone");
  // A failed monitor query is reported as "no monitor", not with the shell's text.
  EXPECT_EQ(show_tip(*app_, "a", "x").error(), "no monitor");
  app_->fail_query("note-a", Query::CurrentMonitor, std::nullopt);
  app_->fail_builds("tip", "no web view");
  // A failed tip build returns the shell's text.
  EXPECT_EQ(show_tip(*app_, "a", "x").error(), "no web view");
}


// A task that failed while holding the Store lock leaves it poisoned for the rest of the process.
class NotesPoisonedStoreTest : public NoteWindowsTest {
 protected:
  // Takes the lock and throws while the guard is held. Unwinding through the guard leaves the
  // store poisoned, and the catch swallows the exception.
  void poison_store() {
    try {
      auto guard = app_->try_state<store::Store>()->lock();
      ASSERT_TRUE(guard.ok());
      throw std::runtime_error("task failed inside");
    } catch (const std::runtime_error&) {
    }
    ASSERT_TRUE(app_->try_state<store::Store>()->poisoned());
  }
};

TEST_F(NotesPoisonedStoreTest, CommandsAnswerThePoisonedTextAndTouchNoWindow) {
  // The note says onTop false, yet show all below lifts its bar, showing the notes are not read.
  write_notes({note("a", {{"onTop", false}})});
  open_bar("a", {0, 0});
  poison_store();
  const std::string poisoned = "poisoned lock: another task failed inside";
  // Each store-backed command answers with the poisoned text instead of acting.
  EXPECT_EQ(arrange_note_windows(*app_, "right", std::nullopt).error(), poisoned);
  EXPECT_EQ(peel_note(*app_, "a", 1, 2).error(), poisoned);
  EXPECT_EQ(show_note(*app_, "a").error(), poisoned);
  // open_note_windows reports failure. The only window built is the bar opened above, and the file
  // keeps its single record.
  EXPECT_FALSE(open_note_windows(*app_));
  EXPECT_EQ(app_->built_windows().size(), 1u);
  EXPECT_EQ(read_json_file("notes.json").size(), 1u);
  // Show all goes on without the notes: every bar follows alwaysOnTop.
  show_all_note_windows(*app_);
  app_->flush();
  EXPECT_EQ(app_->raised(), (std::vector<shell::NativeWindowId>{app_->window("note-a")->state().id}));
}

}  // namespace
}  // namespace wisplet::notes
