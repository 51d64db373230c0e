/*
 * Lists a folder's entries by bare name and type, and can ride out read failures on the way. With
 * ListingFailure::Stop the first failure while stepping through returns an error and no entries;
 * otherwise up to kMaxFailures are passed over and what was gathered is returned. A failure to
 * start the listing is an error in both modes, unless it only means that nothing was found.
 */
#include "platform/folder_entries.h"

#include <windows.h>

#include <string_view>

#include "platform/os_error.h"
#include "platform/windows/long_path.h"

namespace ostrel::platform {
namespace {

// Failures tolerated over one listing: enough for a flaky share, few enough that a folder that
// fails for good ends the listing at once.
constexpr int kMaxFailures = 8;

FolderEntry::Type type_of(DWORD attributes) {
  // Tested first, since a link to a folder carries the folder attribute too.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return FolderEntry::Type::Unknown;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FolderEntry::Type::Folder;
  return FolderEntry::Type::File;
}

}  // namespace

Result<std::vector<FolderEntry>> folder_entries(const std::filesystem::path& folder,
                                                ListingFailure on_failure) {
  WIN32_FIND_DATAW found;
  HANDLE h = FindFirstFileExW(long_path(folder / L"*").c_str(), FindExInfoBasic, &found,
                              FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  std::vector<FolderEntry> out;
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return out;  // nothing at all, not even "."
    return Err(os_error_text(static_cast<int>(code)));
  }
  int failures = 0;
  bool have = true;
  while (true) {
    if (have) {
      const std::wstring_view name(found.cFileName);
      if (name != L"." && name != L"..") {
        out.push_back({std::filesystem::path(name), type_of(found.dwFileAttributes)});
      }
    }
    if (FindNextFileW(h, &found)) {
      have = true;
      continue;
    }
    const DWORD code = GetLastError();
    if (code != ERROR_NO_MORE_FILES && on_failure == ListingFailure::Stop) {
      FindClose(h);
      return Err(os_error_text(static_cast<int>(code)));
    }
    // Failures add up over the whole listing, and a success does not reset them; the ninth ends
    // it, and the entries so far are returned as a success.
    if (code == ERROR_NO_MORE_FILES || ++failures > kMaxFailures) break;
    // found still holds the entry added before; without this it would be added again.
    have = false;
  }
  FindClose(h);
  return out;
}

}  // namespace ostrel::platform
