#include "platform/file_ops.h"

#include <windows.h>

#include "platform/os_error.h"

namespace ostrel::platform {
namespace {

bool is_folder(const std::filesystem::path& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

// The folder itself first; its parents only when they are missing.
Result<void> create_folders(const std::filesystem::path& path) {
  if (path.empty()) return {};
  if (CreateDirectoryW(path.c_str(), nullptr)) return {};
  DWORD code = GetLastError();
  if (code == ERROR_PATH_NOT_FOUND) {
    const auto parent = path.parent_path();
    if (!path.has_relative_path() || parent == path)
      return Err(os_error_text(static_cast<int>(code)));
    if (auto r = create_folders(parent); !r) return r;
    if (CreateDirectoryW(path.c_str(), nullptr)) return {};
    code = GetLastError();
  }
  // Existing already, or made meanwhile by someone else: fine.
  if (is_folder(path)) return {};
  return Err(os_error_text(static_cast<int>(code)));
}

Result<void> remove_file(const std::filesystem::path& path) {
  if (!DeleteFileW(path.c_str())) return Err(os_error_text(static_cast<int>(GetLastError())));
  return {};
}

}  // namespace ostrel::platform
