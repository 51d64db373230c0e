#pragma once
// How many processors the calling thread's process may run on.

#include <optional>
#include <string_view>

namespace ostrel::platform {

// The processors this thread may be scheduled on: its affinity, narrowed by a container's CPU
// quota where the system has one, and never more than the machine's logical processors. At
// least 1. Threads started afterwards inherit the affinity, so this sizes a pool they make up.
unsigned usable_processors();

// Whole processors a CPU quota in the form of a cgroup's cpu.max ("<quota> <period>", both in
// microseconds, or "max <period>") allows, rounded up; nothing when it sets no limit or cannot
// be read.
std::optional<unsigned> processors_in_quota(std::string_view cpu_max);

}  // namespace ostrel::platform
