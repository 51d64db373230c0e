#include "platform/processors.h"

#include <windows.h>

#include <algorithm>
#include <bit>
#include <thread>

namespace ostrel::platform {

unsigned usable_processors() {
  unsigned count = std::max(1u, std::thread::hardware_concurrency());
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  // A process spread over several processor groups reports no mask; it may use them all.
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
    count = std::min(count, static_cast<unsigned>(std::popcount(process)));
  }
  return std::max(1u, count);
}

}  // namespace ostrel::platform
