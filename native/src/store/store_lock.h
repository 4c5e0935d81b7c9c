#pragma once
// The process-wide lock around every read-modify-write of "notes.json". It guards no data of its
// own; holding it is what makes a read, change and write of the file one step for other takers.
//
// It carries a poisoned mark: a task that leaves the lock by an exception while holding it may
// have left the file work half done, so from then on every taker is refused with
// kPoisonedLockText for the rest of the process.
//
// Registered once as shared application state (App::manage<Store>); take it with `lock_store`.
// Hold it only around resolving the path, reading, changing and writing the file: never while an
// event is sent or window work runs (window work waits for the UI thread, which may itself be
// waiting for this lock).

#include <atomic>
#include <mutex>

#include "base/result.h"

namespace wisplet::shell {
class App;
}

namespace wisplet::store {

inline constexpr const char* kPoisonedLockText = "poisoned lock: another task failed inside";

class Store;

// Holds the Store lock until it is destroyed. If it is destroyed while an exception that began
// after the lock was taken is unwinding, the Store is poisoned before the lock is released.
// Movable, so it can be returned in a Result; a moved-from guard holds nothing.
class StoreGuard {
 public:
  StoreGuard(StoreGuard&& other) noexcept;
  StoreGuard& operator=(StoreGuard&&) = delete;
  StoreGuard(const StoreGuard&) = delete;
  StoreGuard& operator=(const StoreGuard&) = delete;
  ~StoreGuard();

  // Releases the lock early (same poisoning rule as the destructor).
  void release();

 private:
  friend class Store;
  StoreGuard(Store& store, std::unique_lock<std::mutex> lock, int exceptions_at_lock);

  Store* store_;
  std::unique_lock<std::mutex> lock_;
  int exceptions_at_lock_;
};

class Store {
 public:
  Store() = default;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Waits for the lock. A poisoned Store is released again at once and answers kPoisonedLockText.
  // Any thread.
  Result<StoreGuard> lock();

  bool poisoned() const;

 private:
  friend class StoreGuard;
  void poison();

  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
};

// Takes the Store registered with the application. Fails with kPoisonedLockText when poisoned,
// and with an error text when no Store was registered.
Result<StoreGuard> lock_store(shell::App& app);

}  // namespace wisplet::store
