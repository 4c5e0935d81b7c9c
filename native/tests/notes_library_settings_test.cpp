// The library and settings windows: built once with their options, shown again when open, and a
// failed build restarts the program with the window to reopen.

#include <chrono>
#include <future>
#include <thread>

#include "app/app_windows.h"
#include "notes/window_builders.h"
#include "notes_fixture.h"

namespace wisplet::app {
namespace {

using namespace notes::testing_support;

class LibrarySettingsWindowsTest : public NoteWindowsTest {};

TEST_F(LibrarySettingsWindowsTest, WindowsAreBuiltWithTheirOptions) {
  ASSERT_TRUE(show_library_window(*app_).ok());
  ASSERT_TRUE(show_settings_window(*app_).ok());
  auto library = built("library");
  ASSERT_TRUE(library);
  EXPECT_EQ(library->title, "Wisplet \u2014 전체 노트");
  EXPECT_EQ(library->page, "index.html");
  EXPECT_EQ(library->inner_size, (shell::LogicalSize{980, 640}));
  EXPECT_EQ(library->min_inner_size, (shell::LogicalSize{520, 360}));
  EXPECT_EQ(library->resizable, std::nullopt);
  EXPECT_EQ(library->decorations, std::nullopt);
  EXPECT_EQ(library->visible, std::nullopt);
  EXPECT_EQ(library->initialization_script, std::nullopt);
  EXPECT_EQ(library->browser_arguments, std::string(notes::kBrowserArguments));

  auto settings = built("settings");
  ASSERT_TRUE(settings);
  EXPECT_EQ(settings->title, "Wisplet 설정");
  EXPECT_EQ(settings->inner_size, (shell::LogicalSize{440, 600}));
  EXPECT_EQ(settings->min_inner_size, std::nullopt);
  EXPECT_EQ(settings->resizable, false);
  EXPECT_EQ(settings->minimizable, false);
  EXPECT_EQ(settings->maximizable, false);
  EXPECT_EQ(settings->closable, std::nullopt);
  EXPECT_EQ(settings->browser_arguments, std::string(notes::kBrowserArguments));
  EXPECT_TRUE(app_->window("settings")->state().visible);
}

TEST_F(LibrarySettingsWindowsTest, AnOpenWindowIsRestoredShownAndFocusedNotRebuilt) {
  ASSERT_TRUE(show_settings_window(*app_).ok());
  ASSERT_TRUE(show_settings_window(*app_).ok());
  EXPECT_EQ(app_->built_windows().size(), 1u);

  ASSERT_TRUE(show_library_window(*app_).ok());
  app_->set_minimized("library", true);
  ASSERT_TRUE(app_->window("library")->hide().ok());
  ASSERT_TRUE(show_settings_window(*app_).ok());  // takes the focus away
  ASSERT_TRUE(show_library_window(*app_).ok());
  app_->flush();
  const auto state = app_->window("library")->state();
  EXPECT_FALSE(state.minimized);
  EXPECT_TRUE(state.visible);
  EXPECT_TRUE(state.focused);
  EXPECT_EQ(app_->built_windows().size(), 2u);

  // Closing destroys it; the next request builds a fresh one.
  app_->user_close("library");
  ASSERT_TRUE(show_library_window(*app_).ok());
  EXPECT_EQ(app_->built_windows().size(), 3u);
}

TEST_F(LibrarySettingsWindowsTest, AFailedBuildRestartsWithTheLabelAndAnswersTheError) {
  app_->fail_builds("settings", "no web view");
  auto shown = show_settings_window(*app_);
  ASSERT_FALSE(shown.ok());
  EXPECT_EQ(shown.error(), "no web view");
  app_->fail_builds("library", "no web view either");
  EXPECT_EQ(show_library_window(*app_).error(), "no web view either");
  EXPECT_EQ(restarts(), (std::vector<std::optional<std::string>>{"settings", "library"}));

  // The build operations alone never restart.
  app_->fail_builds("library", "again");
  EXPECT_EQ(build_library_window(*app_).error(), "again");
  EXPECT_EQ(restarts().size(), 2u);
}

// A double-click on a button that opens the settings: the calls overlap, all of them find no
// window, and all but one build meet the label taken. That is one window, not a failed build.
TEST_F(LibrarySettingsWindowsTest, OverlappingRequestsLeaveOneShownWindowAndNoRestart) {
  for (auto show : {&show_settings_window, &show_library_window}) {
    // Hold the UI thread until every caller has looked and queued its build.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    ASSERT_TRUE(app_->post([released] { released.wait(); }).ok());
    const std::size_t posts_before = app_->posts().size();
    std::vector<std::thread> callers;
    std::vector<Result<void>> answers(4);
    for (auto& answer : answers) callers.emplace_back([&, show] { answer = show(*app_); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (app_->posts().size() < posts_before + answers.size() &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    release.set_value();
    for (auto& caller : callers) caller.join();
    for (const auto& answer : answers) EXPECT_TRUE(answer.ok()) << answer.error();
  }
  app_->flush();
  EXPECT_EQ(live_labels(), (std::vector<std::string>{"settings", "library"}));
  EXPECT_TRUE(app_->window("settings")->state().visible);
  EXPECT_TRUE(app_->window("library")->state().visible);
  EXPECT_TRUE(restarts().empty());
}

}  // namespace
}  // namespace wisplet::app
