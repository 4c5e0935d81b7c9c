#pragma once
// How the program ends its own process: quit, and restart, which starts a fresh instance that
// waits for this one ("--after-exit=<pid>") and may reopen one window named in the "reopen"
// marker. Both first send "flush" to every page, so pending edits are written, and end the
// process with exit code 0 once every page that listens to "flush" has answered "flushed" and
// the notes file is not being written, or after kFlushBound at the latest.
//
// The first exit request wins: once quit, or a restart whose successor has started, has asked
// the shell to exit, every later quit or restart does nothing (no second successor, and no
// thread that reaches into an application being torn down).
//
// Threads: any. Neither call waits: the wait, the start of the successor and the exit request
// happen on a detached thread of their own.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "shell/app.h"

namespace wisplet::app {

inline constexpr std::string_view kFlushEvent = "flush";
inline constexpr std::string_view kReopenMarkerName = "reopen";
// How long the pages get to store their edits before the process ends all the same.
inline constexpr std::chrono::milliseconds kFlushBound{10000};

// What restart and quit reach outside the process, replaceable in tests.
struct LifecycleParts {
  std::chrono::milliseconds flush_bound = kFlushBound;
  // The running executable's full path, or an error when it cannot be found.
  std::function<Result<std::filesystem::path>()> executable_path;
  // Starts `program` with exactly `args` (no program name) in `working_dir`; the new process
  // inherits the standard handles and is neither kept nor waited for.
  std::function<Result<void>(const std::filesystem::path& program, const std::vector<std::string>& args,
                             const std::filesystem::path& working_dir)>
      spawn;
  std::function<std::uint32_t()> current_pid;
  std::function<void(std::string_view line)> report;  // one line to standard error
  // Starts `body` on a detached thread; an error when no thread can be started.
  std::function<Result<void>(std::function<void()> body)> start_detached;
};

// The real process's parts (Linux: /proc/self/exe, posix_spawn).
LifecycleParts default_lifecycle_parts();

// Writes `label` into the "reopen" marker beside notes.json (when given and the notes path
// resolves; a write error is ignored), sends "flush", and on a detached thread, once the pages
// have answered (see above), starts the executable again with the single argument "--after-exit=<pid>" in its own folder and
// asks the shell to exit with 0. When the successor cannot start, writes "restart failed: <why>"
// and keeps running; when the executable's path is unknown, exits with 0 without a successor.
void restart_app(shell::App& app, const std::optional<std::string>& label);
void restart_app(shell::App& app, const std::optional<std::string>& label, const LifecycleParts& parts);

// Sends "flush" and, on a detached thread, once the pages have answered, asks the shell to exit
// with 0.
void quit_app(shell::App& app);
void quit_app(shell::App& app, const LifecycleParts& parts);


// Ends the process without asking the pages (they can no longer answer): waits only for a write
// of the notes file that is under way, then asks the shell to exit with 0. First exit wins here too.
void end_without_pages(shell::App& app);

// The marker's path for this program: beside notes.json.
Result<std::filesystem::path> reopen_marker_path(shell::App& app);

}  // namespace wisplet::app
