#include "platform/file_limit.h"

namespace ostrel::platform {

// Sockets and file handles are bounded only by system resources here.
std::uint64_t raise_file_limit() { return 0; }

}  // namespace ostrel::platform
