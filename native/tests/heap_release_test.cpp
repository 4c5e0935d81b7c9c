// Handing freed heap back to the system: blocks freed among others that stay (what parsing a big
// notes file leaves) are not returned by the allocator on its own, and are after a request.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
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

}  // namespace
}  // namespace wisplet::sys
