#include <chrono>
#include <thread>

#include "ws/ws_server.h"

int main() {
  // Start the tool service the way the desktop start-up will: on a detached thread of its own.
  std::thread(ostrel::ws::run_ws_server_thread).detach();
  while (true) std::this_thread::sleep_for(std::chrono::hours(24));
}
