#pragma once
// The set-up hook: runs once on the UI thread when the event loop is ready, before any page can
// call a command. It writes the welcome note on a first start, copies the snap setting into the
// snap flag, builds the tray, opens the start-up windows (retrying on a thread of its own when
// that fails), reopens the window a restart asked for, and starts the bars' background work.

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "base/result.h"
#include "shell/app.h"

namespace wisplet::app {

// The welcome note's body: four lines, 334 bytes of UTF-8.
extern const std::string_view kWelcomeBody;
inline constexpr std::string_view kWelcomeTag = "시작하기";

// What the hook reaches outside this process's windows, replaceable in tests.
struct SetupParts {
  // Builds the tray icon with its menu; its error ends the hook.
  std::function<Result<void>(shell::App&)> build_tray;
  // Restarts the program, writing the label of the window to reopen first; registered as the
  // window code's RestartRequest.
  std::function<void(shell::App&, const std::optional<std::string>& reopen_label)> restart_app;
  // The program's quit, for ends that come from outside (signals, shutdown, a lost display);
  // registered as the shell's EndRequest.
  std::function<void(shell::App&)> quit_app;
  std::function<void(shell::App&)> end_without_pages;
  // The pause before each retry of the start-up windows.
  std::function<void()> retry_pause = [] { std::this_thread::sleep_for(std::chrono::seconds(1)); };
  int retry_attempts = 30;
  // Writes one line to standard error.
  std::function<void(std::string_view)> report = [](std::string_view line) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
  };
};

// The real program's parts: the tray and restart of the lifecycle code.
SetupParts default_setup_parts();

// The hook with the real program's parts and its note-window layer.
Result<void> setup_app(shell::App& app);
Result<void> setup_app(shell::App& app, const SetupParts& parts);

// Connects the window code to the hooks that start-up registered empty: the window command
// bodies, the tray actions, the second-launch action, the store's follow-up work and the restart
// request. Fills only empty members, so a test's recorder stays.
void connect_window_hooks(shell::App& app, const SetupParts& parts);

// Writes the welcome note when "notes.json" does not exist. A file that exists, readable or not,
// and one that cannot be looked up are left alone.
Result<void> write_welcome_note_if_missing(shell::App& app);

// One attempt at the start-up windows; then the reopen step, or the retry thread (and, when the
// notes cannot be read, the library window, which shows why). Fails only when the retry thread
// cannot be started.
Result<void> open_startup_windows(shell::App& app, const SetupParts& parts);
// Up to `retry_attempts` further attempts after a pause each; gives up with a line on stderr.
void startup_retry_thread(shell::App& app, SetupParts parts);
// Reads, deletes and obeys the "reopen" marker beside "notes.json".
void reopen_marked_window(shell::App& app, const SetupParts& parts);

}  // namespace wisplet::app
