/*
 * Says whether the entry at a path belongs to the effective user; a link is judged itself, and a
 * missing entry counts as not owned.
 */
#include "platform/entry_owner.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os_error.h"

namespace ostrel::platform {

Result<bool> is_own_entry(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return false;
    return Err(os_error_text(errno));
  }
  return st.st_uid == ::geteuid();
}

}  // namespace ostrel::platform
