#pragma once
// Keeping a socket out of the processes this program starts.

#include <cstdint>

#include "base/result.h"

namespace ostrel::platform {

#ifdef _WIN32
using NativeSocket = std::uintptr_t;  // SOCKET
#else
using NativeSocket = int;
#endif

// Marks `socket` so that no process started afterwards inherits it. A child holding the tool
// service's listener or a panel's connection would keep the port bound and the connection open
// after this program let go of them. The error is the operating system's code.
Result<void, int> keep_socket_from_children(NativeSocket socket);

}  // namespace ostrel::platform
