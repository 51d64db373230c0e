#pragma once
// Start-up of the desktop application: facilities, hooks, the application context built on its
// own thread, then the event loop on the main thread.

#include <string>
#include <vector>

namespace ostrel::app {

// Never returns: the process ends with the exit code of the exit request (0 after "Quit Ostrel"
// or a hand-over to a running instance) or 101 after a fatal start-up failure.
// `args` is the command line, program path first.
[[noreturn]] void run_application(std::vector<std::string> args);

}  // namespace ostrel::app
