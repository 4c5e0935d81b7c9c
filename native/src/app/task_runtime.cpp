#include "app/task_runtime.h"

#include <algorithm>
#include <thread>

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

namespace wisplet::app {
namespace {

asio::thread_pool& task_pool() {
  // Commands wait on the UI thread and on the store lock, so there are more workers than cores
  // would suggest; left alive on purpose (see spawn_task).
  static auto* pool = new asio::thread_pool(std::max(8u, std::thread::hardware_concurrency()));
  return *pool;
}

}  // namespace

void spawn_task(std::function<void()> task) { asio::post(task_pool(), std::move(task)); }

}  // namespace wisplet::app
