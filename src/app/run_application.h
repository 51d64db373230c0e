#pragma once
// Start-up of the desktop application: facilities, hooks, the application context built on its
// own thread, then the event loop on the main thread.

namespace ostrel::app {

// Never returns: the process ends with the exit code of the exit request (0 after "Quit Ostrel"
// or a hand-over to a running instance) or 101 after a fatal start-up failure.
[[noreturn]] void run_application(int argc, char** argv);

}  // namespace ostrel::app
