/*
 * Runs a body on a new pthread with a chosen stack size and name, then joins it, so the caller
 * blocks until the body returns. A heap start record carries the name and the body into the
 * thread.
 */
#include "app/config_thread.h"

#include <cstring>
#include <memory>

#include <pthread.h>

namespace wisplet::app {
namespace {

struct ThreadStart {
  std::string name;
  std::function<void()> body;
};

void* thread_main(void* arg) {
  // The thread takes ownership, so the record is freed when the body ends.
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
  ::pthread_setname_np(::pthread_self(), start->name.substr(0, 15).c_str());
  start->body();
  return nullptr;
}

Error cannot_create(int code) {
  return error(std::string("unable to create thread with 8MiB stack: ") + std::strerror(code));
}

}  // namespace

Result<void> run_on_own_thread(const std::string& name, std::function<void()> body,
                               std::size_t stack_bytes) {
  pthread_attr_t attr;
  if (int code = ::pthread_attr_init(&attr); code != 0) return cannot_create(code);
  int code = ::pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  auto start = std::make_unique<ThreadStart>(ThreadStart{name, std::move(body)});
  // A stack-size failure skips the create, and the same code is reported after the attributes are
  // destroyed.
  if (code == 0) code = ::pthread_create(&thread, &attr, thread_main, start.get());
  ::pthread_attr_destroy(&attr);
  if (code != 0) return cannot_create(code);
  // Released only after a successful create; on any failure the unique_ptr frees the record here.
  start.release();  // the thread owns it now
  ::pthread_join(thread, nullptr);
  return {};
}

}  // namespace wisplet::app
