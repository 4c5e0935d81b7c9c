// Handing freed heap back to the system: blocks freed among others that stay (what parsing a big
// notes file leaves) are not returned by the allocator on its own, and are after a request.

#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <barrier>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <cstdio>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "sys/heap_release.h"

namespace wisplet::sys {
namespace {

// Resident pages of this process that are not shared with a file, in MiB.
double private_resident_mib() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0, shared = 0;
  statm >> size >> resident >> shared;
  const double page = static_cast<double>(sysconf(_SC_PAGESIZE));
  return static_cast<double>(resident - shared) * page / (1 << 20);
}

// Fills about `mib` of heap with small blocks and frees all but one in 64, so that no freed run
// reaches the heap's top or the allocator's own trim threshold. Answers the blocks that stay.
std::vector<std::unique_ptr<char[]>> fragment_heap(int mib) {
  constexpr std::size_t kBlock = 320;
  const std::size_t count = static_cast<std::size_t>(mib) * (1 << 20) / kBlock;
  std::vector<std::unique_ptr<char[]>> blocks(count);
  for (auto& block : blocks) {
    block = std::make_unique<char[]>(kBlock);
    block[0] = 1;  // touched, so resident
  }
  std::vector<std::unique_ptr<char[]>> kept;
  for (std::size_t i = 0; i < count; i += 64) kept.push_back(std::move(blocks[i]));
  return kept;
}

TEST(HeapRelease, FreedBlocksAmongLiveOnesGoBackAfterARequestOnceQuiet) {
  auto kept = fragment_heap(96);
  const double fragmented = private_resident_mib();

  const auto asked = std::chrono::steady_clock::now();
  release_free_heap_soon();
  const auto deadline = asked + kHeapReleaseQuiet + std::chrono::seconds(30);
  while (private_resident_mib() > fragmented - 48 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_LE(private_resident_mib(), fragmented - 48) << "from " << fragmented << " MiB";
  // Not before the work has gone quiet.
  EXPECT_GE(std::chrono::steady_clock::now() - asked, kHeapReleaseQuiet);
}

TEST(HeapRelease, WorkThatNeverGoesQuietStillGetsATrimAfterTheLongestWait) {
  auto kept = fragment_heap(96);
  const double fragmented = private_resident_mib();

  // Requests closer together than the quiet period, for as long as it takes.
  const auto asked = std::chrono::steady_clock::now();
  const auto deadline = asked + kHeapReleaseLongest + std::chrono::seconds(30);
  while (private_resident_mib() > fragmented - 48 && std::chrono::steady_clock::now() < deadline) {
    release_free_heap_soon();
    std::this_thread::sleep_for(kHeapReleaseQuiet / 10);
  }
  EXPECT_LE(private_resident_mib(), fragmented - 48) << "from " << fragmented << " MiB";
  EXPECT_GE(std::chrono::steady_clock::now() - asked, kHeapReleaseLongest);
}

// The heaps the C library has made so far, as malloc_info lists them.
int heap_count() {
  char* text = nullptr;
  std::size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  malloc_info(0, out);
  std::fclose(out);
  int count = 0;
  for (std::string_view rest(text, size); rest.find("<heap nr=") != std::string_view::npos; ++count)
    rest.remove_prefix(rest.find("<heap nr=") + 1);
  std::free(text);
  return count;
}

// Several threads that allocate at the same time, as the page workers do.
int heaps_after_threads_allocate() {
  constexpr int kThreads = 4;
  std::barrier all_allocated(kThreads + 1);
  std::vector<void*> blocks(kThreads);  // kept past the threads, so no allocation is left out
  std::vector<std::thread> threads;
  for (int n = 0; n < kThreads; ++n) {
    threads.emplace_back([&all_allocated, &block = blocks[n]] {
      block = std::malloc(4096);
      all_allocated.arrive_and_wait();
      all_allocated.arrive_and_wait();
    });
  }
  all_allocated.arrive_and_wait();
  const int count = heap_count();
  all_allocated.arrive_and_wait();
  for (auto& thread : threads) thread.join();
  for (void* block : blocks) std::free(block);
  return count;
}

TEST(HeapRelease, ThreadsAllocateFromTheOneHeapOfTheProcess) {
  if (std::getenv("MALLOC_ARENA_MAX")) GTEST_SKIP() << "the environment sets the heaps";
  // In a fresh process, where no thread of an earlier test has made a heap of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        use_one_heap_for_all_threads();
        std::exit(heaps_after_threads_allocate());
      },
      testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace wisplet::sys
