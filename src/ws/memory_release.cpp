#include "ws/memory_release.h"

#include <cstdlib>  // defines __GLIBC__ where glibc is the C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ostrel::ws {

void limit_retained_memory() {
#if defined(__GLIBC__)
  // Fixed at glibc's own starting values: blocks of 128 KiB and more get pages of their own,
  // and an arena keeps at most 128 KiB free at its top.
  ::mallopt(M_MMAP_THRESHOLD, 128 << 10);
  ::mallopt(M_TRIM_THRESHOLD, 128 << 10);
#endif
}

void release_free_memory() {
#if defined(__GLIBC__)
  ::malloc_trim(0);
#endif
}

}  // namespace ostrel::ws
