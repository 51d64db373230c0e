#include "app/runtime.h"

#include <algorithm>
#include <thread>

namespace ostrel::app {

std::size_t Runtime::default_threads() {
  // Bodies wait on the network or on an elevated process, so a worker per core is too few.
  return std::max<std::size_t>(8, 2 * std::thread::hardware_concurrency());
}

}  // namespace ostrel::app
