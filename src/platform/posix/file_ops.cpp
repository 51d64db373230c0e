#include "platform/file_ops.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.h"

namespace ostrel::platform {

namespace {

bool is_folder(const std::filesystem::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// The folder itself first; its parents only when they are missing. The error is that of the
// mkdir call that failed.
Result<void> create_folders(const std::filesystem::path& path) {
  if (path.empty()) return {};
  if (::mkdir(path.c_str(), 0777) == 0) return {};
  int code = errno;
  if (code == ENOENT) {
    const auto parent = path.parent_path();
    if (!path.has_relative_path() || parent == path) return Err(os_error_text(code));
    if (auto r = create_folders(parent); !r) return r;
    if (::mkdir(path.c_str(), 0777) == 0) return {};
    code = errno;
  }
  // Existing already, or made meanwhile by someone else: fine.
  if (is_folder(path)) return {};
  return Err(os_error_text(code));
}

Result<void> remove_file(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) return Err(os_error_text(errno));
  return {};
}

Result<void> remove_tree(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return Err(os_error_text(errno));
  if (S_ISLNK(st.st_mode)) return remove_file(path);
  if (!S_ISDIR(st.st_mode)) return Err(os_error_text(ENOTDIR));
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  if (ec) return Err(os_error_text(ec));
  return {};
}

Result<std::vector<FolderEntry>> list_folder(const std::filesystem::path& path) {
  std::vector<FolderEntry> out;
  std::error_code ec;
  std::filesystem::directory_iterator it(path, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const auto status = it->symlink_status(ec);
    if (ec) break;
    out.push_back({it->path(), std::filesystem::is_directory(status)});
  }
  if (ec) return Err(os_error_text(ec));
  return out;
}

}  // namespace ostrel::platform
