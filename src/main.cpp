#include <chrono>
#include <thread>

#include "tools/elevated.h"
#include "ws/ws_server.h"

int main() {
  // An elevated helper instance does its one file operation and ends before anything else starts.
  if (const auto code = ostrel::tools::run_elevated_helper_mode()) return *code;
  // Start the tool service the way the desktop start-up will: on a detached thread of its own.
  std::thread(ostrel::ws::run_ws_server_thread).detach();
  while (true) std::this_thread::sleep_for(std::chrono::hours(24));
}
