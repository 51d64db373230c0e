#pragma once
// Memory that the allocator keeps for the process after large requests.

namespace ostrel::ws {

// Has the allocator give large blocks back to the system when they are freed. glibc otherwise
// raises its thresholds after each large block it frees and then keeps up to 64 MiB per thread
// arena. Process-wide; the service sets it when it starts.
void limit_retained_memory();

// Hands the free memory that the allocator still holds inside its arenas back to the system.
void release_free_memory();

}  // namespace ostrel::ws
