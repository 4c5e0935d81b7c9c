#include "shell/gtk/ui_queue.h"

#include <glib.h>

namespace wisplet::shell::gtk {

bool UiQueue::push(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  if (closed_.load()) return false;
  work_.push_back(std::move(work));
  // One idle source drains everything queued, so the order of the calls is the order of the work.
  if (!scheduled_) {
    scheduled_ = true;
    g_idle_add_full(G_PRIORITY_DEFAULT, &UiQueue::drain_callback, this, nullptr);
  }
  return true;
}

void UiQueue::close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(work_);
  }
}

int UiQueue::drain_callback(void* self) {
  return static_cast<UiQueue*>(self)->drain() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

bool UiQueue::drain() {
  // Only what was queued before this turn runs now; work queued by that work waits for the next
  // turn of the loop, so input and drawing are never starved.
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(work_);
  }
  for (auto& work : batch) {
    if (closed_.load()) break;
    work();
  }
  std::lock_guard lock(mutex_);
  if (work_.empty() || closed_.load()) {
    scheduled_ = false;
    return false;
  }
  return true;
}

}  // namespace wisplet::shell::gtk
