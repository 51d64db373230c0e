#include "platform/whole_file.h"

#include <windows.h>

#include <cstring>

#include "platform/os_error.h"
#include "platform/temp_names.h"
#include "platform/windows/long_path.h"

namespace ostrel::platform {
namespace {

class Handle {
 public:
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return h_; }
  bool close() {
    const BOOL ok = CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
    return ok != 0;
  }

 private:
  HANDLE h_;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

int last_error() { return static_cast<int>(GetLastError()); }

// Renames `temp` over `path` with POSIX semantics, which go through while a reader holds `path`
// open (Windows 10 1709 on). Gives the error code, or 0.
DWORD rename_over_open_file(const std::filesystem::path& temp, const std::filesystem::path& path) {
  Handle h(CreateFileW(long_path(temp).c_str(), DELETE | SYNCHRONIZE, kShareAll, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (h.get() == INVALID_HANDLE_VALUE) return GetLastError();
  const std::wstring target = long_path(path);
  std::string buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t), '\0');
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  // The flags share the first field with ReplaceIfExists; the headers name them only for a newer
  // Windows than the one this build targets, as they do FileRenameInfoEx (22).
  const DWORD flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  std::memcpy(buffer.data(), &flags, sizeof flags);
  info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  target.copy(info->FileName, target.size());
  constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
  if (!SetFileInformationByHandle(h.get(), kFileRenameInfoEx, info,
                                  static_cast<DWORD>(buffer.size()))) {
    return GetLastError();
  }
  return 0;
}

// Puts `temp` in place of `path`. Where the system lacks the rename above, a reader that holds
// `path` open makes the plain replace fail for a moment, so it is tried again for a while.
DWORD put_in_place(const std::filesystem::path& temp, const std::filesystem::path& path) {
  if (rename_over_open_file(temp, path) == 0) return 0;
  for (int attempt = 0;; ++attempt) {
    if (MoveFileExW(long_path(temp).c_str(), long_path(path).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return 0;
    }
    const DWORD code = GetLastError();
    const DWORD attributes = GetFileAttributesW(long_path(path).c_str());
    const bool busy = (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION) &&
                      attributes != INVALID_FILE_ATTRIBUTES &&
                      !(attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (!busy || attempt == 200) return code;
    Sleep(10);
  }
}

}  // namespace

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  // Full sharing, so that a writer can rename over the file while it is being read.
  Handle h(CreateFileW(long_path(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr));
  if (h.get() == INVALID_HANDLE_VALUE) return Err(os_error_text(last_error()));
  std::string out;
  LARGE_INTEGER size{};
  if (GetFileSizeEx(h.get(), &size) && size.QuadPart > 0) {
    out.reserve(static_cast<std::size_t>(size.QuadPart));
  }
  char buf[16384];
  while (true) {
    DWORD n = 0;
    if (!ReadFile(h.get(), buf, sizeof buf, &n, nullptr)) return Err(os_error_text(last_error()));
    if (n == 0) break;
    out.append(buf, n);
  }
  return out;
}

Result<void> replace_file(const std::filesystem::path& path, std::string_view content,
                          FileAccess /*access*/) {
  const auto folder = path.parent_path();
  std::filesystem::path temp;
  HANDLE raw = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && raw == INVALID_HANDLE_VALUE; ++attempt) {
    temp = folder / temp_file_name(path);
    raw = CreateFileW(long_path(temp).c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (raw == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) {
      return Err(os_error_text(last_error()));
    }
  }
  if (raw == INVALID_HANDLE_VALUE) return Err(os_error_text(ERROR_FILE_EXISTS));
  Handle h(raw);

  auto fail = [&](int code) -> Result<void> {
    if (h.get() != INVALID_HANDLE_VALUE) h.close();
    DeleteFileW(long_path(temp).c_str());
    return Err(os_error_text(code));
  };
  const char* p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    const DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD n = 0;
    if (!WriteFile(h.get(), p, chunk, &n, nullptr)) return fail(last_error());
    p += n;
    left -= n;
  }
  // The data must be on disk before the rename makes it the file's content.
  if (!FlushFileBuffers(h.get())) return fail(last_error());
  if (!h.close()) return fail(last_error());
  if (const DWORD code = put_in_place(temp, path); code != 0) {
    return fail(static_cast<int>(code));
  }
  return {};
}

}  // namespace ostrel::platform
