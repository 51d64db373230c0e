#include "platform/real_path.h"

#include <system_error>

#include "platform/os_error.h"

namespace ostrel::platform {

Result<std::filesystem::path> real_path(const std::filesystem::path& path) {
  std::error_code ec;
  // Absolute first: a relative path whose first component is missing would stay relative.
  const auto absolute = std::filesystem::absolute(path, ec);
  if (ec) return Err(os_error_text(ec));
  auto real = std::filesystem::weakly_canonical(absolute, ec);
  if (ec) return Err(os_error_text(ec));
  return real;
}

}  // namespace ostrel::platform
