#pragma once
// The application handle of the window shell: what commands, background threads and the set-up hook
// hold to reach the running program. Every backend (gtk, headless) implements it. All members are
// safe to call from any thread; window work is carried out on the UI thread.

#include <any>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace wisplet::shell {

class App {
 public:
  virtual ~App() = default;

  // The per-user application-data directory ($XDG_DATA_HOME or ~/.local/share, joined with the
  // identifier). It is not created here; callers create it when they need it.
  virtual Result<std::filesystem::path> app_data_dir() = 0;

  // Sends an event with a JSON payload to every window of the program.
  virtual Result<void> emit(std::string_view event, const nlohmann::json& payload) = 0;
  // Sends an event to the one window with this label.
  virtual Result<void> emit_to(std::string_view label, std::string_view event,
                               const nlohmann::json& payload) = 0;

  // Runs `work` on the UI thread: at once when called there, otherwise posted without waiting.
  virtual void run_on_ui(std::function<void()> work) = 0;

  // Ends the process with this exit code from the event loop.
  virtual void exit(int code) = 0;

  // Shared application state registered by type before the application is built. The registered
  // object lives as long as the application.
  template <class T>
  void manage(std::shared_ptr<T> value) {
    std::lock_guard lock(state_mutex_);
    state_[std::type_index(typeid(T))] = std::shared_ptr<void>(std::move(value));
  }
  // The registered state of type T, or nullptr when none was registered.
  template <class T>
  T* try_state() {
    std::lock_guard lock(state_mutex_);
    auto it = state_.find(std::type_index(typeid(T)));
    return it == state_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

 private:
  std::mutex state_mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> state_;
};

}  // namespace wisplet::shell
