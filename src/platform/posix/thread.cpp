/*
 * Runs a function on a new thread, with a stack size the caller picks, and blocks until it
 * returns. The join is what lets the thread use a Start that lives on the caller's stack.
 */
#include "platform/thread.h"

#include <pthread.h>

#include "platform/os_error.h"

namespace ostrel::platform {
namespace {

struct Start {
  std::string name;
  std::function<void()> work;
};

void* thread_main(void* data) {
  auto* start = static_cast<Start*>(data);
  // Linux keeps thread names to 15 bytes.
  pthread_setname_np(pthread_self(), start->name.substr(0, 15).c_str());
  start->work();
  return nullptr;
}

}  // namespace

Result<void> run_on_thread_and_wait(const std::string& name, std::size_t stack_bytes,
                                    std::function<void()> work) {
  Start start{name, std::move(work)};
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return Err(os_error_text(rc));
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  // A stack size the system refuses skips this call, so the error is returned and the work never
  // runs.
  if (rc == 0) rc = pthread_create(&thread, &attr, thread_main, &start);
  pthread_attr_destroy(&attr);
  if (rc != 0) return Err(os_error_text(rc));
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace ostrel::platform
