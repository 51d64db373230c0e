/*
 * Marks a socket close-on-exec, keeping its other descriptor flags, so that programs started
 * through exec don't inherit it.
 */
#include "platform/socket_inheritance.h"

#include <fcntl.h>

#include <cerrno>

namespace ostrel::platform {

Result<void, int> keep_socket_from_children(NativeSocket socket) {
  const int flags = ::fcntl(socket, F_GETFD);
  if (flags < 0 || ::fcntl(socket, F_SETFD, flags | FD_CLOEXEC) != 0) return Err(errno);
  return {};
}

}  // namespace ostrel::platform
