/*
 * Finds the path the system itself uses for a file or folder, with links resolved, even when its
 * last parts do not exist yet. The text is made absolute, then shortened from the end until
 * something opens; the name of that handle is joined with the parts taken off. An error other than
 * a missing file or path ends the search.
 */
#include "platform/real_path.h"

#include <windows.h>

#include <string>

#include "platform/os_error.h"
#include "platform/path_trim.h"
#include "platform/windows/long_path.h"

namespace ostrel::platform {
namespace {

Err<std::string> last_error() { return Err(os_error_text(static_cast<int>(GetLastError()))); }

// The final path of an open handle without the "\\?\" (or "\\?\UNC\") prefix.
Result<std::filesystem::path> final_path(HANDLE h) {
  std::wstring buf(MAX_PATH, L'\0');
  while (true) {
    const DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return last_error();
    if (n < buf.size()) {
      buf.resize(n);
      break;
    }
    // When the buffer is too small, n counts the terminating null as well: for 300 characters it
    // is 301, and the next call returns 300, which is below 301 and ends the loop.
    buf.resize(n);
  }
  const std::wstring unc = L"\\\\?\\UNC\\";
  const std::wstring local = L"\\\\?\\";
  // Tested first, since this prefix also begins with the shorter one. "\\?\UNC\server\share\a"
  // becomes "\\server\share\a".
  if (buf.starts_with(unc)) return std::filesystem::path(L"\\\\" + buf.substr(unc.size()));
  if (buf.starts_with(local)) return std::filesystem::path(buf.substr(local.size()));
  return std::filesystem::path(buf);
}

}  // namespace

Result<std::filesystem::path> real_path(const std::filesystem::path& path) {
  // Windows takes ".." from the text before it looks at any link, as GetFullPathNameW does.
  const DWORD need = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (need == 0) return last_error();
  std::wstring full(need, L'\0');
  const DWORD got = GetFullPathNameW(path.c_str(), need, full.data(), nullptr);
  // The second call leaves the null out of its count, so a result of need or more means the path
  // has grown since it was measured.
  if (got == 0 || got >= need) return last_error();
  full.resize(got);

  // The deepest part that exists is opened and named by the system; the rest is appended.
  std::filesystem::path existing = without_trailing_separators(std::filesystem::path(full));
  std::filesystem::path rest;
  while (true) {
    // No access rights are needed to ask for the name; backup semantics let folders be opened too.
    HANDLE h = CreateFileW(long_path(existing).c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      auto real = final_path(h);
      CloseHandle(h);
      if (!real) return real;
      return (rest.empty() ? *real : *real / rest).lexically_normal();
    }
    const DWORD code = GetLastError();
    const bool missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
    // At the root there is no parent left to try, and going on would repeat the same path forever.
    if (!missing || !existing.has_relative_path())
      return Err(os_error_text(static_cast<int>(code)));
    // With only "C:\a" present, "C:\a\b\c" gives rest "c", then "b\c".
    rest = rest.empty() ? existing.filename() : existing.filename() / rest;
    existing = existing.parent_path();
  }
}

}  // namespace ostrel::platform
