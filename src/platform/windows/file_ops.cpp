#include "platform/file_ops.h"

#include <windows.h>

#include "platform/os_error.h"
#include "platform/path_trim.h"
#include "platform/windows/long_path.h"

namespace ostrel::platform {
namespace {

bool is_folder(const std::filesystem::path& path) {
  const DWORD a = GetFileAttributesW(long_path(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

// The folder itself first; its parents only when they are missing.
Result<void> create_folders(const std::filesystem::path& path) {
  if (path.empty()) return {};
  if (CreateDirectoryW(long_path(path).c_str(), nullptr)) return {};
  DWORD code = GetLastError();
  if (code == ERROR_PATH_NOT_FOUND) {
    const auto parent = path.parent_path();
    if (!path.has_relative_path() || parent == path)
      return Err(os_error_text(static_cast<int>(code)));
    if (auto r = create_folders(parent); !r) return r;
    if (CreateDirectoryW(long_path(path).c_str(), nullptr)) return {};
    code = GetLastError();
  }
  // Existing already, or made meanwhile by someone else: fine.
  if (is_folder(path)) return {};
  return Err(os_error_text(static_cast<int>(code)));
}

// The profile's access rules already keep other users out of the user's own folders.
Result<void> create_private_folders(const std::filesystem::path& path) {
  return create_folders(path);
}

Result<void> remove_file(const std::filesystem::path& path) {
  if (!DeleteFileW(long_path(path).c_str()))
    return Err(os_error_text(static_cast<int>(GetLastError())));
  return {};
}

namespace {

Result<void> last_error() { return Err(os_error_text(static_cast<int>(GetLastError()))); }

// A read-only file or folder cannot be deleted until the attribute is cleared.
void clear_read_only(const std::filesystem::path& path, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    SetFileAttributesW(long_path(path).c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
  }
}

Result<void> remove_entry(const std::filesystem::path& path, DWORD attributes) {
  clear_read_only(path, attributes);
  // Links and junctions to folders are folders themselves; they are removed, not entered.
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      WIN32_FIND_DATAW found;
      HANDLE h = FindFirstFileW(long_path(path / L"*").c_str(), &found);
      if (h == INVALID_HANDLE_VALUE) return last_error();
      Result<void> inner;
      do {
        const std::wstring_view name(found.cFileName);
        if (name == L"." || name == L"..") continue;
        inner = remove_entry(path / found.cFileName, found.dwFileAttributes);
      } while (inner && FindNextFileW(h, &found));
      const DWORD code = inner ? GetLastError() : ERROR_NO_MORE_FILES;
      FindClose(h);
      if (!inner) return inner;
      if (code != ERROR_NO_MORE_FILES) return Err(os_error_text(static_cast<int>(code)));
    }
    if (!RemoveDirectoryW(long_path(path).c_str())) return last_error();
    return {};
  }
  if (!DeleteFileW(long_path(path).c_str())) return last_error();
  return {};
}

}  // namespace

Result<void> remove_tree(const std::filesystem::path& given) {
  // A trailing separator must not turn the link into the folder it leads to.
  const auto path = without_trailing_separators(given);
  const DWORD a = GetFileAttributesW(long_path(path).c_str());
  if (a == INVALID_FILE_ATTRIBUTES) return last_error();
  if (!(a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return Err(os_error_text(ERROR_DIRECTORY));
  }
  return remove_entry(path, a);
}

}  // namespace ostrel::platform
