// Restart and quit, and the tray that starts them, on the headless backend with the process
// facilities replaced by recorders.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/lifecycle.h"
#include "config/app_config.h"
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
  parts.executable_path = [&log, &app, executable_known]() -> Result<fs::path> {
    log.steps.push_back("emitted " + std::to_string(app.emitted().size()));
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

TEST_F(Lifecycle, RestartMarksTheWindowFlushesThenStartsTheSuccessorAndExits) {
  write_marker("library");
  restart_app(app_, std::string("settings"), recording_parts(log_, app_));

  EXPECT_EQ(marker_text(), "settings");  // replaced, no line feed
  EXPECT_EQ(app_.emitted(), std::vector<EmittedEvent>{kFlush});
  EXPECT_EQ(log_.steps, (std::vector<std::string>{"emitted 1", "spawn"}));
  EXPECT_EQ(log_.program, "/opt/wisplet/bin/wisplet");
  EXPECT_EQ(log_.args, std::vector<std::string>{"--after-exit=4242"});
  EXPECT_EQ(log_.working_dir, "/opt/wisplet/bin");
  EXPECT_EQ(app_.exit_requests(), std::vector<int>{0});
  EXPECT_TRUE(log_.reports.empty());
}

TEST_F(Lifecycle, RestartWithoutALabelLeavesTheMarkerAlone) {
  write_marker("settings");
  restart_app(app_, std::nullopt, recording_parts(log_, app_));
  EXPECT_EQ(marker_text(), "settings");
  EXPECT_EQ(app_.exit_requests(), std::vector<int>{0});
}

TEST_F(Lifecycle, ASuccessorThatCannotStartIsReportedAndTheProgramKeepsRunning) {
  restart_app(app_, std::string("library"), recording_parts(log_, app_, /*spawn_fails=*/true));
  EXPECT_EQ(log_.reports, std::vector<std::string>{"restart failed: No such file or directory"});
  EXPECT_TRUE(app_.exit_requests().empty());
  EXPECT_EQ(marker_text(), "library");  // obeyed at the next start
  // Nothing has ended: a quit afterwards still ends the program.
  quit_app(app_, recording_parts(log_, app_));
  EXPECT_EQ(app_.exit_requests(), std::vector<int>{0});
}

TEST_F(Lifecycle, AnUnknownExecutableEndsTheProgramWithoutASuccessor) {
  restart_app(app_, std::nullopt, recording_parts(log_, app_, false, /*executable_known=*/false));
  EXPECT_EQ(log_.steps, (std::vector<std::string>{"emitted 1"}));
  EXPECT_EQ(app_.exit_requests(), std::vector<int>{0});
}

TEST_F(Lifecycle, QuitFlushesAndExitsWithZero) {
  app_.fail_emits("no windows");  // a failed flush does not stop the exit
  quit_app(app_, recording_parts(log_, app_));
  EXPECT_EQ(app_.exit_requests(), std::vector<int>{0});
  EXPECT_FALSE(marker_text());
}

// Waits (bounded) for what a detached exit thread does; a fixed sleep would make the test flaky.
template <class Probe>
bool eventually(Probe probe) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!probe()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Quit and restart close together once crashed the process: the loser's thread asked an
// application that was already being torn down to exit. The first exit request wins; the others
// neither exit again, nor start a second successor, nor touch the application at all.
TEST(LifecycleRace, TheFirstExitRequestWinsAndTheOthersDoNothing) {
  enum class Ask { Quit, Restart };
  const std::vector<std::pair<Ask, Ask>> pairs = {
      {Ask::Quit, Ask::Restart}, {Ask::Restart, Ask::Quit}, {Ask::Quit, Ask::Quit},
      {Ask::Restart, Ask::Restart}};
  for (const auto& [first, second] : pairs) {
    for (int run = 0; run < 50; ++run) {
      SCOPED_TRACE("pair " + std::to_string(int(first)) + std::to_string(int(second)) + " run " +
                   std::to_string(run));
      auto app = std::make_unique<HeadlessApp>();
      const fs::path dir = fs::temp_directory_path() / ("wisplet-race-" + std::to_string(::getpid()));
      app->set_data_dir(dir);
      app->start_ui_thread();
      auto spawns = std::make_shared<std::atomic<int>>(0);
      auto late_calls = std::make_shared<std::atomic<int>>(0);
      auto exited = std::make_shared<std::atomic<bool>>(false);
      LifecycleParts parts = default_lifecycle_parts();
      parts.executable_path = [late_calls, exited]() -> Result<fs::path> {
        if (*exited) ++*late_calls;
        return fs::path("/opt/wisplet/bin/wisplet");
      };
      parts.spawn = [spawns](const fs::path&, const std::vector<std::string>&, const fs::path&) -> Result<void> {
        ++*spawns;
        return {};
      };
      auto ask = [&](Ask what) {
        if (what == Ask::Quit) quit_app(*app, parts);
        else restart_app(*app, std::nullopt, parts);
      };
      std::thread other([&] { ask(second); });
      ask(first);
      other.join();
      ASSERT_TRUE(eventually([&] { return app->exit_code().has_value(); }));
      *exited = true;
      EXPECT_EQ(app->exit_requests(), std::vector<int>{0});
      EXPECT_LE(spawns->load(), 1);
      // The process ends here: the application goes, while a losing thread may still be waking.
      app.reset();
      fs::remove_all(dir);
      EXPECT_EQ(late_calls->load(), 0);
    }
  }
}

// Every page that listens to "flush" answers "flushed" once its edits are stored; the process
// ends on the last answer, or at the bound when a page never answers.
class FlushAnswers : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("wisplet-flush-" + std::to_string(::getpid()));
    app_.set_data_dir(dir_);
    app_.start_ui_thread();
    for (const char* label : {"note-a", "library"}) {
      shell::WindowOptions options;
      options.label = label;
      ASSERT_TRUE(app_.build_window(options).ok());
      auto listening = app_.page_call(label, "plugin:event|listen", {{"event", "flush"}});
      ASSERT_EQ(listening.wait_for(std::chrono::seconds(10)), std::future_status::ready);
      ASSERT_TRUE(listening.get().ok);
    }
  }
  void TearDown() override { fs::remove_all(dir_); }
  void answer(const std::string& label) {
    auto sent = app_.page_call(label, "plugin:event|emit", {{"event", "flushed"}, {"payload", nullptr}});
    ASSERT_EQ(sent.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ASSERT_TRUE(sent.get().ok);
    app_.flush();
  }

  fs::path dir_;
  HeadlessApp app_{config::build_context({})};
};

TEST_F(FlushAnswers, QuitEndsTheProcessOnceEveryListeningPageHasAnswered) {
  LifecycleParts parts = default_lifecycle_parts();
  parts.flush_bound = std::chrono::minutes(5);  // far beyond the test: only the answers end it
  quit_app(app_, parts);
  answer("note-a");
  answer("note-a");  // a page that answers twice counts once
  EXPECT_TRUE(app_.exit_requests().empty());
  answer("library");
  EXPECT_TRUE(eventually([&] { return app_.exit_requests() == std::vector<int>{0}; }));
}

TEST_F(FlushAnswers, APageThatNeverAnswersHoldsTheEndOnlyUntilTheBound) {
  LifecycleParts parts = default_lifecycle_parts();
  parts.flush_bound = std::chrono::milliseconds(50);
  std::atomic<int> spawned{0};
  parts.spawn = [&spawned](const fs::path&, const std::vector<std::string>&, const fs::path&) -> Result<void> {
    ++spawned;
    return {};
  };
  restart_app(app_, std::nullopt, parts);
  answer("library");  // note-a stays silent
  EXPECT_TRUE(eventually([&] { return app_.exit_requests() == std::vector<int>{0}; }));
  EXPECT_EQ(spawned, 1);
}

// Every restart used to hand the successor each descriptor this process had open without
// close-on-exec; after enough restarts the program ran out of them. The child here reports
// whether a descriptor that this process holds open is open in it too.
TEST(SuccessorStart, TheSuccessorGetsNoDescriptorBeyondTheStandardThree) {
  constexpr int kInherited = 57;
  const fs::path dir = fs::temp_directory_path() / ("wisplet-spawn-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path answer = dir / "answer";
  int held = ::open("/dev/null", O_RDONLY);  // no O_CLOEXEC, as the libraries do it
  ASSERT_GE(held, 0);
  ASSERT_EQ(::dup2(held, kInherited), kInherited);
  const std::string script =
      "if [ -e /proc/$$/fd/" + std::to_string(kInherited) + " ]; then r=open; else r=closed; fi; "
      "for fd in 0 1 2; do [ -e /proc/$$/fd/$fd ] || r=\"$r, $fd missing\"; done; "
      "echo \"$r\" > \"$1.tmp\" && mv \"$1.tmp\" \"$1\"";
  auto started = default_lifecycle_parts().spawn("/bin/sh", {"-c", script, "sh", answer.string()}, dir);
  ::close(kInherited);
  ::close(held);
  ASSERT_TRUE(started.ok()) << started.error();
  // The child is not waited for by design; its answer is complete once renamed into place.
  ASSERT_TRUE(eventually([&] { return fs::exists(answer); }));
  std::ifstream in(answer);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "closed");
  fs::remove_all(dir);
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
