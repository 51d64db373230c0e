#include "platform/os_error.h"

#include <cstring>

namespace ostrel::platform {

std::string os_error_text(int code) {
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
  const char* msg = strerror_r(code, buf, sizeof buf);
  return std::string(msg) + " (os error " + std::to_string(code) + ")";
}

std::string os_error_text(const std::error_code& ec) { return os_error_text(ec.value()); }

}  // namespace ostrel::platform
