#pragma once
// Handing the heap's free pages back to the system after a burst of large work. Reading,
// splitting and answering a notes file of megabytes leaves tens of megabytes of freed blocks
// among the few that stay, and the C library keeps them mapped for the process's whole life;
// one trim once the work has gone quiet returns them. Requests in a burst coalesce into one trim,
// done on a thread of its own that sleeps, with no timer, until the next request.

#include <chrono>

namespace wisplet::sys {

inline constexpr std::chrono::milliseconds kHeapReleaseQuiet{2000};

// Asks for one trim `kHeapReleaseQuiet` after the last request. Thread-safe, cheap, never blocks.
void release_free_heap_soon();

// Trims at once; answers whether any memory went back to the system.
bool release_free_heap_now();

}  // namespace wisplet::sys
