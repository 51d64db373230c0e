#include "support/heap_in_use.h"

#include <cstdlib>  // defines __GLIBC__ where glibc is the C library

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer's run time, which replaces the allocator.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ostrel::test {

std::size_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
#else
  return 0;
#endif
}

}  // namespace ostrel::test
