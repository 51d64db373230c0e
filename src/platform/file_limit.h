#pragma once
// How many files (and sockets) the process may hold open at once.

#include <cstdint>

namespace ostrel::platform {

// Raises the process's soft limit on open files to its hard limit, so that a burst of local
// connections does not run a server out of handles. Returns the soft limit now in force, or 0
// where the system sets no such per-process limit (Windows).
std::uint64_t raise_file_limit();

}  // namespace ostrel::platform
