#pragma once

namespace ostrel::app {

// The exit code of a fatal start-up failure.
inline constexpr int kFatalExit = 101;

// Ends the process at once with `code` after flushing standard output and error. Other threads
// (the tool service, the runtime's workers) may still run: nothing is torn down under them.
[[noreturn]] void end_process(int code);

}  // namespace ostrel::app
