#include "platform/rename.h"

#include <windows.h>

#include "platform/os_error.h"
#include "platform/windows/long_path.h"

namespace ostrel::platform {

Result<void> rename_new(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails when `to` exists; without
  // MOVEFILE_COPY_ALLOWED it never turns into a copy across volumes.
  if (!MoveFileExW(long_path(from).c_str(), long_path(to).c_str(), 0)) {
    return Err(os_error_text(static_cast<int>(GetLastError())));
  }
  return {};
}

}  // namespace ostrel::platform
