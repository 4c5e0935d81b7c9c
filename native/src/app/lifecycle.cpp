#include "app/lifecycle.h"

#include <cstdlib>
#include <fstream>

#include "store/notes_file.h"

namespace wisplet::app {
namespace {

void end_process_after_delay(shell::App& app, const LifecycleParts& parts) {
  parts.sleep(kExitDelay);
  app.exit(0);
}

// A background thread that cannot be started ends the process: there is no other way left to
// quit or restart.
void start_or_end(const LifecycleParts& parts, std::function<void()> body) {
  Result<void> started = parts.start_detached(std::move(body));
  if (!started.ok()) {
    parts.report("cannot start a thread: " + started.error());
    std::exit(1);
  }
}

}  // namespace

Result<std::filesystem::path> reopen_marker_path(shell::App& app) {
  auto notes = store::notes_path(app);
  if (!notes.ok()) return error(notes.error());
  return notes->parent_path() / kReopenMarkerName;
}

void restart_app(shell::App& app, const std::optional<std::string>& label) {
  restart_app(app, label, default_lifecycle_parts());
}

void restart_app(shell::App& app, const std::optional<std::string>& label, const LifecycleParts& parts) {
  if (label) {
    if (auto marker = reopen_marker_path(app); marker.ok()) {
      std::ofstream out(*marker, std::ios::binary | std::ios::trunc);
      out << *label;  // the bare label, no line feed; a failed write only loses the reopen
    }
  }
  (void)app.emit(kFlushEvent, nullptr);
  start_or_end(parts, [&app, parts] { restart_thread(app, parts); });
}

void restart_thread(shell::App& app, const LifecycleParts& parts) {
  parts.sleep(kExitDelay);
  auto executable = parts.executable_path();
  if (!executable.ok()) {
    app.exit(0);
    return;
  }
  std::vector<std::string> args{"--after-exit=" + std::to_string(parts.current_pid())};
  Result<void> started = parts.spawn(*executable, args, executable->parent_path());
  if (!started.ok()) {
    parts.report("restart failed: " + started.error());
    return;
  }
  app.exit(0);
}

void quit_app(shell::App& app) { quit_app(app, default_lifecycle_parts()); }

void quit_app(shell::App& app, const LifecycleParts& parts) {
  (void)app.emit(kFlushEvent, nullptr);
  start_or_end(parts, [&app, parts] { end_process_after_delay(app, parts); });
}

}  // namespace wisplet::app
