// Asks a running Ostrel to quit through its single-instance channel and waits until its process
// has ended. The setup program and the uninstaller run it before they touch the program's files.
// Exit code 0: Ostrel was not running; 10: it was and has ended; 1: it still runs or could not be
// asked.

#include <chrono>
#include <cstdio>

#include "config/build_settings.h"
#include "platform/single_instance.h"

namespace {

constexpr int kNotRunning = 0;
constexpr int kEnded = 10;
constexpr int kStillRunning = 1;

// Enough for a busy machine to end the process, short enough for a user watching the progress.
constexpr std::chrono::seconds kLimit{30};

}  // namespace

int main() {
  auto quit = ostrel::platform::quit_running_instance(OSTREL_APP_ID, kLimit);
  if (!quit) {
    std::printf("Ostrel is still running: %s\n", quit.error().c_str());
    return kStillRunning;
  }
  std::printf(*quit ? "Ostrel was closed.\n" : "Ostrel is not running.\n");
  return *quit ? kEnded : kNotRunning;
}
