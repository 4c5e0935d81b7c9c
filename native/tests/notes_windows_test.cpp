// The set of bars on the headless shell: what a sync run keeps, destroys and builds, where it puts
// a new bar, the start-up windows and the close rule.

#include <future>
#include <thread>

#include "notes/note_window_layer.h"
#include "notes/note_windows.h"
#include "notes/window_builders.h"
#include "notes_fixture.h"

namespace wisplet::notes {
namespace {

using namespace testing_support;
using shell::headless::Query;

class NotesSyncTest : public NoteWindowsTest {
 protected:
  bool sync(const std::vector<json>& notes, std::optional<std::string> expand = std::nullopt,
            NotePlacement placement = NotePlacement::unplaced()) {
    bool ok = sync_note_windows(*app_, notes, expand, placement);
    // The flush runs those queued destroys, so live_labels() and destroyed() reflect the whole run
    // when this returns.
    app_->flush();  // destroys are queued
    return ok;
  }
  // Returns the bar's start-up script, or an empty string when the label was never built or was
  // built without one.
  std::string script_of(const std::string& label) {
    auto options = built(label);
    return options && options->initialization_script ? *options->initialization_script : "";
  }
};

// Deleted and hidden notes both count as not visible. The sync run destroys only their "note-"
// bars and leaves the "library" window alone.
TEST_F(NotesSyncTest, NoVisibleNotesDestroysEveryBarAndLeavesOtherWindows) {
  open_bar("a", {0, 0});
  open_bar("b", {0, 20});
  open_window(labelled("library"));
  EXPECT_TRUE(sync({note("a", {{"deleted", true}}), note("b", {{"hidden", true}})}));
  EXPECT_EQ(live_labels(), (std::vector<std::string>{"library"}));
  EXPECT_EQ(app_->destroyed(), (std::vector<std::string>{"note-a", "note-b"}));
}

// Overlapping saves that hide and show a note: a run that sees a bar whose destroy is queued
// must not take it for the note's bar, or the note ends visible with no bar once the destroy runs.
TEST_F(NotesSyncTest, ABarWhoseDestroyIsQueuedCountsAsGoneForLaterRuns) {
  // Gives note-a a bar that the posted work below will first remove and then need again.
  ASSERT_TRUE(sync({note("a")}));
  bool rebuilt = false;
  std::promise<void> done;
  ASSERT_TRUE(app_->post([&] {
    // Both runs on the UI thread, the destroy of the first still queued behind this work.
    EXPECT_TRUE(sync_note_windows(*app_, {note("a", {{"hidden", true}})}, std::nullopt,
                                  NotePlacement::unplaced()));
    // The hide run above queued note-a's destroy, so the window still exists here. This run must
    // still build a new bar, which is why the test expects two builds and one destroy.
    rebuilt = sync_note_windows(*app_, {note("a")}, std::nullopt, NotePlacement::unplaced());
    done.set_value();
  }).ok());
  // Waiting for both runs to finish before flushing makes the queued destroy run only after the
  // rebuild has happened.
  done.get_future().wait();
  app_->flush();
  EXPECT_TRUE(rebuilt);
  EXPECT_EQ(live_labels(), (std::vector<std::string>{"note-a"}));
  EXPECT_EQ(app_->built_windows().size(), 2u);
  EXPECT_EQ(app_->destroyed(), (std::vector<std::string>{"note-a"}));
}

// The string "true" and the number 1 do not hide a note, so s and n get bars. The record with the
// number 7 as its id gets no bar, and the existing note-7 bar is destroyed because no visible note
// has the string id "7".
TEST_F(NotesSyncTest, OnlyTheJsonValueTrueHidesAndNumericIdsGetNoBar) {
  open_bar("7", {0, 0});
  EXPECT_TRUE(sync({note("s", {{"hidden", "true"}}), note("n", {{"hidden", 1}}),
                    json{{"id", 7}, {"body", ""}}}));
  EXPECT_EQ(live_labels(), (std::vector<std::string>{"note-s", "note-n"}));
}

// An unplaced bar is built hidden with no position, 140 by 18, at slot 0. Its start-up script
// carries the same slot, expand, placed and size values the page reads.
TEST_F(NotesSyncTest, BarsAreBuiltAsFramelessHiddenTransparentWindows) {
  ASSERT_TRUE(sync({note("a")}));
  auto options = built("note-a");
  ASSERT_TRUE(options);
  EXPECT_EQ(options->title, "Wisplet");
  EXPECT_EQ(options->page, "index.html");
  EXPECT_EQ(options->browser_arguments,
            "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection,"
            "CalculateNativeWinOcclusion --renderer-process-limit=1 --disable-gpu");
  EXPECT_EQ(options->inner_size, (shell::LogicalSize{140, 18}));
  EXPECT_EQ(options->position, std::nullopt);
  EXPECT_EQ(options->visible, false);
  EXPECT_EQ(options->decorations, false);
  EXPECT_EQ(options->shadow, false);
  EXPECT_EQ(options->resizable, false);
  EXPECT_EQ(options->transparent, true);
  EXPECT_EQ(options->skip_taskbar, true);
  EXPECT_EQ(options->always_on_top, true);
  EXPECT_EQ(options->focused, true);
  EXPECT_EQ(*options->initialization_script,
            "window.__WISPLET__ = { slot: 0, expand: false, placed: false, width: 140, height: 18 };");
  EXPECT_FALSE(app_->window("note-a")->state().visible);
}

// A note's onTop wins when it is a JSON boolean, otherwise the alwaysOnTop setting applies when it
// is a boolean, otherwise the default is on. The strings "false" and "true" therefore count as
// absent: {"alwaysOnTop":"false"} gives true, and onTop "true" under a false setting gives false.
TEST_F(NotesSyncTest, OnTopFlagsComeFromTheNoteThenTheSetting) {
  struct Case {
    json settings;
    json on_top;  // null: the note has no onTop
    bool expected;
  };
  for (const Case& c : std::vector<Case>{
           {json::object(), nullptr, true},
           {{{"alwaysOnTop", true}}, false, false},
           {{{"alwaysOnTop", false}}, nullptr, false},
           {{{"alwaysOnTop", false}}, true, true},
           {{{"alwaysOnTop", "false"}}, nullptr, true},
           {{{"alwaysOnTop", false}}, "true", false},
       }) {
    write_settings(c.settings);
    json record = note("a");
    if (!c.on_top.is_null()) record["onTop"] = c.on_top;
    ASSERT_TRUE(sync({record}));
    EXPECT_EQ(built("note-a")->always_on_top, c.expected) << c.settings << c.on_top;
    // A second run re-flags the kept bar the other way round once the note says so.
    record["onTop"] = !c.expected;
    ASSERT_TRUE(sync({record}));
    EXPECT_EQ(app_->window("note-a")->state().always_on_top, !c.expected);
    ASSERT_TRUE(sync({}));
  }
}

// Slots are numbered after the two kept bars and advance for every attempted build, including a
// failed one. So n1 gets slot 2, the failed n2 takes slot 3, and n3 gets slot 4. The run returns
// false because a build failed.
TEST_F(NotesSyncTest, SlotsCountAfterTheKeptBarsAndEveryAttemptedBuild) {
  open_bar("k1", {0, 0});
  open_bar("k2", {0, 20});
  app_->fail_builds("note-n2", "no web view");
  const bool ok = sync({note("k1"), note("n1"), note("k2"), note("n2"), note("n3")});
  EXPECT_FALSE(ok);
  EXPECT_EQ(script_of("note-n1"), "window.__WISPLET__ = { slot: 2, expand: false, placed: false, width: 140, height: 18 };");
  EXPECT_FALSE(built("note-n2"));
  EXPECT_EQ(script_of("note-n3"), "window.__WISPLET__ = { slot: 4, expand: false, placed: false, width: 140, height: 18 };");
  // The next run builds the missing bar after the four that now exist.
  EXPECT_TRUE(sync({note("k1"), note("n1"), note("k2"), note("n2"), note("n3")}));
  EXPECT_EQ(script_of("note-n2"), "window.__WISPLET__ = { slot: 4, expand: false, placed: false, width: 140, height: 18 };");
}

// A user close only hides a bar. Sync keeps that hidden bar without showing it again and counts it
// as kept, so b gets slot 1.
TEST_F(NotesSyncTest, HiddenBarsOfVisibleNotesSurviveHiddenAndCountAsKept) {
  open_bar("a", {0, 0});
  app_->user_close("note-a");
  ASSERT_TRUE(app_->window("note-a"));
  EXPECT_FALSE(app_->window("note-a")->state().visible);
  EXPECT_TRUE(sync({note("a"), note("b")}));
  EXPECT_FALSE(app_->window("note-a")->state().visible);
  EXPECT_EQ(script_of("note-b"), "window.__WISPLET__ = { slot: 1, expand: false, placed: false, width: 140, height: 18 };");
}

// The expand id and the placement each affect only the new bar whose id they name. The placement
// here names "old", which already has a bar, so a is built unplaced and b is expanded but
// unplaced.
TEST_F(NotesSyncTest, ExpandIdAndPlacementApplyOnlyToTheirOwnNewBar) {
  open_bar("old", {0, 0});
  EXPECT_TRUE(sync({note("old"), note("a"), note("b")}, "b", NotePlacement::compute("old")));
  EXPECT_EQ(script_of("note-a"), "window.__WISPLET__ = { slot: 1, expand: false, placed: false, width: 140, height: 18 };");
  EXPECT_EQ(script_of("note-b"), "window.__WISPLET__ = { slot: 2, expand: true, placed: false, width: 140, height: 18 };");
  EXPECT_EQ(built("note-a")->position, std::nullopt);
  // An expand id whose bar exists changes nothing.
  EXPECT_TRUE(sync({note("old"), note("a"), note("b")}, "old"));
  EXPECT_EQ(app_->built_windows().size(), 3u);
}

// At scale 1.5 the logical position 1076,80 becomes the physical 1614,120. A medium bar is 180 by
// 24 logical, so the next bar in the column starts at y 80 + 24 = 104, which is physical 156. A
// computed placement also builds the bar visible and marks it placed.
TEST_F(NotesSyncTest, ComputedPlacementAtScaleOneAndAHalf) {
  app_->set_monitors({monitor({{0, 0}, {1920, 1040}}, 1.5)});
  write_settings({{"barSize", "medium"}});
  ASSERT_TRUE(sync({note("a")}, "a", NotePlacement::compute("a")));
  auto first = built("note-a");
  EXPECT_EQ(first->position, (shell::LogicalPosition{1076, 80}));
  EXPECT_EQ(first->visible, true);
  EXPECT_EQ(first->inner_size, (shell::LogicalSize{180, 24}));
  EXPECT_EQ(*first->initialization_script,
            "window.__WISPLET__ = { slot: 0, expand: true, placed: true, width: 180, height: 24 };");
  auto state = app_->window("note-a")->state();
  EXPECT_TRUE(state.visible);
  EXPECT_EQ(state.position, (shell::PhysicalPosition{1614, 120}));

  ASSERT_TRUE(sync({note("a"), note("b")}, std::nullopt, NotePlacement::compute("b")));
  EXPECT_EQ(built("note-b")->position, (shell::LogicalPosition{1076, 104}));
  EXPECT_EQ(app_->window("note-b")->state().position, (shell::PhysicalPosition{1614, 156}));
}

TEST_F(NotesSyncTest, NoSpotNoMonitorOrAFailedQueryLeavesTheBarUnplaced) {
  // Work area 1040 high at scale 1: 53 bars of 18 from y = 80 down to 1034 fill the column.
  for (int i = 0; i < 53; ++i) open_bar("f" + std::to_string(i), {1756, 80 + 18 * i});
  std::vector<json> notes;
  for (int i = 0; i < 53; ++i) notes.push_back(note("f" + std::to_string(i)));
  notes.push_back(note("new"));
  ASSERT_TRUE(sync(notes, std::nullopt, NotePlacement::compute("new")));
  // With no spot, the placement is dropped entirely: the bar is built hidden, with no position and
  // placed false, and it takes the next slot, 53.
  EXPECT_EQ(built("note-new")->position, std::nullopt);
  EXPECT_EQ(built("note-new")->visible, false);
  EXPECT_EQ(script_of("note-new"),
            "window.__WISPLET__ = { slot: 53, expand: false, placed: false, width: 140, height: 18 };");

  // This second case passes no monitor, and the third makes the monitor query fail. Both must fall
  // back to a hidden, unplaced bar rather than fail the run.
  app_->set_monitors({monitor({{0, 0}, {1920, 1040}}, 1.0)}, std::nullopt);
  ASSERT_TRUE(sync({note("x")}, std::nullopt, NotePlacement::compute("x")));
  EXPECT_EQ(built("note-x")->visible, false);

  app_->set_monitors({monitor({{0, 0}, {1920, 1040}}, 1.0)});
  app_->fail_monitor_queries("monitor query failed");
  ASSERT_TRUE(sync({note("y")}, std::nullopt, NotePlacement::compute("y")));
  EXPECT_EQ(built("note-y")->visible, false);
}

// The hidden bar sits exactly at the column's first spot, x 1756 and y 80, yet the new bar is
// still given that spot.
TEST_F(NotesSyncTest, HiddenBarsDoNotBlockTheColumn) {
  auto hidden = open_bar("h", {1756, 80});
  ASSERT_TRUE(hidden->hide().ok());
  app_->flush();
  ASSERT_TRUE(sync({note("h"), note("n")}, std::nullopt, NotePlacement::compute("n")));
  EXPECT_EQ(built("note-n")->position, (shell::LogicalPosition{1756, 80}));
}

// A given position is used exactly, fractions included. The bar is built visible but unfocused,
// with placed true and expand false.
TEST_F(NotesSyncTest, APeeledBarIsBuiltVisibleWithoutFocusAtTheGivenPosition) {
  ASSERT_TRUE(sync({note("p")}, std::nullopt, NotePlacement::at("p", 666.5, 200.25)));
  auto options = built("note-p");
  EXPECT_EQ(options->position, (shell::LogicalPosition{666.5, 200.25}));
  EXPECT_EQ(options->visible, true);
  EXPECT_EQ(options->focused, false);
  EXPECT_EQ(*options->initialization_script,
            "window.__WISPLET__ = { slot: 0, expand: false, placed: true, width: 140, height: 18 };");
}

// Only newly built bars are reported to the layer's first callback, never the kept one. They are
// reported in note order, with the native id of the real window, on the UI thread. The callback
// can be reached from other threads, hence the mutex.
TEST_F(NotesSyncTest, NewBarsAreRegisteredWithTheNoteWindowLayerOnTheUiThread) {
  struct Registered {
    std::string label;
    shell::NativeWindowId id;
    bool on_ui;
  };
  std::mutex mutex;
  std::vector<Registered> registered;
  app_->manage(std::make_shared<NoteWindowLayer>(NoteWindowLayer{
      [&](shell::App& app, const std::string& label, shell::NativeWindowId id) {
        std::lock_guard lock(mutex);
        registered.push_back({label, id, app.is_ui_thread()});
      },
      {},
      {},
      {},
      {}}));
  open_bar("kept", {0, 0});
  ASSERT_TRUE(sync({note("kept"), note("a"), note("b")}));
  std::lock_guard lock(mutex);
  ASSERT_EQ(registered.size(), 2u);
  EXPECT_EQ(registered[0].label, "note-a");
  EXPECT_EQ(registered[0].id, app_->window("note-a")->state().id);
  EXPECT_EQ(registered[1].label, "note-b");
  EXPECT_TRUE(registered[0].on_ui && registered[1].on_ui);
}

// A run that is already on the UI thread posts its destroys from that thread instead of waiting on
// them, and it still builds the new bar in the same run.
TEST_F(NotesSyncTest, RunsOnTheUiThreadQueueDestroysAndStillBuild) {
  open_bar("gone", {0, 0});
  bool ok = false;
  on_ui([&] { ok = sync_note_windows(*app_, {note("a")}, std::nullopt, NotePlacement::unplaced()); });
  app_->flush();
  EXPECT_TRUE(ok);
  EXPECT_EQ(live_labels(), (std::vector<std::string>{"note-a"}));
  bool destroy_posted_from_ui = false;
  for (const auto& post : app_->posts())
    if (post.what == "destroy note-gone") destroy_posted_from_ui = post.from_ui_thread;
  EXPECT_TRUE(destroy_posted_from_ui);
}

// Three threads released together by the spin on go sync the same 20 notes, over ten rounds. Each
// round must end with exactly one window per note, every run must report success, and sync({})
// must clear them before the next round.
TEST_F(NotesSyncTest, OverlappingRunsLeaveOneBarPerNoteAndNeitherReportsAFailure) {
  std::vector<json> notes;
  for (int i = 0; i < 20; ++i) notes.push_back(note("n" + std::to_string(i)));
  for (int round = 0; round < 10; ++round) {
    std::atomic<bool> go{false};
    bool results[3] = {false, false, false};
    std::vector<std::thread> runs;
    for (int t = 0; t < 3; ++t) {
      runs.emplace_back([&, t] {
        while (!go) std::this_thread::yield();
        results[t] = sync_note_windows(*app_, notes, std::nullopt, NotePlacement::unplaced());
      });
    }
    go = true;
    for (auto& run : runs) run.join();
    EXPECT_TRUE(results[0] && results[1] && results[2]) << "round " << round;
    EXPECT_EQ(app_->windows().size(), 20u);
    ASSERT_TRUE(sync({}));
  }
}

class NotesStartupWindowsTest : public NoteWindowsTest {};

// Start-up reads the notes file and builds a bar for each visible note plus one hidden "sync"
// window that takes no script. A second call finds everything present and builds nothing.
TEST_F(NotesStartupWindowsTest, OpenNoteWindowsBuildsTheBarsAndTheSyncWindowOnce) {
  write_notes({note("a"), note("b", {{"hidden", true}})});
  EXPECT_TRUE(open_note_windows(*app_));
  EXPECT_EQ(live_labels(), (std::vector<std::string>{"note-a", "sync"}));
  auto sync_options = built("sync");
  EXPECT_EQ(sync_options->title, "Wisplet sync");
  EXPECT_EQ(sync_options->visible, false);
  EXPECT_EQ(sync_options->skip_taskbar, true);
  EXPECT_EQ(sync_options->initialization_script, std::nullopt);
  EXPECT_EQ(sync_options->browser_arguments, std::string(kBrowserArguments));

  EXPECT_TRUE(open_note_windows(*app_));
  EXPECT_EQ(app_->built_windows().size(), 2u);
}

// A missing notes file counts as success with no notes, so only the sync window is built.
TEST_F(NotesStartupWindowsTest, MissingNotesFileGivesOnlyTheSyncWindow) {
  EXPECT_TRUE(open_note_windows(*app_));
  EXPECT_EQ(live_labels(), (std::vector<std::string>{"sync"}));
}

// Start-up attempts that all failed leave no "sync" window, and the sync engine would stay off
// until the next start: the first later run that builds every bar builds it too.
TEST_F(NotesStartupWindowsTest, ALaterSuccessfulRunBuildsTheMissingSyncWindow) {
  // The sync window fails all 31 attempts. note-a is built on the first attempt and kept by the
  // others.
  write_notes({note("a")});
  app_->fail_builds("sync", "no web view", 31);
  for (int attempt = 0; attempt < 31; ++attempt) EXPECT_FALSE(open_note_windows(*app_));
  EXPECT_EQ(live_labels(), (std::vector<std::string>{"note-a"}));

  app_->fail_builds("note-b", "no web view");
  EXPECT_FALSE(sync_note_windows(*app_, {note("a"), note("b")}, std::nullopt, NotePlacement::unplaced()));
  EXPECT_EQ(live_labels(), (std::vector<std::string>{"note-a"}));  // a run that failed builds nothing more
  // This run builds every bar, so it also builds the sync window that start-up never got.
  EXPECT_TRUE(sync_note_windows(*app_, {note("a"), note("b")}, std::nullopt, NotePlacement::unplaced()));
  EXPECT_EQ(live_labels(), (std::vector<std::string>{"note-a", "note-b", "sync"}));
  EXPECT_EQ(built("sync")->title, "Wisplet sync");
}

// Sync runs build the sync window only after start-up has tried to build it.
TEST_F(NotesSyncTest, RunsBeforeTheStartUpWindowsBuildNoSyncWindow) {
  EXPECT_TRUE(sync({note("a")}));
  EXPECT_EQ(live_labels(), (std::vector<std::string>{"note-a"}));
}

// Unparsable notes make start-up fail before any window is built. A failed build of the sync
// window or of a bar each makes it return false so the caller retries, while the windows that were
// built stay.
TEST_F(NotesStartupWindowsTest, UnreadableNotesTouchNoWindowAndFailedBuildsAskForARetry) {
  write_file("notes.json", "{not json");
  EXPECT_FALSE(open_note_windows(*app_));
  EXPECT_TRUE(app_->built_windows().empty());

  write_notes({note("a")});
  app_->fail_builds("sync", "no web view");
  EXPECT_FALSE(open_note_windows(*app_));
  EXPECT_EQ(live_labels(), (std::vector<std::string>{"note-a"}));
  app_->fail_builds("note-b", "no web view");
  write_notes({note("a"), note("b")});
  // Unlike a sync run, start-up builds the sync window even though note-b failed in the same call.
  EXPECT_FALSE(open_note_windows(*app_));
  EXPECT_EQ(live_labels(), (std::vector<std::string>{"note-a", "sync"}));
  EXPECT_TRUE(open_note_windows(*app_));
}

// Any label that starts with "note-" is a bar, including the bare "note-". A close request hides
// these bars, while "library" and "note" are really closed.
TEST_F(NoteWindowsTest, CloseRequestsHideBarsAndCloseEverythingElse) {
  open_bar("a", {0, 0});
  open_bar("", {0, 30});
  open_window(labelled("library"));
  open_window(labelled("note"));
  for (const char* label : {"note-a", "note-", "library", "note"}) app_->user_close(label);
  app_->flush();
  EXPECT_EQ(live_labels(), (std::vector<std::string>{"note-a", "note-"}));
  EXPECT_FALSE(app_->window("note-a")->state().visible);
  EXPECT_FALSE(app_->window("note-")->state().visible);
}

}  // namespace
}  // namespace wisplet::notes
