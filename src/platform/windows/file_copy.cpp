#include "platform/file_copy.h"

#include <windows.h>

#include "platform/os_error.h"
#include "platform/windows/long_path.h"

namespace ostrel::platform {
namespace {

Result<void, std::string> last_error() {
  return Err(os_error_text(static_cast<int>(GetLastError())));
}

}  // namespace

// The system copy replaces the target and carries the modification time and the attributes.
Result<void, std::string> copy_file(const std::filesystem::path& from,
                                    const std::filesystem::path& to) {
  DWORD flags = 0;
  // A link (or junction) at the target is replaced by the copy, never written through: it could
  // lead anywhere. Once it is gone the copy must make a new file, so a link put back meanwhile
  // fails the copy instead.
  const std::wstring target = long_path(to);
  const DWORD a = GetFileAttributesW(target.c_str());
  if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT)) {
    const BOOL removed = (a & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(target.c_str())
                                                        : DeleteFileW(target.c_str());
    if (!removed && GetLastError() != ERROR_FILE_NOT_FOUND) return last_error();
    flags = COPY_FILE_FAIL_IF_EXISTS;
  }
  if (!CopyFileExW(long_path(from).c_str(), target.c_str(), nullptr, nullptr, nullptr, flags)) {
    return last_error();
  }
  return {};
}

}  // namespace ostrel::platform
