#pragma once
// The thread the application context is built on: its own, with an 8 MiB stack.

#include <functional>
#include <optional>
#include <string>

namespace ostrel::app {

// Runs `build` on the context thread and waits for it; `build` gives an error text or nothing.
// Every failure is fatal: the thread not starting, an error text, or an exception thrown by
// `build` each write their line to standard error and end the process with 101.
void run_context_thread(const std::function<std::optional<std::string>()>& build);

}  // namespace ostrel::app
