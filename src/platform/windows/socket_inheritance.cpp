#include "platform/socket_inheritance.h"

#include <winsock2.h>
// After winsock2.h, which must come first.
#include <windows.h>

namespace ostrel::platform {

Result<void, int> keep_socket_from_children(NativeSocket socket) {
  if (!SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0)) {
    return Err(static_cast<int>(GetLastError()));
  }
  return {};
}

}  // namespace ostrel::platform
