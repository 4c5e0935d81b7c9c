#pragma once
// The headless event loop: a queue of work that one thread (the UI thread) runs in order.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "base/result.h"

namespace wisplet::shell::headless {

class UiLoop {
 public:
  // Runs `first`, then queued work, on the calling thread, which becomes the UI thread, until
  // stop(). Work still queued then is dropped. Returns the code given to stop().
  int run(std::function<void()> first = {});
  // Ends run() after the work that is running now; later posts fail.
  void stop(int code);

  Result<void> post(std::function<void()> work);
  bool is_ui_thread() const;
  // Whether run() is going and stop() has not been called.
  bool running() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::optional<std::thread::id> ui_thread_;
  bool stopped_ = false;
  int code_ = 0;
};

}  // namespace wisplet::shell::headless
