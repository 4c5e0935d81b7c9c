#include "app/lifecycle.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>

#include "app/flush_round.h"
#include "shell/page_router.h"
#include "store/notes_file.h"
#include "store/store_lock.h"

namespace wisplet::app {
namespace {

// What the exit threads share. Held by shared pointer, so a thread that wakes after the
// application is gone still finds it and sees that the end has already been claimed.
struct EndOfRun {
  FlushRound flushes;
  std::mutex claim;
  bool ended = false;  // an exit request has been made; under `claim`
};

// The application's EndOfRun, made on first use together with the tap that hears "flushed".
struct EndOfRunHandle {
  std::shared_ptr<EndOfRun> state = std::make_shared<EndOfRun>();
};

std::shared_ptr<EndOfRun> end_of_run(shell::App& app) {
  static std::mutex making;
  std::lock_guard lock(making);
  if (auto* handle = app.try_state<EndOfRunHandle>()) return handle->state;
  auto handle = std::make_shared<EndOfRunHandle>();
  std::weak_ptr<EndOfRun> weak = handle->state;
  app.manage(handle);
  shell::add_page_event_listener(app, [weak](const std::string& label, const std::string& event) {
    if (event != kFlushedEvent) return;
    if (auto state = weak.lock()) state->flushes.acknowledge(label);
  });
  return handle->state;
}

// Sends "flush" and notes whose answers to wait for. An error of the emit is ignored.
std::shared_ptr<EndOfRun> send_flush(shell::App& app) {
  auto state = end_of_run(app);
  state->flushes.expect(app.listening_windows(kFlushEvent));
  (void)app.emit(kFlushEvent, nullptr);
  return state;
}

// Waits for a write of "notes.json" that is under way: its command may have been sent before a
// page answered. Takes and drops the Store lock; a poisoned or missing lock means no write.
void wait_for_store(shell::App& app) { (void)store::lock_store(app); }

// A background thread that cannot be started ends the process: there is no other way left to
// quit or restart.
void start_or_end(const LifecycleParts& parts, std::function<void()> body) {
  Result<void> started = parts.start_detached(std::move(body));
  if (!started.ok()) {
    parts.report("cannot start a thread: " + started.error());
    std::exit(1);
  }
}

void end_after_flush(shell::App& app, const std::shared_ptr<EndOfRun>& state, const LifecycleParts& parts) {
  state->flushes.wait(parts.flush_bound);
  std::lock_guard claim(state->claim);
  if (state->ended) return;  // another exit won; `app` may already be gone
  wait_for_store(app);
  state->ended = true;
  app.exit(0);
}

void restart_after_flush(shell::App& app, const std::shared_ptr<EndOfRun>& state,
                         const LifecycleParts& parts) {
  state->flushes.wait(parts.flush_bound);
  std::lock_guard claim(state->claim);
  if (state->ended) return;
  wait_for_store(app);
  auto executable = parts.executable_path();
  if (!executable.ok()) {
    state->ended = true;
    app.exit(0);
    return;
  }
  std::vector<std::string> args{"--after-exit=" + std::to_string(parts.current_pid())};
  Result<void> started = parts.spawn(*executable, args, executable->parent_path());
  if (!started.ok()) {
    parts.report("restart failed: " + started.error());
    return;
  }
  state->ended = true;
  app.exit(0);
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
  {
    auto state = end_of_run(app);
    std::lock_guard claim(state->claim);
    if (state->ended) return;
  }
  if (label) {
    if (auto marker = reopen_marker_path(app); marker.ok()) {
      std::ofstream out(*marker, std::ios::binary | std::ios::trunc);
      out << *label;  // the bare label, no line feed; a failed write only loses the reopen
    }
  }
  auto state = send_flush(app);
  start_or_end(parts, [&app, state, parts] { restart_after_flush(app, state, parts); });
}

void end_without_pages(shell::App& app) {
  auto state = end_of_run(app);
  std::lock_guard claim(state->claim);
  if (state->ended) return;
  wait_for_store(app);
  state->ended = true;
  app.exit(0);
}

void quit_app(shell::App& app) { quit_app(app, default_lifecycle_parts()); }

void quit_app(shell::App& app, const LifecycleParts& parts) {
  {
    auto state = end_of_run(app);
    std::lock_guard claim(state->claim);
    if (state->ended) return;
  }
  auto state = send_flush(app);
  start_or_end(parts, [&app, state, parts] { end_after_flush(app, state, parts); });
}

}  // namespace wisplet::app
