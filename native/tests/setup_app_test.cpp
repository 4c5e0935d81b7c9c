// The set-up hook on the headless shell: first start, snap flag, tray, start-up windows with their
// retry thread, the reopen marker, the background work and the connection of the window commands.

#include <chrono>
#include <condition_variable>
#include <thread>

#include "app/app_hooks.h"
#include "app/invoke_dispatcher.h"
#include "app/setup_app.h"
#include "app/startup.h"
#include "app/tray.h"
#include "notes/note_window_layer.h"
#include "notes/snap_flag.h"
#include "notes_fixture.h"
#include "store/store_hooks.h"

namespace wisplet::app {
namespace {

using namespace notes::testing_support;
using namespace std::chrono_literals;

// Counts what the hook's parts were asked to do; waits for the retry thread's outcome.
struct Recorder {
  // The mutex guards pauses and lines, which the retry thread writes while the test reads them.
  std::mutex mutex;
  std::condition_variable changed;
  int pauses = 0;
  std::vector<std::string> lines;

  void pause() {
    std::lock_guard lock(mutex);
    ++pauses;
    // Notifying on every change lets wait_for_line wake as soon as a report arrives.
    changed.notify_all();
  }
  void report(std::string_view line) {
    std::lock_guard lock(mutex);
    lines.emplace_back(line);
    changed.notify_all();
  }
  bool wait_for_line() {
    std::unique_lock lock(mutex);
    // Returns false if no line arrives within ten seconds, so an ASSERT on it fails instead of
    // hanging the test.
    return changed.wait_for(lock, 10s, [&] { return !lines.empty(); });
  }
};

class SetupAppTest : public NoteWindowsTest {
 protected:
  // The fixture's plan gets the single-instance plugin, the app's invoke dispatcher, and the store
  // hooks, window hooks and window command bodies that setup_app fills in and the later checks
  // read back.
  shell::BuildPlan plan() override {
    shell::BuildPlan plan = NoteWindowsTest::plan();
    plan.plugins.push_back(shell::SingleInstanceSpec{on_second_instance});
    plan.invoke_handler = invoke_dispatcher;
    plan.install_state.push_back([](shell::App& app) {
      app.manage(std::make_shared<store::StoreHooks>());
      app.manage(std::make_shared<WindowHooks>());
      app.manage(std::make_shared<WindowCommandBodies>());
    });
    return plan;
  }

  SetupParts parts() {
    SetupParts parts;
    // The tray gets the id "main". Tests that run setup more than once swap this builder out,
    // because a tray can be built only once per app.
    parts.build_tray = [](shell::App& app) {
      shell::TrayOptions tray;
      tray.id = "main";
      return app.build_tray(tray);
    };
    // Retry pauses are only counted here, which lets the tests compare the number of retries.
    parts.retry_pause = [this] { recorder_.pause(); };
    parts.report = [this](std::string_view line) { recorder_.report(line); };
    return parts;
  }

  Result<void> run_setup(const SetupParts& setup_parts) {
    Result<void> result;
    // setup_app runs on the UI thread, and flush then runs the work it queued before the result is
    // checked.
    on_ui([&] { result = setup_app(*app_, setup_parts); });
    app_->flush();
    return result;
  }

  std::vector<std::string> bar_labels() {
    std::vector<std::string> labels;
    // Bar windows are those whose label starts with "note-".
    for (const auto& label : live_labels())
      if (label.starts_with("note-")) labels.push_back(label);
    return labels;
  }

  bool wait_for_window(const std::string& label) {
    // Polls up to 1000 times 5 ms, because the retry thread builds windows apart from the caller.
    for (int i = 0; i < 1000 && !app_->window(label); ++i) std::this_thread::sleep_for(5ms);
    return app_->window(label) != nullptr;
  }

  Recorder recorder_;
};

TEST_F(SetupAppTest, FirstStartWritesExactlyTheWelcomeNoteAndShowsItsBar) {
  // The data folder does not exist yet, so setup has to create it before writing the welcome note.
  const auto fresh = data_dir_ / "not" / "there";
  app_->set_data_dir(fresh);
  ASSERT_TRUE(run_setup(parts()).ok());
  std::ifstream file(fresh / "notes.json");
  const json notes = json::parse(file);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0]["tags"], json::array({"시작하기"}));
  const std::string body = notes[0]["body"];
  // The welcome body must match kWelcomeBody exactly: 334 bytes with three line breaks.
  EXPECT_EQ(body.size(), 334u);
  EXPECT_EQ(body, kWelcomeBody);
  EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 3);
  EXPECT_NE(body.find("새 메모 \xC2\xB7 전체 노트 보기 \xC2\xB7 종료"), std::string::npos);
  // A single bar opens, labelled with the welcome note's id.
  EXPECT_EQ(bar_labels(), (std::vector<std::string>{"note-" + notes[0]["id"].get<std::string>()}));
  EXPECT_TRUE(app_->window("sync"));
  EXPECT_TRUE(app_->tray());
}

TEST_F(SetupAppTest, AnExistingNotesFileIsLeftAloneEvenWhenEmpty) {
  write_file("notes.json", "[]");
  ASSERT_TRUE(run_setup(parts()).ok());
  std::ifstream file(data_dir_ / "notes.json");
  // An existing file stays byte for byte even when it holds no notes, and then only the sync
  // window opens.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "[]");
  EXPECT_TRUE(bar_labels().empty());
  EXPECT_EQ(live_labels(), (std::vector<std::string>{"sync"}));
}

// A notes file in a folder that is not mounted yet: a welcome note written over the link would
// detach the notes from it. The link stays, and the library window says what is wrong.
TEST_F(SetupAppTest, ANotesFileThatCannotBeLookedUpGetsNoWelcomeNoteAndOpensTheLibrary) {
  const auto target = data_dir_ / "not-mounted" / "notes.json";
  std::filesystem::create_symlink(target, data_dir_ / "notes.json");
  ASSERT_TRUE(run_setup(parts()).ok());
  EXPECT_TRUE(std::filesystem::is_symlink(data_dir_ / "notes.json"));
  // The missing folder behind the link is not created.
  EXPECT_FALSE(std::filesystem::exists(target.parent_path()));
  EXPECT_TRUE(bar_labels().empty());
  EXPECT_TRUE(app_->window("library"));
  EXPECT_TRUE(restarts().empty());
  // The retries keep failing on the missing target; wait for them to give up, so the retry
  // thread is done with the app before the test tears it down.
  ASSERT_TRUE(recorder_.wait_for_line());
}

TEST_F(SetupAppTest, TemporariesOfAKilledWriteAreRemovedAtStart) {
  write_file("notes.json", "[]");
  // Leftover .tmp files for both notes and settings are deleted at start, while the .bak file
  // stays.
  write_file("notes.json.tmp.4242-0-0badc0de", "[{\"half");
  write_file("settings.json.tmp.4242-1-0badc0de", "{");
  write_file("notes.json.bak", "kept");
  ASSERT_TRUE(run_setup(parts()).ok());
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(data_dir_))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"notes.json", "notes.json.bak"}));
}

TEST_F(SetupAppTest, SnapFlagFollowsOnlyABooleanSetting) {
  struct Case {
    std::optional<std::string> settings_file;
    bool expected;
  };
  // Only a boolean false turns snapping off. The string "false", true, an empty object, text that
  // is not JSON and a missing file all leave it on.
  for (const Case& c : std::vector<Case>{{R"({"snap": false})", false},
                                         {R"({"snap": "false"})", true},
                                         {R"({"snap": true})", true},
                                         {R"({})", true},
                                         {"not json", true},
                                         {std::nullopt, true}}) {
    // The flag starts at the opposite of the expected value, so each case proves that setup wrote
    // it.
    notes::SNAP_ENABLED = !c.expected;
    std::filesystem::remove(data_dir_ / "settings.json");
    if (c.settings_file) write_file("settings.json", *c.settings_file);
    write_file("notes.json", "[]");
    auto no_tray = parts();  // the tray can be built only once per app
    no_tray.build_tray = [](shell::App&) -> Result<void> { return {}; };
    ASSERT_TRUE(run_setup(no_tray).ok()) << c.settings_file.value_or("(none)");
    EXPECT_EQ(notes::SNAP_ENABLED.load(), c.expected) << c.settings_file.value_or("(none)");
  }
  // The flag is global, so it is put back for the tests that follow.
  notes::SNAP_ENABLED = true;
}

TEST_F(SetupAppTest, ATrayThatCannotBeBuiltEndsTheHookBeforeAnyWindow) {
  auto failing = parts();
  // The tray's error becomes setup's own error, returned before any window is built.
  failing.build_tray = [](shell::App&) -> Result<void> { return error("no tray host"); };
  auto result = run_setup(failing);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "no tray host");
  EXPECT_TRUE(app_->built_windows().empty());
}

TEST_F(SetupAppTest, FailedStartUpWindowsAreRetriedThenTheMarkedWindowOpens) {
  write_notes({note("a")});
  write_file("reopen", "settings");
  app_->fail_builds("sync", "no web view", 3);  // the first try and two retries
  // Three failed builds of sync mean three retry pauses, after which the sync window and bar
  // note-a exist, the marked settings window opens, the marker is removed and nothing is reported.
  ASSERT_TRUE(run_setup(parts()).ok());
  ASSERT_TRUE(wait_for_window("settings"));
  EXPECT_EQ(recorder_.pauses, 3);
  EXPECT_EQ(bar_labels(), (std::vector<std::string>{"note-a"}));
  EXPECT_TRUE(app_->window("sync"));
  EXPECT_FALSE(std::filesystem::exists(data_dir_ / "reopen"));
  EXPECT_TRUE(recorder_.lines.empty());
}

TEST_F(SetupAppTest, ThirtyFailedAttemptsGiveUpWithOneLineAndKeepTheMarker) {
  // A broken notes file makes every attempt fail, so the retries stop after 30 pauses with one
  // reported line, keep the marker and leave settings closed.
  write_file("notes.json", "{broken");
  write_file("reopen", "settings");
  ASSERT_TRUE(run_setup(parts()).ok());
  ASSERT_TRUE(recorder_.wait_for_line());
  // Locked before reading, because the retry thread writes these fields.
  std::lock_guard lock(recorder_.mutex);
  EXPECT_EQ(recorder_.pauses, 30);
  EXPECT_EQ(recorder_.lines,
            (std::vector<std::string>{"could not create windows; giving up until the next attempt"}));
  EXPECT_TRUE(std::filesystem::exists(data_dir_ / "reopen"));
  EXPECT_FALSE(app_->window("settings"));
  // The user is told at once: the library window shows why there are no bars.
  ASSERT_EQ(app_->built_windows().size(), 1u);
  EXPECT_EQ(app_->built_windows()[0].label, "library");
  EXPECT_TRUE(restarts().empty());
}

TEST_F(SetupAppTest, ReopenMarkerIsObeyedOnceAndOnlyForExactLabels) {
  struct Case {
    std::string marker;
    std::optional<std::string> opened;
  };
  // Only the exact labels library and settings open a window. A trailing newline, a leading space
  // or an unknown label opens nothing, and the marker file is deleted in every case.
  for (const Case& c : std::vector<Case>{{"library", "library"},
                                         {"settings", "settings"},
                                         {"library\n", std::nullopt},
                                         {" settings", std::nullopt},
                                         {"tip", std::nullopt},
                                         {"", std::nullopt}}) {
    write_file("reopen", c.marker);
    reopen_marked_window(*app_, parts());
    EXPECT_FALSE(std::filesystem::exists(data_dir_ / "reopen")) << c.marker;
    std::vector<std::string> expected;
    if (c.opened) expected.push_back(*c.opened);
    EXPECT_EQ(live_labels(), expected) << c.marker;
    // All windows are destroyed between cases, so each case starts with no live labels.
    for (const auto& window : app_->windows()) ASSERT_TRUE(window->destroy().ok());
    app_->flush();
  }
  // No marker: nothing at all.
  reopen_marked_window(*app_, parts());
  EXPECT_TRUE(live_labels().empty());
}

TEST_F(SetupAppTest, AMarkedWindowThatCannotBeBuiltIsReportedWithoutRestart) {
  write_file("reopen", "settings");
  app_->fail_builds("settings", "no web view");
  reopen_marked_window(*app_, parts());
  // A marked window that cannot be built gives one report line naming it and the build error, the
  // marker is still removed, and no restart is requested.
  EXPECT_EQ(recorder_.lines, (std::vector<std::string>{"reopen settings failed: no web view"}));
  EXPECT_FALSE(std::filesystem::exists(data_dir_ / "reopen"));
  EXPECT_TRUE(restarts().empty());
}

TEST_F(SetupAppTest, WatchdogAndWakeHandlerRunOnlyWhenTheLayerProvidesThem) {
  write_file("notes.json", "[]");
  // With no NoteWindowLayer managed, setup starts neither the watchdog nor the wake handler, and
  // still succeeds.
  ASSERT_TRUE(run_setup(parts()).ok());  // no layer: nothing to start, and no failure

  std::promise<bool> watchdog_ran;
  std::atomic<int> wake_installs{0};
  // The layer's second member records whether it ran off the UI thread, and its third counts how
  // often it is installed.
  app_->manage(std::make_shared<notes::NoteWindowLayer>(notes::NoteWindowLayer{
      {},
      [&](shell::App& app) { watchdog_ran.set_value(!app.is_ui_thread()); },
      [&](shell::App&) { ++wake_installs; },
      {},
      {}}));
  auto again = parts();
  // This second setup run cannot build the tray again, so the tray builder does nothing.
  again.build_tray = [](shell::App&) -> Result<void> { return {}; };
  ASSERT_TRUE(run_setup(again).ok());
  auto ran = watchdog_ran.get_future();
  ASSERT_EQ(ran.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(ran.get());  // on a thread of its own
  EXPECT_EQ(wake_installs.load(), 1);
}

TEST_F(SetupAppTest, WindowCommandsSecondLaunchAndStoreHooksAreConnected) {
  write_notes({note("a"), note("b")});
  ASSERT_TRUE(run_setup(parts()).ok());
  ASSERT_TRUE(app_->window("note-a")->show().ok());
  app_->flush();

  auto answer = [&](std::string command, json args = json::object()) {
    auto future = app_->page_call("note-a", std::move(command), std::move(args));
    EXPECT_EQ(future.wait_for(10s), std::future_status::ready);
    return future.get();
  };
  // With only note-a shown, note_rects answers a single rect, for a.
  auto rects = answer("note_rects");
  ASSERT_TRUE(rects.ok) << rects.value;
  EXPECT_EQ(rects.value.size(), 1u);
  EXPECT_EQ(rects.value[0]["id"], "a");
  // The page gets the keys in the record's own order, not sorted.
  EXPECT_TRUE(rects.text.starts_with(R"([{"id":"a","x":)")) << rects.text;
  auto arranged = answer("arrange_notes", {{"mode", "right"}});
  EXPECT_TRUE(arranged.ok) << arranged.value;
  // A move given with two elements is refused with a message that names the NoteMove struct and
  // its three elements.
  auto bad_moves = answer("move_notes", {{"moves", json::array({json::array({"a", 1})})}});
  EXPECT_FALSE(bad_moves.ok);
  EXPECT_EQ(bad_moves.value, "invalid args `moves` for command `move_notes`: invalid length 2, "
                             "expected struct NoteMove with 3 elements");
  // snap_note is not registered, so the dispatcher answers that it was not found.
  auto snap = answer("snap_note", {{"id", "a"}});
  EXPECT_FALSE(snap.ok);
  EXPECT_EQ(snap.value, "Command snap_note not found");
  auto opened = answer("open_settings");
  EXPECT_TRUE(opened.ok);
  EXPECT_TRUE(app_->window("settings"));
  // peel_note answers the new note's id, and a bar window exists for it.
  auto peeled = answer("peel_note", {{"from", "a"}, {"x", 10}, {"y", 20}});
  ASSERT_TRUE(peeled.ok) << peeled.value;
  EXPECT_TRUE(app_->window("note-" + peeled.value.get<std::string>()));

  // A second launch with program name and working folder opens the library window.
  app_->second_launch({"wisplet"}, "/");
  app_->flush();
  EXPECT_TRUE(app_->window("library"));

  auto* hooks = app_->try_state<store::StoreHooks>();
  ASSERT_TRUE(hooks && hooks->sync_note_windows && hooks->restart_app && hooks->set_snap_enabled);
  // Syncing to the single note c replaces the open bars, leaving only note-c.
  EXPECT_TRUE(hooks->sync_note_windows({note("c")}, std::nullopt, notes::NotePlacement::unplaced()));
  app_->flush();
  EXPECT_EQ(bar_labels(), (std::vector<std::string>{"note-c"}));
  hooks->set_snap_enabled(false);
  EXPECT_FALSE(notes::SNAP_ENABLED.load());
  // Snapping is turned back on before restart, and restart_app records one restart with no
  // argument.
  hooks->set_snap_enabled(true);
  hooks->restart_app();
  EXPECT_EQ(restarts(), (std::vector<std::optional<std::string>>{std::nullopt}));
}


TEST_F(SetupAppTest, TrayMenuActsOnTheBarsAndOpensTheWindows) {
  // a has the later updatedAt (2), b the earlier (1).
  write_notes({note("a", {{"updatedAt", 2}}), note("b", {{"updatedAt", 1}})});
  auto real_tray = parts();
  // The real tray builder is used, so that the menu ids given to tray_menu act.
  real_tray.build_tray = build_tray;
  ASSERT_TRUE(run_setup(real_tray).ok());
  for (const char* label : {"note-a", "note-b"}) ASSERT_TRUE(app_->window(label)->show().ok());
  app_->flush();

  app_->tray_menu("hide");
  app_->flush();
  EXPECT_FALSE(app_->window("note-a")->state().visible);
  app_->tray_menu("show");
  app_->flush();
  EXPECT_TRUE(app_->window("note-a")->state().visible);
  EXPECT_TRUE(app_->window("note-b")->state().visible);
  app_->tray_menu("arrange");
  app_->flush();
  // After arranging, both bars share x 1764, with a at y 16 above b at y 34.
  EXPECT_EQ(app_->window("note-a")->state().position, (shell::PhysicalPosition{1764, 16}));
  EXPECT_EQ(app_->window("note-b")->state().position, (shell::PhysicalPosition{1764, 34}));

  app_->tray_menu("new");
  app_->flush();
  // The tray's new note is appended third to the notes file.
  const json notes = read_json_file("notes.json");
  ASSERT_EQ(notes.size(), 3u);
  const std::string label = "note-" + notes[2]["id"].get<std::string>();
  ASSERT_TRUE(app_->window(label));
  // A new bar goes to the right-hand column, 24 from the right and below the bars there.
  EXPECT_TRUE(app_->window(label)->state().visible);
  EXPECT_EQ(app_->window(label)->state().position, (shell::PhysicalPosition{1756, 80}));

  app_->tray_menu("library");
  app_->tray_menu("settings");
  app_->flush();
  EXPECT_TRUE(app_->window("library"));
  EXPECT_TRUE(app_->window("settings"));
}

// The tray's new note into a file that cannot be read: nothing is stored, and instead of doing
// nothing the tray shows the library window, which tells why.
TEST_F(SetupAppTest, TrayNewNoteThatCannotBeStoredShowsTheLibrary) {
  // The broken file opens the library window at setup. Once the user closes it, the tray's new
  // note brings it back and leaves the file unchanged.
  write_file("notes.json", "{broken");
  auto real_tray = parts();
  real_tray.build_tray = build_tray;
  ASSERT_TRUE(run_setup(real_tray).ok());
  ASSERT_TRUE(app_->window("library"));
  app_->user_close("library");
  app_->flush();
  ASSERT_FALSE(app_->window("library"));
  app_->tray_menu("new");
  app_->flush();
  EXPECT_TRUE(app_->window("library"));
  std::ifstream file(data_dir_ / "notes.json");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "{broken");
  // The start-up retries keep failing on the broken file; wait for them to give up, so the retry
  // thread is done with the app before the test tears it down.
  ASSERT_TRUE(recorder_.wait_for_line());
}

}  // namespace
}  // namespace wisplet::app
