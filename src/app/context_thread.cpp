/*
 * Runs the callback on a dedicated thread and funnels its failures into one fatal exit. The thread
 * writes `error` by reference, and the caller reads it only after the wait.
 */
#include "app/context_thread.h"

#include <cstdio>
#include <exception>

#include "app/end_process.h"
#include "platform/thread.h"

namespace ostrel::app {

namespace {
// In bytes, 8,388,608; the message for a failed start spells out 8MiB, so change both together.
constexpr std::size_t kContextStack = 8 * 1024 * 1024;
}  // namespace

void run_context_thread(const std::function<std::optional<std::string>()>& build) {
  std::optional<std::string> error;
  auto started = platform::run_on_thread_and_wait("app-context", kContextStack, [&] {
    // An exception must not leave the thread: it would abort the process without a word.
    try {
      error = build();
    } catch (const std::exception& e) {
      error = e.what();
    } catch (...) {
      error = "unknown exception";
    }
  });
  // Tested first because `error` is still empty when the thread never ran.
  if (!started) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", started.error().c_str());
    end_process(kFatalExit);
  }
  if (error) {
    std::fprintf(stderr, "the generated application context failed during its creation: %s\n",
                 error->c_str());
    end_process(kFatalExit);
  }
}

}  // namespace ostrel::app
