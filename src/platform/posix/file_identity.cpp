#include "platform/file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/os_error.h"

namespace ostrel::platform {
namespace {

FileIdentity identity_of(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), 0, static_cast<std::uint64_t>(st.st_ino)};
}

// Nothing there: a missing entry, or a path that runs through a file.
bool is_absent(int code) { return code == ENOENT || code == ENOTDIR; }

}  // namespace

Result<std::optional<FileIdentity>> file_identity(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (is_absent(errno)) return std::optional<FileIdentity>();
    return Err(os_error_text(errno));
  }
  return std::optional<FileIdentity>(identity_of(st));
}

Result<std::optional<FileIdentity>> folder_identity(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (is_absent(errno)) return std::optional<FileIdentity>();
    return Err(os_error_text(errno));
  }
  if (!S_ISDIR(st.st_mode)) return std::optional<FileIdentity>();
  return std::optional<FileIdentity>(identity_of(st));
}

Result<bool> is_volume_root(const std::filesystem::path& path) {
  struct stat self {};
  struct stat parent {};
  if (::stat(path.c_str(), &self) != 0) return Err(os_error_text(errno));
  // ".." is taken by the system from the folder itself, whatever name led there.
  if (::stat((path / "..").c_str(), &parent) != 0) return Err(os_error_text(errno));
  if (self.st_dev != parent.st_dev || self.st_ino == parent.st_ino) return true;
#ifdef STATX_ATTR_MOUNT_ROOT
  // A bind mount of a folder of the same file system keeps the device; only the mount tells.
  struct statx sx {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS, &sx) == 0 &&
      (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
    return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  }
#endif
  return false;
}

}  // namespace ostrel::platform
