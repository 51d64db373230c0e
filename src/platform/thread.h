#pragma once
// A named thread with a chosen stack size, for work that needs more stack than the default, and
// threads that nobody waits for.

#include <cstddef>
#include <functional>
#include <string>

#include "base/result.h"

namespace ostrel::platform {

// Runs `work` on a new thread named `name` with a stack of `stack_bytes` and waits for it.
// An error (the operating system's text) means the thread could not be started.
Result<void> run_on_thread_and_wait(const std::string& name, std::size_t stack_bytes,
                                    std::function<void()> work);

// Starts `work` on a thread of its own that nobody waits for. An error (the operating system's
// text) means the thread could not be started.
Result<void> start_detached_thread(std::function<void()> work);

}  // namespace ostrel::platform
