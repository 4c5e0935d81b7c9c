#pragma once
// Work handed to the GTK main loop, run in the order it was queued. Any thread may queue; the
// queue drains on the thread that runs the GLib main context (the UI thread).

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

namespace wisplet::shell::gtk {

class UiQueue {
 public:
  // False once closed: the work is dropped and the caller answers an error.
  bool push(std::function<void()> work);
  // Refuses all later work; what is queued is dropped. UI thread.
  void close();
  bool closed() const { return closed_.load(); }

 private:
  static int drain_callback(void* self);
  bool drain();  // true while more work waits

  std::mutex mutex_;
  std::deque<std::function<void()>> work_;
  bool scheduled_ = false;
  std::atomic<bool> closed_{false};
};

}  // namespace wisplet::shell::gtk
