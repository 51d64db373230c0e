#pragma once
// Memory that the process's allocator has handed out and not yet taken back, in bytes; on
// Windows the process's committed private memory, which holds it.

#include <cstddef>

namespace ostrel::test {

std::size_t heap_in_use();

}  // namespace ostrel::test
