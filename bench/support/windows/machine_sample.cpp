// Windows: GetSystemTimes and GetProcessTimes; the system keeps no load average.
#include <windows.h>

#include "support/machine_load.h"

namespace ostrel::bench {

namespace {

double seconds_of(const FILETIME& t) {
  ULARGE_INTEGER v;
  v.LowPart = t.dwLowDateTime;
  v.HighPart = t.dwHighDateTime;
  return static_cast<double>(v.QuadPart) / 1e7;
}

}  // namespace

// The reference runs that would be children exist in the Linux build only.
ProcessorTime processor_time(const std::vector<pid_t>&) {
  ProcessorTime t;
  FILETIME idle, kernel, user;
  // Kernel time includes idle time.
  if (GetSystemTimes(&idle, &kernel, &user)) {
    t.machine = seconds_of(kernel) + seconds_of(user) - seconds_of(idle);
  }
  FILETIME created, ended, own_kernel, own_user;
  if (GetProcessTimes(GetCurrentProcess(), &created, &ended, &own_kernel, &own_user)) {
    t.ours = seconds_of(own_kernel) + seconds_of(own_user);
  }
  return t;
}

std::optional<double> load_average() { return std::nullopt; }

}  // namespace ostrel::bench
