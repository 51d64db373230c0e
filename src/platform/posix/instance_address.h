#pragma once
// Where the single-instance socket lives on POSIX, and the address that reaches it.

#include <sys/socket.h>
#include <sys/un.h>

#include <string>

#include "base/result.h"
#include "platform/posix/unique_fd.h"

namespace ostrel::platform {

struct InstancePlace {
  // The socket file.
  std::string socket;
  // Locked while a start finds out whether to listen or hand over.
  std::string lock;
};

// Only a folder that no other user can write to will do: whoever makes the socket first is the
// instance every later start hands its arguments to. That is $XDG_RUNTIME_DIR when it is such a
// folder; else a 0700 folder of this user's in the application's local data folder, which other
// users cannot make before us (a fixed name in the shared temporary folder they can).
Result<InstancePlace> instance_place(const std::string& app_id);

// The address of a socket file. A path too long for an address is reached through a descriptor
// of its folder (/proc/self/fd/N/name), which the address holds open.
class SocketAddress {
 public:
  static Result<SocketAddress> of(const std::string& path);

  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&addr_); }
  socklen_t size() const { return sizeof addr_; }

 private:
  SocketAddress() = default;
  sockaddr_un addr_{};
  UniqueFd folder_{-1};
};

}  // namespace ostrel::platform
