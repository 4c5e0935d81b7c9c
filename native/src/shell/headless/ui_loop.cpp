/*
 * Runs posted closures one at a time, in posting order, on the thread that called run(), until
 * stop(). A mutex and a condition variable hand work from any thread to that one.
 */
#include "shell/headless/ui_loop.h"

namespace wisplet::shell::headless {

int UiLoop::run(std::function<void()> first) {
  std::unique_lock lock(mutex_);
  ui_thread_ = std::this_thread::get_id();
  if (first && !stopped_) {
    // first and every work item run with the lock released, so they can post or stop without
    // deadlocking.
    lock.unlock();
    first();
    lock.lock();
  }
  while (!stopped_) {
    wake_.wait(lock, [this] { return stopped_ || !queue_.empty(); });
    if (stopped_) break;
    auto work = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    work();
    lock.lock();
  }
  // Dropping queued work releases what it holds (a waiting query then learns the loop ended).
  auto dropped = std::move(queue_);
  queue_.clear();
  ui_thread_.reset();
  int code = code_;
  // The dropped queue is destroyed only after unlocking. A destructor that posts then gets the
  // ended-loop error instead of blocking on mutex_.
  lock.unlock();
  dropped.clear();
  return code;
}

void UiLoop::stop(int code) {
  std::lock_guard lock(mutex_);
  // Only the first stop counts: stop(1) then stop(2) makes run() return 1.
  if (stopped_) return;
  stopped_ = true;
  code_ = code;
  wake_.notify_all();
}

Result<void> UiLoop::post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  if (stopped_) return error("the event loop has ended");
  queue_.push_back(std::move(work));
  wake_.notify_all();
  return {};
}

bool UiLoop::is_ui_thread() const {
  std::lock_guard lock(mutex_);
  return ui_thread_ == std::this_thread::get_id();
}

bool UiLoop::running() const {
  std::lock_guard lock(mutex_);
  return ui_thread_.has_value() && !stopped_;
}

}  // namespace wisplet::shell::headless
