#include "store/store_lock.h"

#include <exception>
#include <utility>

#include "shell/app.h"

namespace wisplet::store {

StoreGuard::StoreGuard(Store& store, std::unique_lock<std::mutex> lock, int exceptions_at_lock)
    : store_(&store), lock_(std::move(lock)), exceptions_at_lock_(exceptions_at_lock) {}

StoreGuard::StoreGuard(StoreGuard&& other) noexcept
    : store_(std::exchange(other.store_, nullptr)),
      lock_(std::move(other.lock_)),
      exceptions_at_lock_(other.exceptions_at_lock_) {}

StoreGuard::~StoreGuard() { release(); }

void StoreGuard::release() {
  if (!lock_.owns_lock()) return;
  // More exceptions in flight than when the lock was taken: this guard is being unwound by a
  // failure that began while the file work was under way.
  if (std::uncaught_exceptions() > exceptions_at_lock_) store_->poison();
  lock_.unlock();
}

Result<StoreGuard> Store::lock() {
  std::unique_lock lock(mutex_);
  if (poisoned()) return error(kPoisonedLockText);
  return StoreGuard(*this, std::move(lock), std::uncaught_exceptions());
}

bool Store::poisoned() const { return poisoned_.load(); }

void Store::poison() { poisoned_.store(true); }

Result<StoreGuard> lock_store(shell::App& app) {
  Store* store = app.try_state<Store>();
  if (store == nullptr) return error("the note store lock is not registered");
  return store->lock();
}

}  // namespace wisplet::store
