#include "sys/heap_release.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace wisplet::sys {
namespace {

struct Releaser {
  std::mutex mutex;
  std::condition_variable requested;
  bool pending = false;
  std::chrono::steady_clock::time_point first_request;  // of the burst not yet trimmed after
  std::chrono::steady_clock::time_point last_request;
  bool started = false;

  [[noreturn]] void run() {
    std::unique_lock lock(mutex);
    for (;;) {
      requested.wait(lock, [this] { return pending; });
      // Every request of a burst moves the trim on, until the work has gone quiet, or until the
      // burst has gone on for so long that its freed blocks would otherwise pile up unreturned.
      auto due = [this] { return std::min(last_request + kHeapReleaseQuiet, first_request + kHeapReleaseLongest); };
      while (std::chrono::steady_clock::now() < due()) requested.wait_until(lock, due());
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
  r.last_request = std::chrono::steady_clock::now();
  if (!r.pending) r.first_request = r.last_request;
  r.pending = true;
  if (!r.started) {
    r.started = true;
    std::thread([&r] { r.run(); }).detach();
  }
  r.requested.notify_one();
}

bool release_free_heap_now() { return malloc_trim(0) != 0; }

void use_one_heap_for_all_threads() {
  if (std::getenv("MALLOC_ARENA_MAX")) return;
  mallopt(M_ARENA_MAX, 1);
}

}  // namespace wisplet::sys
