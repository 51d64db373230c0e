#include "support/heap_in_use.h"

#include <windows.h>

namespace ostrel::test {

// The committed private memory of the whole address space (Wine reports no private usage).
std::size_t heap_in_use() {
  std::size_t committed = 0;
  MEMORY_BASIC_INFORMATION region{};
  for (auto* at = static_cast<const char*>(nullptr);
       VirtualQuery(at, &region, sizeof region) == sizeof region;
       at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) committed += region.RegionSize;
  }
  return committed;
}

}  // namespace ostrel::test
