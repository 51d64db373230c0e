#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "platform/os_error.h"
#include "platform/posix/unique_fd.h"
#include "platform/temp_names.h"

namespace ostrel::platform {
namespace {

namespace fs = std::filesystem;

constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;
constexpr mode_t kReadWriteAll = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

mode_t creation_mode(FileAccess access) {
  return access == FileAccess::OwnerOnly ? kOwnerOnly : kReadWriteAll;
}

// Writes everything, sets the mode and makes the data durable before the file gets its name:
// 0 or the errno.
int fill(int fd, std::string_view content, FileAccess access) {
  const char* p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // The umask may only take bits away; private state needs exactly the owner's.
  if (access == FileAccess::OwnerOnly && ::fchmod(fd, kOwnerOnly) != 0) return errno;
  if (::fsync(fd) != 0) return errno;
  return 0;
}

Result<void> rename_into_place(const fs::path& temp, const fs::path& path) {
  if (::rename(temp.c_str(), path.c_str()) == 0) return {};
  const int code = errno;
  ::unlink(temp.c_str());
  return Err(os_error_text(code));
}

#ifdef O_TMPFILE
// The content goes into a file without a name, which only gets one (briefly, before the rename)
// once it is complete: a process killed while writing leaves nothing behind. None when the file
// system cannot do this; the named way then reports any real failure.
std::optional<Result<void>> replace_via_unnamed(const fs::path& folder, const fs::path& path,
                                                std::string_view content, FileAccess access) {
  UniqueFd fd(::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC,
                     creation_mode(access)));
  if (!fd.ok()) return std::nullopt;
  if (const int e = fill(fd.get(), content, access); e != 0) {
    return Result<void>(Err(os_error_text(e)));
  }
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd.get());
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path temp = folder / temp_file_name(path);
    if (::linkat(AT_FDCWD, self, AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      if (const int e = fd.close(); e != 0) {
        ::unlink(temp.c_str());
        return Result<void>(Err(os_error_text(e)));
      }
      return rename_into_place(temp, path);
    }
    if (errno != EEXIST) return std::nullopt;  // no /proc, for one
  }
  return std::nullopt;
}
#endif

Result<void> replace_via_named(const fs::path& folder, const fs::path& path,
                               std::string_view content, FileAccess access) {
  fs::path temp;
  int fd_raw = -1;
  for (int attempt = 0; attempt < 100 && fd_raw < 0; ++attempt) {
    temp = folder / temp_file_name(path);
    fd_raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, creation_mode(access));
    if (fd_raw < 0 && errno != EEXIST) return Err(os_error_text(errno));
  }
  if (fd_raw < 0) return Err(os_error_text(EEXIST));
  UniqueFd fd(fd_raw);
  int e = fill(fd.get(), content, access);
  if (e == 0) e = fd.close();
  if (e != 0) {
    ::unlink(temp.c_str());
    return Err(os_error_text(e));
  }
  return rename_into_place(temp, path);
}

}  // namespace

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return Err(os_error_text(errno));
  std::string out;
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0 && st.st_size > 0)
    out.reserve(static_cast<std::size_t>(st.st_size));
  char buf[16384];
  while (true) {
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Err(os_error_text(errno));
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

Result<void> replace_file(const std::filesystem::path& path, std::string_view content,
                          FileAccess access) {
  const auto folder = path.parent_path();
#ifdef O_TMPFILE
  if (auto done = replace_via_unnamed(folder, path, content, access)) return std::move(*done);
#endif
  return replace_via_named(folder, path, content, access);
}

}  // namespace ostrel::platform
