#pragma once
// How much memory the process holds of its own, for tests that show that something does not
// grow with its input. Results, not timings: a test compares two readings.

#include <cstddef>

namespace ostrel::test {

// Bytes the allocator has handed out and not yet taken back, in the whole process (on Windows:
// the process's committed private memory, which holds them). 0 where no figure is available.
std::size_t heap_in_use();

}  // namespace ostrel::test
