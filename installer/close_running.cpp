// Asks a running Ostrel to quit through its single-instance channel and waits until its process
// has ended. The setup program and the uninstaller run it before they touch the program's files.
//
//   ostrel-close [--seconds N]   asks, and waits up to N seconds (30 when not given)
//   ostrel-close --check         only looks whether Ostrel runs
//
// Exit code 0: Ostrel is not running; 10: it was and has ended; 1: it still runs or could not be
// asked (the request is then withdrawn, so it never ends Ostrel later); 3 (--check): it runs;
// 2: unknown arguments.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "config/build_settings.h"
#include "platform/single_instance.h"

namespace {

constexpr int kNotRunning = 0;
constexpr int kEnded = 10;
constexpr int kStillRunning = 1;
constexpr int kUsage = 2;
constexpr int kRunning = 3;

// Enough for a busy machine to end the process, when nobody watches (silent and passive setups).
constexpr int kDefaultSeconds = 30;

}  // namespace

int main(int argc, char** argv) {
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (argc == 2 && first == "--check") {
    return ostrel::platform::instance_running(OSTREL_APP_ID) ? kRunning : kNotRunning;
  }
  int seconds = kDefaultSeconds;
  if (argc == 3 && first == "--seconds") {
    char* end = nullptr;
    const long value = std::strtol(argv[2], &end, 10);
    if (*end != '\0' || value < 1 || value > 600) {
      std::fprintf(stderr, "--seconds takes a number from 1 to 600\n");
      return kUsage;
    }
    seconds = static_cast<int>(value);
  } else if (argc != 1) {
    std::fprintf(stderr, "usage: ostrel-close [--seconds N | --check]\n");
    return kUsage;
  }
  auto quit = ostrel::platform::quit_running_instance(OSTREL_APP_ID, std::chrono::seconds(seconds));
  if (!quit) {
    std::printf("Ostrel is still running: %s\n", quit.error().c_str());
    return kStillRunning;
  }
  std::printf(*quit ? "Ostrel was closed.\n" : "Ostrel is not running.\n");
  return *quit ? kEnded : kNotRunning;
}
