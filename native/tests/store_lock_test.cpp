/*
 * Tests the Store lock, which lets one taker in at a time and becomes poisoned when an exception
 * is thrown while a StoreGuard is held. Once poisoned, every later lock() returns
 * kPoisonedLockText. fail_while_holding creates that state by throwing inside a guarded scope on
 * another thread. Later tests check that a waiting taker is refused rather than left blocked, and
 * that plain releases and exceptions started before locking do not poison. They also check that
 * the notes commands return the poison error without rewriting the file, emitting events or
 * syncing windows.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

#include "store/notes_commands.h"
#include "store/store_lock.h"
#include "store_fixture.h"

namespace wisplet::store {
namespace {

using nlohmann::json;
using testing_support::StoreTest;

// The guard is destroyed while the exception unwinds, which is what poisons the store; catching
// here keeps the exception from leaving the thread.
void fail_while_holding(Store& store) {
  try {
    Result<StoreGuard> guard = store.lock();
    ASSERT_TRUE(guard.ok());
    throw std::runtime_error("half-done file work");
  } catch (const std::runtime_error&) {
  }
}

TEST(StoreLock, SerialisesTakers) {
  Store store;
  // Plain ints, not atomics: the counts come out right only if the lock serialises every
  // increment, and `inside` above 1 marks an overlap.
  int inside = 0, overlaps = 0, total = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        Result<StoreGuard> guard = store.lock();
        ASSERT_TRUE(guard.ok());
        if (++inside != 1) ++overlaps;
        ++total;
        --inside;
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(overlaps, 0);
  // 8 threads times 200 rounds.
  EXPECT_EQ(total, 1600);
  EXPECT_FALSE(store.poisoned());
}

TEST(StoreLock, AFailureInsidePoisonsForEveryLaterTaker) {
  Store store;
  std::thread failing([&] { fail_while_holding(store); });
  failing.join();
  EXPECT_TRUE(store.poisoned());
  for (int i = 0; i < 3; ++i) {
    Result<StoreGuard> guard = store.lock();
    ASSERT_FALSE(guard.ok());
    EXPECT_EQ(guard.error(), "poisoned lock: another task failed inside");
  }
  // The refused taker released the lock again: another thread is refused too, not blocked.
  auto other = std::async(std::launch::async, [&] { return store.lock().ok(); });
  ASSERT_EQ(other.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_FALSE(other.get());
}

TEST(StoreLock, AWaitingTakerIsRefusedOnceTheHolderFails) {
  Store store;
  std::promise<void> holding;
  std::promise<void> waiter_started;
  std::thread holder([&] {
    try {
      Result<StoreGuard> guard = store.lock();
      holding.set_value();
      waiter_started.get_future().wait();
      // Gives the waiter time to block inside lock() before the throw, so the test covers a taker
      // that was already waiting when poisoning happened.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let the waiter block
      throw std::logic_error("failed inside");
    } catch (const std::logic_error&) {
    }
  });
  holding.get_future().wait();
  auto waiter = std::async(std::launch::async, [&] {
    waiter_started.set_value();
    Result<StoreGuard> guard = store.lock();
    return guard.ok() ? std::string("taken") : guard.error();
  });
  EXPECT_EQ(waiter.get(), kPoisonedLockText);
  holder.join();
}

TEST(StoreLock, OrdinaryReleasesAndEarlierExceptionsDoNotPoison) {
  Store store;
  {
    Result<StoreGuard> guard = store.lock();
    ASSERT_TRUE(guard.ok());
    // After the move only `moved` owns the lock; the lock() at the end of the test shows the
    // moved-from guard and the double release left it usable.
    StoreGuard moved = std::move(*guard);
    moved.release();
    moved.release();  // a second release does nothing
  }
  // A lock taken and released by a destructor while an earlier exception unwinds: that failure
  // did not happen inside the lock.
  struct TakesTheLockWhileUnwinding {
    Store& store;
    ~TakesTheLockWhileUnwinding() {
      Result<StoreGuard> guard = store.lock();
      EXPECT_TRUE(guard.ok());
    }
  };
  try {
    TakesTheLockWhileUnwinding taker{store};
    throw std::runtime_error("outside the lock");
  } catch (const std::runtime_error&) {
  }
  // Poisoning depends on the exception starting while a guard is held, not on any exception being
  // in flight when the guard is released.
  EXPECT_FALSE(store.poisoned());
  EXPECT_TRUE(store.lock().ok());
}

TEST_F(StoreTest, PoisonedLockStopsEveryNotesCommandAndLeavesTheFile) {
  // The file starts as [] so that the final read proves no command rewrote it.
  store_text(notes_file(), "[]");
  Store* store = app_->try_state<Store>();
  std::thread failing([&] { fail_while_holding(*store); });
  failing.join();

  const std::string poisoned = kPoisonedLockText;
  EXPECT_EQ(load_notes(*app_).error(), poisoned);
  EXPECT_EQ(save_notes(*app_, json::array({{{"id", "a"}}})).error(), poisoned);
  EXPECT_EQ(forget_notes(*app_, {"a"}).error(), poisoned);
  EXPECT_EQ(new_note(*app_, {}, true).error(), poisoned);
  EXPECT_EQ(testing_support::read_file(notes_file()), "[]");
  EXPECT_TRUE(app_->emitted().empty());
  EXPECT_TRUE(hooks_.syncs.empty());
}

TEST(StoreLock, AnUnregisteredStoreIsAnError) {
  // A bare RecordingApp never has a Store managed on it, so lock_store has nothing to find.
  testing_support::RecordingApp app(std::filesystem::temp_directory_path());
  Result<StoreGuard> guard = lock_store(app);
  ASSERT_FALSE(guard.ok());
  EXPECT_EQ(guard.error(), "the note store lock is not registered");
}

}  // namespace
}  // namespace wisplet::store
