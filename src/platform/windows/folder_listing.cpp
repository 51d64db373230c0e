/*
 * Lists a folder as paths joined to the given folder, each with a flag that is true for a real
 * folder but not for a link to one. It is all or nothing: a failure partway drops the entries
 * gathered so far and returns the error.
 */
#include "platform/folder_listing.h"

#include <windows.h>

#include <string_view>

#include "platform/os_error.h"

namespace ostrel::platform {

namespace fs = std::filesystem;

Result<std::vector<FolderEntry>> list_folder(const fs::path& folder) {
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &found,
                              FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (h == INVALID_HANDLE_VALUE) return Err(os_error_text(static_cast<int>(GetLastError())));
  std::vector<FolderEntry> entries;
  do {
    const std::wstring_view name(found.cFileName);
    // In a do-while loop, continue goes to the condition, so the next entry is still fetched.
    if (name == L"." || name == L"..") continue;
    // Links and junctions to folders carry the folder attribute too.
    const DWORD a = found.dwFileAttributes;
    entries.push_back({folder / found.cFileName, (a & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                                                     (a & FILE_ATTRIBUTE_REPARSE_POINT) == 0});
  } while (FindNextFileW(h, &found));
  // Read before FindClose, which may change it. The normal end also arrives as a failed call.
  const DWORD code = GetLastError();
  FindClose(h);
  if (code != ERROR_NO_MORE_FILES) return Err(os_error_text(static_cast<int>(code)));
  return entries;
}

}  // namespace ostrel::platform
