#pragma once
// A thread of its own with a large stack, for work that needs deep recursion (building the
// application's configuration).

#include <cstddef>
#include <functional>
#include <string>

#include "base/result.h"

namespace wisplet::app {

inline constexpr std::size_t kConfigThreadStack = 8 * 1024 * 1024;

// Runs `body` on a new thread with a stack of `stack_bytes` and the name `name` (cut to the 15
// bytes a thread name may hold), and joins it. Fails, without running `body`, with
// "unable to create thread with 8MiB stack: <system error>" when the thread cannot be made.
Result<void> run_on_own_thread(const std::string& name, std::function<void()> body,
                               std::size_t stack_bytes = kConfigThreadStack);

}  // namespace wisplet::app
