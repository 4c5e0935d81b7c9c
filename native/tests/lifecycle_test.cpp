// Restart and quit, and the tray that starts them, on the headless backend with the process
// facilities replaced by recorders.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/lifecycle.h"
#include "app/tray.h"
#include "shell/headless/headless_app.h"

namespace wisplet::app {
namespace {

namespace fs = std::filesystem;
using shell::headless::EmittedEvent;
using shell::headless::HeadlessApp;

struct Recorded {
  std::vector<std::string> steps;
  fs::path program;
  std::vector<std::string> args;
  fs::path working_dir;
  std::vector<std::string> reports;
};

// Parts that record what restart and quit do, in order, and run the "thread" at once.
LifecycleParts recording_parts(Recorded& log, HeadlessApp& app, bool spawn_fails = false,
                               bool executable_known = true) {
  LifecycleParts parts;
  parts.sleep = [&log, &app](std::chrono::milliseconds delay) {
    log.steps.push_back("emitted " + std::to_string(app.emitted().size()));
    log.steps.push_back("sleep " + std::to_string(delay.count()));
  };
  parts.executable_path = [executable_known]() -> Result<fs::path> {
    if (!executable_known) return error("no /proc");
    return fs::path("/opt/wisplet/bin/wisplet");
  };
  parts.spawn = [&log, spawn_fails](const fs::path& program, const std::vector<std::string>& args,
                                    const fs::path& dir) -> Result<void> {
    log.steps.push_back("spawn");
    log.program = program;
    log.args = args;
    log.working_dir = dir;
    if (spawn_fails) return error("No such file or directory");
    return {};
  };
  parts.current_pid = [] { return 4242u; };
  parts.report = [&log](std::string_view line) { log.reports.emplace_back(line); };
  parts.start_detached = [](std::function<void()> body) -> Result<void> {
    body();
    return {};
  };
  return parts;
}

class Lifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("wisplet-lifecycle-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    app_.set_data_dir(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path marker() const { return dir_ / "reopen"; }
  std::optional<std::string> marker_text() const {
    std::ifstream in(marker(), std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void write_marker(const std::string& text) {
    fs::create_directories(dir_);
    std::ofstream(marker(), std::ios::binary) << text;
  }

  fs::path dir_;
  HeadlessApp app_;
  Recorded log_;
};

const EmittedEvent kFlush{std::nullopt, "flush", nullptr};

TEST_F(Lifecycle, RestartMarksTheWindowFlushesWaitsThenStartsTheSuccessorAndExits) {
  write_marker("library");
  restart_app(app_, std::string("settings"), recording_parts(log_, app_));

  EXPECT_EQ(marker_text(), "settings");  // replaced, no line feed
  EXPECT_EQ(app_.emitted(), std::vector<EmittedEvent>{kFlush});
  EXPECT_EQ(log_.steps, (std::vector<std::string>{"emitted 1", "sleep 400", "spawn"}));
  EXPECT_EQ(log_.program, "/opt/wisplet/bin/wisplet");
  EXPECT_EQ(log_.args, std::vector<std::string>{"--after-exit=4242"});
  EXPECT_EQ(log_.working_dir, "/opt/wisplet/bin");
  EXPECT_EQ(app_.exit_requests(), std::vector<int>{0});
  EXPECT_TRUE(log_.reports.empty());
}

TEST_F(Lifecycle, RestartWithoutALabelLeavesTheMarkerAlone) {
  restart_app(app_, std::nullopt, recording_parts(log_, app_));
  EXPECT_FALSE(marker_text());
  write_marker("settings");
  restart_app(app_, std::nullopt, recording_parts(log_, app_));
  EXPECT_EQ(marker_text(), "settings");
  EXPECT_EQ(app_.exit_requests(), (std::vector<int>{0, 0}));
}

TEST_F(Lifecycle, ASuccessorThatCannotStartIsReportedAndTheProgramKeepsRunning) {
  restart_app(app_, std::string("library"), recording_parts(log_, app_, /*spawn_fails=*/true));
  EXPECT_EQ(log_.reports, std::vector<std::string>{"restart failed: No such file or directory"});
  EXPECT_TRUE(app_.exit_requests().empty());
  EXPECT_EQ(marker_text(), "library");  // obeyed at the next start
}

TEST_F(Lifecycle, AnUnknownExecutableEndsTheProgramWithoutASuccessor) {
  restart_app(app_, std::nullopt, recording_parts(log_, app_, false, /*executable_known=*/false));
  EXPECT_EQ(log_.steps, (std::vector<std::string>{"emitted 1", "sleep 400"}));
  EXPECT_EQ(app_.exit_requests(), std::vector<int>{0});
}

TEST_F(Lifecycle, QuitFlushesAndExitsWithZeroAfterTheDelay) {
  app_.fail_emits("no windows");  // a failed flush does not stop the exit
  quit_app(app_, recording_parts(log_, app_));
  EXPECT_EQ(log_.steps, (std::vector<std::string>{"emitted 0", "sleep 400"}));
  EXPECT_EQ(app_.exit_requests(), std::vector<int>{0});
  EXPECT_FALSE(marker_text());
}

TEST(Tray, MenuEntriesInOrder) {
  struct Entry {
    shell::MenuItem::Kind kind;
    std::string id;
    std::string text;
  };
  using K = shell::MenuItem::Kind;
  const std::vector<Entry> expected{
      {K::Item, "new", "새 메모"},
      {K::Item, "library", "전체 노트 보기"},
      {K::Separator, "", ""},
      {K::Item, "show", "메모 모두 보이기"},
      {K::Item, "hide", "메모 모두 숨기기"},
      {K::Item, "arrange", "메모 정렬 (화면 오른쪽)"},
      {K::Separator, "", ""},
      {K::Item, "settings", "설정\u2026"},
      {K::Item, "restart", "다시 시작"},
      {K::Item, "quit", "종료"},
  };
  auto items = tray_menu_items();
  ASSERT_EQ(items.size(), expected.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].kind, expected[i].kind) << i;
    EXPECT_EQ(items[i].id, expected[i].id) << i;
    EXPECT_EQ(items[i].text, expected[i].text) << i;
    EXPECT_TRUE(items[i].enabled) << i;
  }
}

class TrayActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto actions = std::make_shared<TrayActions>();
    auto note = [this](std::string name) { return [this, name](shell::App&) { calls_.push_back(name); }; };
    actions->new_note = note("new_note");
    actions->show_library = note("show_library");
    actions->show_all = note("show_all");
    actions->hide_all = note("hide_all");
    actions->arrange = note("arrange");
    actions->show_settings = note("show_settings");
    app_.manage(actions);
  }
  HeadlessApp app_;
  std::vector<std::string> calls_;
};

TEST_F(TrayActionsTest, EachMenuIdRunsItsActionAndOthersNothing) {
  const std::pair<std::string, std::string> cases[] = {
      {"new", "new_note"},   {"library", "show_library"}, {"show", "show_all"},
      {"hide", "hide_all"},  {"arrange", "arrange"},      {"settings", "show_settings"},
  };
  for (const auto& [id, action] : cases) {
    calls_.clear();
    on_tray_menu_event(app_, id);
    EXPECT_EQ(calls_, std::vector<std::string>{action}) << id;
  }
  calls_.clear();
  for (const char* id : {"", "Quit", "new ", "separator"}) on_tray_menu_event(app_, id);
  EXPECT_TRUE(calls_.empty());
  EXPECT_TRUE(app_.emitted().empty());
}

TEST_F(TrayActionsTest, OnlyALeftClickReleaseOpensTheLibrary) {
  using E = shell::TrayIconEvent;
  on_tray_icon_event(app_, {E::Kind::Click, E::Button::Left, E::ButtonState::Up});
  EXPECT_EQ(calls_, std::vector<std::string>{"show_library"});
  calls_.clear();
  const E others[] = {
      {E::Kind::Click, E::Button::Left, E::ButtonState::Down},
      {E::Kind::Click, E::Button::Right, E::ButtonState::Up},
      {E::Kind::Click, E::Button::Middle, E::ButtonState::Up},
      {E::Kind::DoubleClick, E::Button::Left, E::ButtonState::Up},
      {E::Kind::Enter, E::Button::Left, E::ButtonState::Up},
      {E::Kind::Move, E::Button::Left, E::ButtonState::Up},
      {E::Kind::Leave, E::Button::Left, E::ButtonState::Up},
  };
  for (const E& event : others) on_tray_icon_event(app_, event);
  EXPECT_TRUE(calls_.empty());
}

}  // namespace
}  // namespace wisplet::app
