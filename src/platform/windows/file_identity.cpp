#include "platform/file_identity.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "platform/os_error.h"
#include "platform/real_path.h"
#include "platform/windows/long_path.h"
#include "platform/windows/unique_handle.h"

namespace ostrel::platform {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Err<std::string> error_text(DWORD code) { return Err(os_error_text(static_cast<int>(code))); }

bool is_absent(DWORD code) { return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND; }

// The 128-bit id where the file system has one (ReFS needs it), else the 64-bit index.
Result<FileIdentity> identity_of(HANDLE h) {
  FILE_ID_INFO id{};
  if (GetFileInformationByHandleEx(h, FileIdInfo, &id, sizeof id)) {
    FileIdentity out;
    out.volume = id.VolumeSerialNumber;
    std::memcpy(&out.file_low, id.FileId.Identifier, sizeof out.file_low);
    std::memcpy(&out.file_high, id.FileId.Identifier + sizeof out.file_low, sizeof out.file_high);
    return out;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return error_text(GetLastError());
  return FileIdentity{info.dwVolumeSerialNumber, 0,
                      (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// Opened for nothing but its attributes; folders need the backup flag to open at all.
Result<std::optional<FileIdentity>> open_identity(const std::filesystem::path& path, DWORD flags) {
  UniqueHandle h(CreateFileW(long_path(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr));
  if (!h) {
    const DWORD code = GetLastError();
    if (is_absent(code)) return std::optional<FileIdentity>();
    return error_text(code);
  }
  auto id = identity_of(h.get());
  if (!id) return Err(std::move(id).error());
  return std::optional<FileIdentity>(*id);
}

Result<FileIdentity> existing_identity(const std::filesystem::path& path) {
  auto id = open_identity(path, 0);
  if (!id) return Err(std::move(id).error());
  if (!*id) return error_text(ERROR_PATH_NOT_FOUND);
  return **id;
}

}  // namespace

Result<std::optional<FileIdentity>> file_identity(const std::filesystem::path& path) {
  return open_identity(path, 0);
}

Result<std::optional<FileIdentity>> folder_identity(const std::filesystem::path& path) {
  const DWORD a = GetFileAttributesW(long_path(path).c_str());
  if (a == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    if (is_absent(code)) return std::optional<FileIdentity>();
    return error_text(code);
  }
  if (!(a & FILE_ATTRIBUTE_DIRECTORY) || (a & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return std::optional<FileIdentity>();
  }
  return open_identity(path, FILE_FLAG_OPEN_REPARSE_POINT);
}

Result<bool> is_volume_root(const std::filesystem::path& path) {
  // The name the system itself gives the folder: a mapped drive shows as its share there.
  const auto real = real_path(path);
  if (!real) return Err(real.error());
  const auto self = existing_identity(*real);
  if (!self) return Err(self.error());

  // ".." of a drive or share root is that root itself, and a volume mounted in a folder has
  // another serial number than the folder around it.
  std::wstring up = real->native();
  if (!up.empty() && up.back() != L'\\' && up.back() != L'/') up += L'\\';
  up += L"..";
  const auto parent = existing_identity(up);
  if (!parent) return Err(parent.error());
  if (*parent == *self || parent->volume != self->volume) return true;

  // And what the system names as the folder's volume path.
  std::wstring volume(real->native().size() + MAX_PATH, L'\0');
  if (!GetVolumePathNameW(real->c_str(), volume.data(), static_cast<DWORD>(volume.size()))) {
    return error_text(GetLastError());
  }
  volume.resize(wcslen(volume.c_str()));
  const auto root = existing_identity(volume);
  if (!root) return Err(root.error());
  return *root == *self;
}

}  // namespace ostrel::platform
