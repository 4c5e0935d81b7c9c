#pragma once
// A small recording stand-in for the window shell and recording StoreHooks, for the tests of the
// notes and settings files: a fresh data directory, the events sent, a switch that makes the shell
// refuse events, and every window hook call.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "shell/app.h"
#include "store/store_hooks.h"
#include "store/store_lock.h"

namespace wisplet::store::testing_support {

using nlohmann::json;

struct Emitted {
  std::string event;
  json payload;
};

class RecordingApp final : public shell::App {
 public:
  explicit RecordingApp(std::filesystem::path data_dir) : data_dir_(std::move(data_dir)) {}

  Result<std::filesystem::path> app_data_dir() override {
    if (data_dir_failure_) return error(*data_dir_failure_);
    return data_dir_;
  }
  Result<void> emit(std::string_view event, const json& payload) override {
    if (during_emit) during_emit(event);
    std::lock_guard lock(mutex_);
    if (emit_failure_) return error(*emit_failure_);
    emitted_.push_back({std::string(event), payload});
    return {};
  }
  Result<void> emit_to(std::string_view, std::string_view event, const json& payload) override {
    return emit(event, payload);
  }
  void run_on_ui(std::function<void()> work) override { work(); }
  void exit(int) override {}
  bool is_ui_thread() const override { return false; }
  Result<void> post(std::function<void()> work) override {
    work();
    return {};
  }
  Result<std::shared_ptr<shell::Window>> build_window(const shell::WindowOptions&) override {
    return error("no windows here");
  }
  std::shared_ptr<shell::Window> get_window(std::string_view) override { return nullptr; }
  std::vector<std::shared_ptr<shell::Window>> windows() override { return {}; }
  Result<std::optional<shell::Monitor>> primary_monitor() override { return std::optional<shell::Monitor>{}; }
  Result<std::vector<shell::Monitor>> available_monitors() override { return std::vector<shell::Monitor>{}; }
  Result<std::optional<shell::Monitor>> monitor_from_rect(shell::PhysicalRect) override {
    return std::optional<shell::Monitor>{};
  }
  Result<shell::PhysicalPosition> cursor_position() override { return shell::PhysicalPosition{}; }
  Result<std::string> theme() override { return std::string("light"); }
  Result<bool> control_key_down() override { return false; }
  Result<std::vector<shell::DesktopWindow>> desktop_stacking() override {
    return std::vector<shell::DesktopWindow>{};
  }
  Result<void> raise_to_topmost(shell::NativeWindowId) override { return {}; }
  Result<void> build_tray(shell::TrayOptions) override { return {}; }
  const shell::Context& context() const override { return context_; }
  shell::UrlOpener* url_opener() override { return nullptr; }
  shell::Autostart* autostart() override { return nullptr; }
  shell::OAuthListener* oauth_listener() override { return nullptr; }

  // --- What the tests set and read ---

  // Runs at the start of every emit, e.g. to check which locks are free at that moment.
  std::function<void(std::string_view event)> during_emit;

  void fail_emits(std::optional<std::string> text) {
    std::lock_guard lock(mutex_);
    emit_failure_ = std::move(text);
  }
  void fail_data_dir(std::optional<std::string> text) { data_dir_failure_ = std::move(text); }
  std::vector<Emitted> emitted() const {
    std::lock_guard lock(mutex_);
    return emitted_;
  }
  int count(std::string_view event) const {
    int n = 0;
    for (const Emitted& e : emitted())
      if (e.event == event) ++n;
    return n;
  }

 private:
  std::filesystem::path data_dir_;
  std::optional<std::string> data_dir_failure_;
  mutable std::mutex mutex_;
  std::optional<std::string> emit_failure_;
  std::vector<Emitted> emitted_;
  shell::Context context_;
};

struct SyncCall {
  std::vector<json> notes;
  std::optional<std::string> expand_id;
  notes::NotePlacement placement;
};

// A run of the window set over the notes one write changed.
struct ChangedSyncCall {
  std::vector<json> changed;
  std::vector<std::string> removed;
  std::optional<std::string> expand_id;
  notes::NotePlacement placement;
};

// StoreHooks that record every call; `sync_answer` is what both window-set hooks report.
struct RecordingHooks {
  std::mutex mutex;
  std::vector<SyncCall> syncs;
  std::vector<ChangedSyncCall> changed_syncs;
  int restarts = 0;
  std::vector<bool> snap_flags;
  bool sync_answer = true;
  // Runs inside sync_note_windows, e.g. to check which locks are free at that moment.
  std::function<void()> during_sync;

  std::shared_ptr<StoreHooks> make() {
    auto hooks = std::make_shared<StoreHooks>();
    hooks->sync_note_windows = [this](const std::vector<json>& notes,
                                      const std::optional<std::string>& expand_id,
                                      const notes::NotePlacement& placement) {
      if (during_sync) during_sync();
      std::lock_guard lock(mutex);
      syncs.push_back({notes, expand_id, placement});
      return sync_answer;
    };
    hooks->sync_changed_note_windows = [this](const std::vector<json>& changed,
                                              const std::vector<std::string>& removed,
                                              const std::optional<std::string>& expand_id,
                                              const notes::NotePlacement& placement) {
      if (during_sync) during_sync();
      std::lock_guard lock(mutex);
      changed_syncs.push_back({changed, removed, expand_id, placement});
      return sync_answer;
    };
    hooks->restart_app = [this] {
      std::lock_guard lock(mutex);
      ++restarts;
    };
    hooks->set_snap_enabled = [this](bool on) {
      std::lock_guard lock(mutex);
      snap_flags.push_back(on);
    };
    return hooks;
  }
};

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A fresh data directory with a recording app that has the Store lock and recording hooks.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("wisplet-store-test-" + std::to_string(::getpid()) + "-" +
            std::to_string(counter.fetch_add(1)));
    std::filesystem::remove_all(dir_);
    app_ = std::make_unique<RecordingApp>(dir_ / "data");
    app_->manage(std::make_shared<Store>());
    app_->manage(hooks_.make());
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path notes_file() const { return dir_ / "data" / "notes.json"; }
  std::filesystem::path settings_file() const { return dir_ / "data" / "settings.json"; }
  void store_text(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    write_file(path, text);
  }
  // Whether the Store lock can be taken by another thread right now (it is not held).
  bool store_lock_is_free() {
    // A detached taker, so that a held lock fails the check instead of hanging the test.
    Store* store = app_->try_state<Store>();
    auto answer = std::make_shared<std::promise<bool>>();
    std::future<bool> taken = answer->get_future();
    std::thread([store, answer] { answer->set_value(store->lock().ok()); }).detach();
    return taken.wait_for(std::chrono::seconds(2)) == std::future_status::ready && taken.get();
  }
  // The stored notes, parsed.
  json stored() const { return json::parse(read_file(notes_file())); }

  std::filesystem::path dir_;
  std::unique_ptr<RecordingApp> app_;
  RecordingHooks hooks_;
};

}  // namespace wisplet::store::testing_support
