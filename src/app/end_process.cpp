/*
 * Flushes the C streams, then exits without running destructors or atexit handlers.
 */
#include "app/end_process.h"

#include <cstdio>
#include <cstdlib>

namespace ostrel::app {

void end_process(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace ostrel::app
