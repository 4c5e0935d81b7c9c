#pragma once
// Handing the heap's free pages back to the system after a burst of large work. Reading,
// splitting and answering a notes file of megabytes leaves tens of megabytes of freed blocks
// among the few that stay, and the C library keeps them mapped for the process's whole life;
// one trim once the work has gone quiet returns them. Requests in a burst coalesce into one trim,
// done on a thread of its own that sleeps, with no timer, until the next request. Work that never
// goes quiet (notes written every second or two, bars made and closed one after another) still
// gets a trim now and then: the blocks each write frees add up over such a stretch.

#include <chrono>

namespace wisplet::sys {

inline constexpr std::chrono::milliseconds kHeapReleaseQuiet{2000};
inline constexpr std::chrono::milliseconds kHeapReleaseLongest{10000};

// Asks for one trim `kHeapReleaseQuiet` after the last request, or `kHeapReleaseLongest` after
// the first request since the last trim, whichever comes first. Thread-safe, cheap, never blocks.
void release_free_heap_soon();

// Trims at once; answers whether any memory went back to the system.
bool release_free_heap_now();

// Lets every thread allocate from the one heap the process starts with, where the C library
// would give each new thread a heap of its own: the workers that answer the pages and the
// threads that come and go with the bars each kept a heap that grew with the blocks they freed,
// about 2 KB a cycle of bars made and closed, and a trim returns little of it. The threads are
// few and rarely allocate at once, so they hardly wait for each other. Call before the first
// thread starts; a limit set in the environment (MALLOC_ARENA_MAX) is left as it is.
void use_one_heap_for_all_threads();

}  // namespace wisplet::sys
