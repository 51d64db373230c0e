/*
 * Deletes a file or a whole folder tree, depth first. The attributes of each entry decide whether
 * it is listed and emptied before its own removal. The first error stops everything and is passed
 * up, so what was deleted by then stays deleted and the rest remains.
 */
#include "platform/remove_tree.h"

#include <windows.h>

#include <string>

#include "platform/os_error.h"

namespace ostrel::platform {

namespace {

Err<std::string> last_error() { return Err(os_error_text(static_cast<int>(::GetLastError()))); }

// Read-only files and folders cannot be deleted until the attribute is cleared.
bool writable(const std::wstring& path, DWORD attributes) {
  if (!(attributes & FILE_ATTRIBUTE_READONLY)) return true;
  return ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY) != 0;
}

Result<void> remove_entry(const std::wstring& path, DWORD attributes) {
  const bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
  // A junction or folder link is removed as a link; what it points to stays.
  const bool link = attributes & FILE_ATTRIBUTE_REPARSE_POINT;
  if (folder && !link) {
    WIN32_FIND_DATAW found;
    HANDLE find = ::FindFirstFileExW((path + L"\\*").c_str(), FindExInfoBasic, &found,
                                     FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return last_error();
    Result<void> inner;
    do {
      const std::wstring name = found.cFileName;
      // These two name the folder itself and its parent; following them would leave the tree or
      // never end. The jump still runs the loop condition, so the search moves on.
      if (name == L"." || name == L"..") continue;
      inner = remove_entry(path + L"\\" + name, found.dwFileAttributes);
    } while (inner && ::FindNextFileW(find, &found));
    // Read before FindClose, which may change it. It tells the end of the listing from a failed
    // one only when inner holds no error, hence the order of the checks below.
    const DWORD code = ::GetLastError();
    ::FindClose(find);
    if (!inner) return inner;
    if (code != ERROR_NO_MORE_FILES) return Err(os_error_text(static_cast<int>(code)));
  }
  if (!writable(path, attributes)) return last_error();
  // A link to a folder carries the directory attribute too and needs RemoveDirectoryW, as
  // DeleteFileW refuses it.
  const BOOL removed = folder ? ::RemoveDirectoryW(path.c_str()) : ::DeleteFileW(path.c_str());
  if (!removed) return last_error();
  return {};
}

}  // namespace

Result<void> remove_tree(const std::filesystem::path& path) {
  const std::wstring native = path.native();
  const DWORD attributes = ::GetFileAttributesW(native.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = ::GetLastError();
    // Nothing there counts as success, so removing a tree twice is no error.
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return {};
    return Err(os_error_text(static_cast<int>(code)));
  }
  return remove_entry(native, attributes);
}

}  // namespace ostrel::platform
