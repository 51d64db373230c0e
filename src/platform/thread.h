#pragma once
// A named thread with a chosen stack size, for work that needs more stack than the default.

#include <cstddef>
#include <functional>
#include <string>

#include "base/result.h"

namespace ostrel::platform {

// Runs `work` on a new thread named `name` with a stack of `stack_bytes` and waits for it.
// An error (the operating system's text) means the thread could not be started.
Result<void> run_on_thread_and_wait(const std::string& name, std::size_t stack_bytes,
                                    std::function<void()> work);

}  // namespace ostrel::platform
