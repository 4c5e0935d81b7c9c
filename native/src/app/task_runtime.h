#pragma once
// The process's one multi-threaded task runtime, on which every command body runs.

#include <functional>

namespace wisplet::app {

// Starts `task` on a worker thread and returns at once. The runtime is made on first use and
// never torn down: tasks are not joined, and a task still waiting at exit does not hold it up.
void spawn_task(std::function<void()> task);

}  // namespace wisplet::app
