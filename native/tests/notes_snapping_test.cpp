// The note-window layer on the headless shell: bars registered by the window set snap while they
// are dragged and through snap_note, a wake message redraws the visible bars once, and a watchdog
// cycle lifts covered bars that should be on top.

#include <atomic>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "app/app_hooks.h"
#include "app/invoke_dispatcher.h"
#include "app/setup_app.h"
#include "notes/note_snapping.h"
#include "notes/note_window_layer.h"
#include "notes/snap_flag.h"
#include "notes/topmost_watchdog.h"
#include "notes_fixture.h"

namespace wisplet::notes {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using shell::PhysicalPosition;
using shell::headless::PageAnswer;
using testing_support::monitor;
using testing_support::note;
using testing_support::NoteWindowsTest;

constexpr std::uint64_t kT0 = 1'765'000'000'000;

class SnappingTest : public NoteWindowsTest {
 protected:
  shell::BuildPlan plan() override {
    auto plan = NoteWindowsTest::plan();
    plan.invoke_handler = app::invoke_dispatcher;
    return plan;
  }

  void SetUp() override {
    NoteWindowsTest::SetUp();
    app_->set_monitors({monitor({{0, 0}, {1920, 1040}}, 1.0)});
    NoteWindowLayerParts parts;
    parts.now_ms = [this] { return now_.load(); };
    parts.redraw_delay = 0ms;
    // The redraw runs at once on the thread that fired it, so a test sees it when wake() returns.
    parts.start_thread = [this](std::function<void()> body) {
      ++redraw_threads_;
      body();
    };
    install_note_window_layer(*app_, parts);
    app_->manage(std::make_shared<app::WindowCommandBodies>());
    app::connect_window_hooks(*app_, app::SetupParts{});
  }

  void TearDown() override {
    SNAP_ENABLED = true;
    NoteWindowsTest::TearDown();
  }

  // Bars built and registered by the window set, then shown at these positions.
  void bars(const std::vector<std::pair<std::string, PhysicalPosition>>& at, std::vector<json> notes = {}) {
    if (notes.empty())
      for (const auto& [id, position] : at) notes.push_back(note(id));
    ASSERT_TRUE(sync_note_windows(*app_, notes, std::nullopt, NotePlacement::unplaced()));
    app_->flush();  // the queued registrations
    for (const auto& [id, position] : at) {
      auto window = app_->window("note-" + id);
      ASSERT_TRUE(window) << id;
      ASSERT_TRUE(window->set_position(position).ok());
      ASSERT_TRUE(window->show().ok());
    }
    app_->flush();
  }

  // Where the drags moved `label`, from this point on.
  std::vector<PhysicalPosition> moves_of(const std::string& label, std::size_t from) {
    std::vector<PhysicalPosition> found;
    auto all = app_->moves();
    for (std::size_t i = from; i < all.size(); ++i)
      if (all[i].label == label) found.push_back(all[i].position);
    return found;
  }

  std::vector<PhysicalPosition> drag(const std::string& label, std::vector<PhysicalPosition> path) {
    std::size_t from = app_->moves().size();
    app_->user_drag(label, path);
    return moves_of(label, from);
  }

  PageAnswer call(const std::string& command, json args) {
    auto answer = app_->page_call("note-a", command, std::move(args));
    if (answer.wait_for(10s) != std::future_status::ready) {
      ADD_FAILURE() << command << " got no answer";
      return {};
    }
    return answer.get();
  }

  NoteWindowLayer& layer() { return *app_->try_state<NoteWindowLayer>(); }
  PhysicalPosition where(const std::string& label) { return app_->window(label)->state().position; }
  int redraws(const std::string& label) { return app_->window(label)->state().redraws; }

  std::atomic<std::uint64_t> now_{kT0};
  std::atomic<int> redraw_threads_{0};
};

using P = PhysicalPosition;

TEST_F(SnappingTest, ADragFollowsTheCursorAndSnapsFromTheCursorEveryStep) {
  bars({{"a", {500, 500}}, {"b", {800, 300}}});
  // Grabbed 10 px right of and 5 px below the corner.
  auto moves = drag("note-a", {{510, 505}, {300, 305}, {22, 305}, {30, 305}, {840, 330}, {840, 200}});
  EXPECT_EQ(moves, (std::vector<P>{
                       {290, 300},  // nothing near
                       {0, 300},    // 12 px from the work area's left edge
                       {20, 300},   // 20 px from the cursor's place: off again, not held by the last snap
                       {830, 318},  // 7 px below b: under it
                       {830, 195},  // away
                   }));
}

TEST_F(SnappingTest, AnotherBarIsATargetWhereItWasLastMovedAndAtItsLastSize) {
  bars({{"a", {500, 500}}, {"b", {800, 300}}});
  ASSERT_TRUE(app_->window("note-b")->set_position({900, 100}).ok());
  ASSERT_TRUE(app_->window("note-b")->set_size({360, 200}).ok());  // expanded into a panel
  app_->flush();
  // 6 px below the panel's bottom (100 + 200), with the panel's left edge 4 px away.
  EXPECT_EQ(drag("note-a", {{510, 505}, {914, 311}}), (std::vector<P>{{900, 300}}));
}

// A backend whose proposals lag behind: the layer places the bar from the cursor all the same.
class LaggingProposalTest : public SnappingTest {
 protected:
  shell::BuildPlan plan() override {
    auto plan = SnappingTest::plan();
    plan.window_event_listeners.insert(
        plan.window_event_listeners.begin(), [](shell::App&, shell::Window&, shell::WindowEvent& event) {
          if (event.kind() != shell::WindowEvent::Kind::Moving) return;
          auto& rect = event.proposed();
          rect = {rect.left - 100, rect.top - 100, rect.right - 100, rect.bottom - 100};
        });
    return plan;
  }
};

TEST_F(LaggingProposalTest, TheProposalIsRewrittenFromTheCursorAtTheOffsetWhereTheDragBegan) {
  bars({{"a", {500, 500}}});
  EXPECT_EQ(drag("note-a", {{510, 505}, {700, 705}, {22, 305}}), (std::vector<P>{{690, 700}, {0, 300}}));
}

TEST_F(SnappingTest, ThresholdFollowsTheMonitorScale) {
  app_->set_monitors({monitor({{0, 0}, {1920, 1040}}, 1.5)});
  bars({{"a", {500, 500}}});
  EXPECT_EQ(drag("note-a", {{510, 505}, {28, 505}, {29, 505}}), (std::vector<P>{{0, 500}, {19, 500}}));
}

TEST_F(SnappingTest, HiddenAndUnregisteredBarsAreNoTargetsAndUnregisteredBarsDoNotSnap) {
  bars({{"a", {500, 500}}, {"b", {800, 300}}});
  auto stray = open_bar("stray", {1200, 600});  // built outside the window set: never registered
  ASSERT_TRUE(app_->window("note-b")->hide().ok());
  app_->flush();
  EXPECT_EQ(drag("note-a", {{510, 505}, {840, 330}}), (std::vector<P>{{830, 325}}));      // b hidden
  EXPECT_EQ(drag("note-a", {{840, 330}, {1240, 628}}), (std::vector<P>{{1230, 623}}));   // 5 px below stray
  EXPECT_EQ(drag("note-stray", {{1210, 605}, {15, 605}}), (std::vector<P>{{5, 600}}));   // 5 px from the edge
}

TEST_F(SnappingTest, WithControlHeldOnlyTheWorkAreaCounts) {
  bars({{"a", {500, 500}}, {"b", {800, 300}}});
  app_->set_control_key(true);
  EXPECT_EQ(drag("note-a", {{510, 505}, {840, 330}, {18, 330}}), (std::vector<P>{{830, 325}, {0, 325}}));
}

TEST_F(SnappingTest, WithSnappingOffBarsFollowTheCursorAndSnapNoteMovesNothing) {
  bars({{"a", {5, 5}}, {"b", {800, 300}}});
  SNAP_ENABLED = false;
  EXPECT_EQ(drag("note-a", {{15, 10}, {27, 10}, {840, 328}}), (std::vector<P>{{17, 5}, {830, 323}}));
  std::size_t before = app_->moves().size();
  PageAnswer answer = call("snap_note", {{"id", "a"}});
  EXPECT_TRUE(answer.ok);
  app_->flush();
  EXPECT_EQ(app_->moves().size(), before);
}

TEST_F(SnappingTest, SnapNoteSnapsTheBarWhereItStandsAndAnswersNullForAnyId) {
  bars({{"a", {300, 5}}, {"b", {800, 300}}});
  PageAnswer answer = call("snap_note", {{"id", "a"}});
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.value, json(nullptr));
  app_->flush();
  EXPECT_EQ(where("note-a"), (P{300, 0}));

  std::size_t before = app_->moves().size();
  for (const json& args : {json{{"id", "no-such-note"}}, json{{"id", std::string(10 << 20, 'x')}},
                           json{{"id", "a"}}}) {  // already snapped: no move
    answer = call("snap_note", args);
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.value, json(nullptr));
  }
  for (const auto& [args, text] : std::vector<std::pair<json, std::string>>{
           {{{"id", 5}}, "invalid args `id` for command `snap_note`: invalid type: integer `5`, expected a string"},
           {json::object(), "invalid args `id` for command `snap_note`: command snap_note missing required key id"}}) {
    answer = call("snap_note", args);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, text);
  }
  app_->flush();
  EXPECT_EQ(app_->moves().size(), before);
}

TEST_F(SnappingTest, OneWakeMessageToTenBarsRedrawsEachVisibleBarOnce) {
  std::vector<std::pair<std::string, PhysicalPosition>> ten;
  for (int i = 0; i < 10; ++i) ten.push_back({"n" + std::to_string(i), {100, 30 * i}});
  bars(ten);
  open_window(labelled("library", true));
  ASSERT_TRUE(app_->window("note-n9")->hide().ok());

  // Before the set-up hook installs the handler a message only moves the clock.
  app_->wake(shell::WakeReason::DisplayChanged);
  layer().set_wake_handler(*app_);
  now_ = kT0 + 2000;
  app_->wake(shell::WakeReason::Resumed);
  EXPECT_EQ(redraw_threads_.load(), 0);

  now_ = kT0 + 5000;
  app_->wake(shell::WakeReason::DisplayChanged);
  EXPECT_EQ(redraw_threads_.load(), 1);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(redraws("note-n" + std::to_string(i)), 1) << i;
  EXPECT_EQ(redraws("note-n9"), 0);
  EXPECT_EQ(redraws("library"), 0);

  now_ = kT0 + 7999;
  app_->wake(shell::WakeReason::SessionUnlocked);
  EXPECT_EQ(redraw_threads_.load(), 1);
  now_ = kT0 + 10999;
  app_->wake(shell::WakeReason::SessionUnlocked);
  EXPECT_EQ(redraw_threads_.load(), 2);
  EXPECT_EQ(redraws("note-n0"), 2);
}

TEST_F(SnappingTest, TheRegistryHoldsEachLiveBarOnceUnderItsOwnIdUntilForgotten) {
  auto a = open_window(labelled("note-a", true));
  auto b = open_window(labelled("note-b", true));
  ASSERT_TRUE(a && b);
  NoteSnapping snapping;
  on_ui([&] {
    auto id_a = a->native_id().value();
    auto id_b = b->native_id().value();
    snapping.register_bar(*app_, "note-a", id_a);
    snapping.register_bar(*app_, "note-a", id_a);     // again: no duplicate
    snapping.register_bar(*app_, "note-b", id_a);     // not b's id: the label was taken over
    snapping.register_bar(*app_, "note-gone", id_b);  // no such window any more
    snapping.register_bar(*app_, "note-b", id_b);
    EXPECT_EQ(snapping.registered_labels(), (std::vector<std::string>{"note-a", "note-b"}));
    snapping.forget(*a);
    EXPECT_EQ(snapping.registered_labels(), (std::vector<std::string>{"note-b"}));
    EXPECT_FALSE(snapping.is_registered(*a));
    EXPECT_TRUE(snapping.is_registered(*b));
  });
}

// --- the watchdog ---

TEST(EffectiveOnTop, TheFirstMatchingNotesBoolElseTheSetting) {
  const std::vector<json> notes = {
      {{"id", "a"}, {"onTop", false}}, {{"id", "a"}, {"onTop", true}}, {{"id", "b"}},
      {{"id", "c"}, {"onTop", "yes"}}, {{"id", 5}, {"onTop", false}},   "junk",
      {{"id", "d"}, {"onTop", true}, {"deleted", true}, {"hidden", true}},
  };
  struct Row {
    const char* id;
    bool setting;
    bool on_top;
  };
  for (Row row : {Row{"a", true, false}, Row{"b", false, false}, Row{"b", true, true}, Row{"c", false, false},
                  Row{"5", true, true}, Row{"zz", false, false}, Row{"zz", true, true}, Row{"d", false, true}}) {
    EXPECT_EQ(effective_on_top(notes, row.id, row.setting), row.on_top) << row.id << " " << row.setting;
  }
}

class WatchdogTest : public SnappingTest {
 protected:
  // Bars a (no onTop), b (onTop false) and c (onTop true), a stray "note-x" without a note and the
  // library, all under one ordinary window that covers them. Bars still in the above band stay
  // above it, as a window manager keeps them.
  void SetUp() override {
    SnappingTest::SetUp();
    write_notes({note("a"), note("b", {{"onTop", false}}), note("c", {{"onTop", true}})});
    bars({{"a", {100, 100}}, {"b", {100, 130}}, {"c", {100, 160}}},
         {note("a"), note("b", {{"onTop", false}}), note("c", {{"onTop", true}})});
    open_bar("x", {100, 190});
    open_window(labelled("library", true));
  }

  // Drops the on-top state of these bars, as another program may, and covers every window.
  void cover_all_but_the_above_band(const std::vector<std::string>& dropped) {
    for (const auto& label : dropped) ASSERT_TRUE(app_->window(label)->set_always_on_top(false).ok());
    app_->flush();
    shell::DesktopWindow cover;
    cover.rect = {0, 0, 800, 600};
    cover.visible = true;
    std::size_t above = 0;
    for (const auto& label : {"note-a", "note-b", "note-c", "note-x", "library"}) {
      if (app_->window(label)->state().always_on_top) app_->restack(label, above++);
    }
    app_->add_foreign_window(cover, above);
  }

  std::vector<std::string> raised_labels() {
    std::vector<std::string> labels;
    for (auto id : app_->raised())
      for (const auto& label : {"note-a", "note-b", "note-c", "note-x", "library"})
        if (app_->window(label)->state().id == id) labels.push_back(label);
    return labels;
  }
};

TEST_F(WatchdogTest, LiftsOnlyCoveredBarsThatShouldBeOnTopWithoutMovingOrFocusingThem) {
  cover_all_but_the_above_band({"note-a", "note-b"});
  auto before_a = app_->window("note-a")->state();
  run_watchdog_cycle(*app_);  // from a worker thread: the test and the raise are posted
  app_->flush();
  // a lost its state; x follows the setting; b's note is not on top; c is still above the cover.
  EXPECT_EQ(raised_labels(), (std::vector<std::string>{"note-a", "note-x"}));
  auto after_a = app_->window("note-a")->state();
  EXPECT_EQ(after_a.position, before_a.position);
  EXPECT_EQ(after_a.inner_size, before_a.inner_size);
  EXPECT_FALSE(after_a.focused);
  EXPECT_TRUE(after_a.always_on_top);
}

TEST_F(WatchdogTest, WithAlwaysOnTopOffOnlyNotesMarkedOnTopAreLifted) {
  write_settings({{"alwaysOnTop", false}});
  cover_all_but_the_above_band({"note-a", "note-c"});
  run_watchdog_cycle(*app_);
  app_->flush();
  EXPECT_EQ(raised_labels(), (std::vector<std::string>{"note-c"}));
}

TEST_F(WatchdogTest, AnUnreadableNotesFileSkipsTheCycle) {
  cover_all_but_the_above_band({"note-a", "note-c"});
  write_file("notes.json", "[{\"id\": ");
  run_watchdog_cycle(*app_);
  app_->flush();
  EXPECT_TRUE(app_->raised().empty());
}

}  // namespace
}  // namespace wisplet::notes
