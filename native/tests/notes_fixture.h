#pragma once
// A headless window shell with its UI loop on a thread of its own (the test thread plays a
// command's worker thread) and a fresh data directory, plus small helpers for the note tests.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "notes/note_windows.h"
#include "notes/restart_request.h"
#include "shell/builder.h"
#include "shell/headless/headless_app.h"
#include "store/store_lock.h"

namespace wisplet::notes::testing_support {

using nlohmann::json;
using shell::headless::HeadlessApp;

inline json note(std::string id, json extra = json::object()) {
  json record = {{"id", std::move(id)}, {"body", ""}, {"tags", json::array()}};
  for (auto it = extra.begin(); it != extra.end(); ++it) record[it.key()] = it.value();
  return record;
}

inline shell::Monitor monitor(shell::WorkArea work_area, double scale) {
  shell::Monitor screen;
  screen.name = "test";
  screen.position = work_area.position;
  screen.size = {work_area.size.width, work_area.size.height + 40};
  screen.work_area = work_area;
  screen.scale_factor = scale;
  return screen;
}

class NoteWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    data_dir_ = std::filesystem::temp_directory_path() /
                ("wisplet-notes-test-" + std::to_string(::getpid()) + "-" +
                 std::to_string(counter.fetch_add(1)));
    std::filesystem::remove_all(data_dir_);
    std::filesystem::create_directories(data_dir_);
    app_ = std::make_shared<HeadlessApp>(context());
    app_->set_data_dir(data_dir_);
    app_->manage(std::make_shared<store::Store>());
    app_->manage(std::make_shared<RestartRequest>(RestartRequest{
        [this](shell::App&, const std::optional<std::string>& label) {
          std::lock_guard lock(restart_mutex_);
          restarts_.push_back(label);
        }}));
    app_->install(plan());
    app_->start_ui_thread();
  }

  // The context the shell is built with; none of the program's by default.
  virtual shell::Context context() { return {}; }

  // What the program installs; the window code's close rule by default.
  virtual shell::BuildPlan plan() {
    shell::BuildPlan plan;
    plan.window_event_listeners.push_back(on_note_window_event);
    return plan;
  }

  void TearDown() override {
    app_.reset();
    std::filesystem::remove_all(data_dir_);
  }

  void write_file(const std::string& name, const std::string& text) {
    std::ofstream(data_dir_ / name, std::ios::binary) << text;
  }
  void write_notes(const std::vector<json>& notes) { write_file("notes.json", json(notes).dump(2)); }
  void write_settings(const json& settings) { write_file("settings.json", settings.dump()); }
  json read_json_file(const std::string& name) {
    std::ifstream file(data_dir_ / name);
    return json::parse(file);
  }

  // Runs `work` on the UI thread and waits for it.
  template <class F>
  void on_ui(F work) {
    std::promise<void> done;
    ASSERT_TRUE(app_->post([&] {
                  work();
                  done.set_value();
                }).ok());
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  }

  // The options of the last window built under this label.
  std::optional<shell::WindowOptions> built(const std::string& label) {
    std::optional<shell::WindowOptions> found;
    for (const auto& options : app_->built_windows())
      if (options.label == label) found = options;
    return found;
  }

  std::vector<std::string> live_labels() {
    std::vector<std::string> labels;
    for (const auto& window : app_->windows()) labels.push_back(window->label());
    return labels;
  }

  // Options with only a label (and optionally visibility) set.
  static shell::WindowOptions labelled(std::string label, std::optional<bool> visible = {}) {
    shell::WindowOptions options;
    options.label = std::move(label);
    options.visible = visible;
    return options;
  }

  std::shared_ptr<shell::Window> open_window(shell::WindowOptions options) {
    auto window = app_->build_window(options);
    EXPECT_TRUE(window.ok()) << (window.ok() ? "" : window.error());
    return window.ok() ? *window : nullptr;
  }

  // A visible bar of the given outer rectangle at scale 1.
  std::shared_ptr<shell::Window> open_bar(const std::string& id, shell::PhysicalPosition at,
                                          shell::LogicalSize size = {140, 18}) {
    shell::WindowOptions options;
    options.label = "note-" + id;
    options.inner_size = size;
    options.visible = true;
    auto window = open_window(options);
    if (window) {
      EXPECT_TRUE(window->set_position(at).ok());
    }
    app_->flush();
    return window;
  }

  std::vector<std::optional<std::string>> restarts() {
    std::lock_guard lock(restart_mutex_);
    return restarts_;
  }

  std::filesystem::path data_dir_;
  std::shared_ptr<HeadlessApp> app_;
  std::mutex restart_mutex_;
  std::vector<std::optional<std::string>> restarts_;
};

}  // namespace wisplet::notes::testing_support
