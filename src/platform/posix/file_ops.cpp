#include "platform/file_ops.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.h"
#include "platform/path_trim.h"

namespace ostrel::platform {

namespace {

bool is_folder(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// mkdir with exactly `mode` when it is private: the umask may only take bits away, and a private
// folder needs all of the owner's.
bool make_folder(const std::filesystem::path& path, mode_t mode, bool exact) {
  if (::mkdir(path.c_str(), mode) != 0) return false;
  if (exact) (void)::chmod(path.c_str(), mode);
  return true;
}

// The folder itself first; its parents only when they are missing. The error is that of the
// mkdir call that failed.
Result<void> make_folders(const std::filesystem::path& path, mode_t mode, bool exact) {
  if (path.empty()) return {};
  if (make_folder(path, mode, exact)) return {};
  int code = errno;
  if (code == ENOENT) {
    const auto parent = path.parent_path();
    if (!path.has_relative_path() || parent == path) return Err(os_error_text(code));
    if (auto r = make_folders(parent, mode, exact); !r) return r;
    if (make_folder(path, mode, exact)) return {};
    code = errno;
  }
  // Existing already, or made meanwhile by someone else: fine.
  if (is_folder(path)) return {};
  return Err(os_error_text(code));
}

}  // namespace

Result<void> create_folders(const std::filesystem::path& path) {
  return make_folders(path, 0777, false);
}

Result<void> create_private_folders(const std::filesystem::path& path) {
  if (auto r = make_folders(path, 0700, true); !r) return r;
  // A folder made by an earlier version (or by hand) may still be open to others.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) != 0 && st.st_uid == ::geteuid()) {
    (void)::chmod(path.c_str(), st.st_mode & 0700);
  }
  return {};
}

Result<void> remove_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) return Err(os_error_text(errno));
  return {};
}

Result<void> remove_tree(const std::filesystem::path& given) {
  // "link/" would lead lstat to the link's target; the link itself is what goes.
  const auto path = without_trailing_separators(given);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return Err(os_error_text(errno));
  if (S_ISLNK(st.st_mode)) return remove_file(path);
  if (!S_ISDIR(st.st_mode)) return Err(os_error_text(ENOTDIR));
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  if (ec) return Err(os_error_text(ec));
  return {};
}

}  // namespace ostrel::platform
