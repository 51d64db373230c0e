#include "platform/file_copy.h"

#include <windows.h>

#include "platform/os_error.h"

namespace ostrel::platform {

// The system copy replaces the target and carries the modification time and the attributes.
Result<void, std::string> copy_file(const std::filesystem::path& from,
                                    const std::filesystem::path& to) {
  if (!CopyFileExW(from.c_str(), to.c_str(), nullptr, nullptr, nullptr, 0)) {
    return Err(os_error_text(static_cast<int>(GetLastError())));
  }
  return {};
}

}  // namespace ostrel::platform
