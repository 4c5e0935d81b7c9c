#include "sys/heap_release.h"

#include <malloc.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace wisplet::sys {
namespace {

struct Releaser {
  std::mutex mutex;
  std::condition_variable requested;
  bool pending = false;
  std::chrono::steady_clock::time_point last_request;
  bool started = false;

  [[noreturn]] void run() {
    std::unique_lock lock(mutex);
    for (;;) {
      requested.wait(lock, [this] { return pending; });
      // Every request of a burst moves the trim on, until the work has gone quiet.
      auto quiet_from = [this] { return last_request + kHeapReleaseQuiet; };
      while (std::chrono::steady_clock::now() < quiet_from())
        requested.wait_until(lock, quiet_from());
      pending = false;
      lock.unlock();
      release_free_heap_now();
      lock.lock();
    }
  }
};

// Never destroyed: its thread may still wait on it while the process ends.
Releaser& releaser() {
  static Releaser* instance = new Releaser;
  return *instance;
}

}  // namespace

void release_free_heap_soon() {
  Releaser& r = releaser();
  std::lock_guard lock(r.mutex);
  r.pending = true;
  r.last_request = std::chrono::steady_clock::now();
  if (!r.started) {
    r.started = true;
    std::thread([&r] { r.run(); }).detach();
  }
  r.requested.notify_one();
}

bool release_free_heap_now() { return malloc_trim(0) != 0; }

}  // namespace wisplet::sys
