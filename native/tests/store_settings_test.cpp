/*
 * Runs load_settings and save_settings against the StoreTest fixture. A load never fails: a
 * missing or unparseable file reads as an empty object. A save writes the file whole with sorted
 * keys, passes the snap flag to the hooks, emits "settings-changed" with the saved value, and then
 * resyncs the bars from the notes file. The tests cover where each failure stops that sequence,
 * how concurrent saves are serialised, and snap_setting's rule that only a boolean false turns
 * snap off.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/settings_commands.h"
#include "store/settings_file.h"
#include "store/store_lock.h"
#include "store_fixture.h"

namespace wisplet::store {
namespace {

using nlohmann::json;
using notes::NotePlacement;
using testing_support::read_file;
using testing_support::StoreTest;

// The unknown key with nested values shows that the file and the event keep keys the code does not
// read.
const json kSettings = json::parse(R"({"snap": false, "barSize": "small", "alwaysOnTop": true,
  "panelSize": "medium", "fontSize": 14, "defaultColor": "yellow", "arrangeOrder": "recent",
  "futureKey": {"nested": ["한글", 1.5]}})");

using SettingsTest = StoreTest;

TEST_F(SettingsTest, MissingOrUnreadableFileReadsAsAnEmptyObject) {
  EXPECT_EQ(*load_settings(*app_), json::object());
  // Empty, cut-short, trailing, unclosed and invalid-byte texts all read as an empty object.
  for (const char* text : {"", "{\"snap\":", "{} {}", "[[[[[[", "\xff"}) {
    store_text(settings_file(), text);
    EXPECT_EQ(*load_settings(*app_), json::object()) << text;
  }
  store_text(settings_file(), std::string(100000, '[') + std::string(100000, ']'));
  EXPECT_EQ(*load_settings(*app_), json::object());
  // Even a failing data directory lookup answers an empty object rather than an error.
  app_->fail_data_dir("no home directory");
  EXPECT_EQ(*load_settings(*app_), json::object());
}

TEST_F(SettingsTest, SaveWritesAnnouncesAndReappliesToTheBars) {
  // A notes file is stored first, so the resync after the save has one record to send.
  store_text(notes_file(), R"([{"id":"a","onTop":true}])");
  Result<json> saved = save_settings(*app_, kSettings);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(*saved, nullptr);

  // Keys come out sorted, indented two spaces, with no final newline.
  EXPECT_EQ(read_file(settings_file()),
            "{\n"
            "  \"alwaysOnTop\": true,\n"
            "  \"arrangeOrder\": \"recent\",\n"
            "  \"barSize\": \"small\",\n"
            "  \"defaultColor\": \"yellow\",\n"
            "  \"fontSize\": 14,\n"
            "  \"futureKey\": {\n"
            "    \"nested\": [\n"
            "      \"한글\",\n"
            "      1.5\n"
            "    ]\n"
            "  },\n"
            "  \"panelSize\": \"medium\",\n"
            "  \"snap\": false\n"
            "}");
  EXPECT_EQ(*load_settings(*app_), kSettings);
  // The snap flag was applied once, as false.
  EXPECT_EQ(hooks_.snap_flags, std::vector<bool>{false});
  ASSERT_EQ(app_->emitted().size(), 1u);
  EXPECT_EQ(app_->emitted()[0].event, "settings-changed");
  EXPECT_EQ(app_->emitted()[0].payload, kSettings);  // unknown keys included
  ASSERT_EQ(hooks_.syncs.size(), 1u);
  EXPECT_EQ(json(hooks_.syncs[0].notes), json::parse(R"([{"id":"a","onTop":true}])"));
  EXPECT_EQ(hooks_.syncs[0].expand_id, std::nullopt);
  EXPECT_EQ(hooks_.syncs[0].placement.kind, NotePlacement::Kind::Unplaced);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / "data"), {}), 2)
      << "notes.json and settings.json, no temporary file";
}

TEST_F(SettingsTest, SnapFlagFollowsOnlyABoolSnap) {
  struct Case {
    json settings;
    bool snap;
  };
  const Case cases[] = {
      {json::parse(R"({"snap": true})"), true},   {json::parse(R"({"snap": false})"), false},
      {json::object(), true},                     {json::parse(R"({"snap": 0})"), true},
      {json::parse(R"({"snap": "false"})"), true}, {json::array({false}), true},
      {json(12), true},
  };
  for (const Case& c : cases) {
    hooks_.snap_flags.clear();
    ASSERT_TRUE(save_settings(*app_, c.settings).ok());
    EXPECT_EQ(hooks_.snap_flags, std::vector<bool>{c.snap}) << c.settings.dump();
    EXPECT_EQ(*load_settings(*app_), c.settings);  // stored and handed back unchanged
  }
}

TEST_F(SettingsTest, ARefusedEventStopsBeforeTheWindowWork) {
  // The file is written and the snap flag set before the failing emit. The sync after it never
  // runs.
  app_->fail_emits("event loop gone");
  Result<json> saved = save_settings(*app_, kSettings);
  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error(), "event loop gone");
  EXPECT_EQ(*load_settings(*app_), kSettings);
  EXPECT_EQ(hooks_.snap_flags, std::vector<bool>{false});
  EXPECT_TRUE(hooks_.syncs.empty());
}

// The settings are stored and announced: that is the save's result, whatever the notes are.
TEST_F(SettingsTest, UnreadableNotesAfterwardsDoNotTurnTheSaveIntoAFailure) {
  // With an unreadable notes file the resync is skipped, and the notes file stays untouched.
  store_text(notes_file(), "");
  Result<json> saved = save_settings(*app_, kSettings);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(*saved, nullptr);
  EXPECT_EQ(*load_settings(*app_), kSettings);
  EXPECT_EQ(hooks_.snap_flags, std::vector<bool>{false});
  EXPECT_EQ(app_->count("settings-changed"), 1);
  EXPECT_TRUE(hooks_.syncs.empty());
  EXPECT_EQ(read_file(notes_file()), "");
}

TEST_F(SettingsTest, FailuresBeforeTheWriteChangeNothing) {
  app_->fail_data_dir("no home directory");
  EXPECT_EQ(save_settings(*app_, kSettings).error(), "no home directory");
  app_->fail_data_dir(std::nullopt);

  // The file's place is taken by a directory that cannot be replaced.
  std::filesystem::create_directories(settings_file() / "in-the-way");
  Result<json> refused = save_settings(*app_, kSettings);
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("cannot replace " + settings_file().string()), std::string::npos)
      << refused.error();
  EXPECT_TRUE(std::filesystem::is_directory(settings_file() / "in-the-way"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / "data"), {}), 1)
      << "the temporary file is removed";
  EXPECT_TRUE(hooks_.snap_flags.empty());
  EXPECT_TRUE(app_->emitted().empty());
  EXPECT_TRUE(hooks_.syncs.empty());
}

// A write in place could leave a truncated file that reads as no settings at all.
TEST_F(SettingsTest, TheFileIsReplacedWholeNeverRewrittenInPlace) {
  store_text(settings_file(), R"({"barSize":"tiny"})");
  // The hard link keeps the old bytes only if the save replaces the file instead of writing into
  // it.
  std::filesystem::create_hard_link(settings_file(), dir_ / "old-settings.json");
  ASSERT_TRUE(save_settings(*app_, kSettings).ok());
  EXPECT_EQ(read_file(dir_ / "old-settings.json"), R"({"barSize":"tiny"})");
  EXPECT_EQ(*load_settings(*app_), kSettings);
}

TEST_F(SettingsTest, ConcurrentSavesAreSerialisedAndTheLastOneHolds) {
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  std::mutex order_mutex;
  std::vector<bool> flags;
  auto hooks = app_->try_state<StoreHooks>();
  // The counter detects two saves inside the hook at once. The 2 ms sleep widens the window for an
  // overlap.
  hooks->set_snap_enabled = [&](bool on) {
    if (inside.fetch_add(1) != 0) overlapped = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    {
      std::lock_guard lock(order_mutex);
      flags.push_back(on);
    }
    inside.fetch_sub(1);
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(save_settings(*app_, {{"snap", t % 2 == 0}, {"writer", t}, {"round", i}}).ok());
    });
  for (auto& thread : threads) thread.join();
  EXPECT_FALSE(overlapped);
  // The file, the snap flag and the last announcement all come from the same save.
  auto events = app_->emitted();
  // Eight threads times five saves give 40 events. The last event, the file and the last flag must
  // all come from the same save.
  ASSERT_EQ(events.size(), 40u);
  EXPECT_EQ(*load_settings(*app_), events.back().payload);
  EXPECT_EQ(flags.back(), events.back().payload["snap"].get<bool>());
}

TEST_F(SettingsTest, ThePoisonedStoreLockStopsOnlyTheNotesStepNotTheSave) {
  // This thread leaves the store lock by an exception while holding it. Afterwards the save still
  // succeeds and emits, but the notes sync does not run.
  std::thread([&] {
    try {
      auto guard = app_->try_state<Store>()->lock();
      throw std::runtime_error("failed inside");
    } catch (const std::runtime_error&) {
    }
  }).join();
  Result<json> saved = save_settings(*app_, kSettings);
  ASSERT_TRUE(saved.ok()) << saved.error();
  EXPECT_EQ(*load_settings(*app_), kSettings);
  EXPECT_EQ(app_->count("settings-changed"), 1);
  EXPECT_TRUE(hooks_.syncs.empty());
}

TEST(SettingsReaders, SnapSetting) {
  EXPECT_TRUE(snap_setting(json::object()));
  // A null snap, and a value that is not an object, both read as snap on.
  EXPECT_TRUE(snap_setting(json::parse(R"({"snap": null})")));
  EXPECT_FALSE(snap_setting(json::parse(R"({"snap": false})")));
  EXPECT_TRUE(snap_setting(json("snap")));
}

}  // namespace
}  // namespace wisplet::store
