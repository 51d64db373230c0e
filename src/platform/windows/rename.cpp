#include "platform/rename.h"

#include <windows.h>

#include "platform/os_error.h"

namespace ostrel::platform {

Result<void> rename_new(const std::filesystem::path& from, const std::filesystem::path& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails when `to` exists; without
  // MOVEFILE_COPY_ALLOWED it never turns into a copy across volumes.
  if (!MoveFileExW(from.c_str(), to.c_str(), 0)) {
    return Err(os_error_text(static_cast<int>(GetLastError())));
  }
  return {};
}

}  // namespace ostrel::platform
