#include "platform/rename.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/os_error.h"

namespace ostrel::platform {

Result<void> rename_new(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  // File systems without the flag refuse it; they get the check below instead.
  if (errno != EINVAL && errno != ENOSYS) return Err(os_error_text(errno));
#endif
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return Err(os_error_text(EEXIST));
  if (::rename(from.c_str(), to.c_str()) != 0) return Err(os_error_text(errno));
  return {};
}

}  // namespace ostrel::platform
