/*
 * Tells what stands at a path, going by its Windows file attributes. entry_kind looks at the entry
 * itself and reports a link as a link; target_kind starts from that answer and opens the path only
 * for a link, to learn what it leads to. In both, a path that is not there is a normal result,
 * None, while other system failures come back as error text.
 */
#include "platform/entry_kind.h"

#include <windows.h>

#include "platform/os_error.h"
#include "platform/windows/long_path.h"
#include "platform/windows/unique_handle.h"

namespace ostrel::platform {
namespace {

// The second code comes when a folder on the way to the entry is missing.
bool is_missing(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// The order decides: a junction carries both the reparse and the folder attribute and must come
// out as Link.
EntryKind kind_of(DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::Link;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::Folder;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return EntryKind::Other;
  return EntryKind::File;
}

}  // namespace

// The attribute, not std::filesystem: MinGW's symlink_status follows links.
Result<EntryKind> entry_kind(const std::filesystem::path& path) {
  const DWORD a = GetFileAttributesW(long_path(path).c_str());
  if (a == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    if (is_missing(code)) return EntryKind::None;
    return Err(os_error_text(static_cast<int>(code)));
  }
  return kind_of(a);
}

// A link whose target is gone gives None, though the link itself exists.
Result<EntryKind> target_kind(const std::filesystem::path& path) {
  auto kind = entry_kind(path);
  if (!kind || *kind != EntryKind::Link) return kind;
  // Opening a link opens what it leads to; backup semantics let folders open too.
  UniqueHandle h(CreateFileW(long_path(path).c_str(), 0,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h) {
    const DWORD code = GetLastError();
    if (is_missing(code)) return EntryKind::None;
    return Err(os_error_text(static_cast<int>(code)));
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h.get(), &info)) {
    return Err(os_error_text(static_cast<int>(GetLastError())));
  }
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Folder : EntryKind::File;
}

}  // namespace ostrel::platform
