#include "platform/file_copy.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "platform/os_error.h"
#include "platform/posix/unique_fd.h"

namespace ostrel::platform {
namespace {

Result<void, std::string> os_failure() { return Err(os_error_text(errno)); }

// Moves the data inside the kernel: copy_file_range (which may share extents), else sendfile.
Result<void, std::string> copy_data(int in, int out) {
  constexpr std::size_t kChunk = std::size_t{1} << 30;
  bool use_range = true;
  off_t done = 0;
  while (true) {
    ssize_t n;
    if (use_range) {
      n = ::copy_file_range(in, nullptr, out, nullptr, kChunk, 0);
      if (n < 0 && done == 0 &&
          (errno == EXDEV || errno == ENOSYS || errno == EOPNOTSUPP || errno == EINVAL ||
           errno == EPERM)) {
        use_range = false;
        continue;
      }
    } else {
      n = ::sendfile(out, in, nullptr, kChunk);
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_failure();
    }
    if (n == 0) break;
    done += n;
  }
  return {};
}

}  // namespace

Result<void, std::string> copy_file(const std::filesystem::path& from,
                                    const std::filesystem::path& to) {
  UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.ok()) return os_failure();
  struct stat src {};
  if (::fstat(in.get(), &src) != 0) return os_failure();
  if (!S_ISREG(src.st_mode)) return Err(os_error_text(EINVAL));
  const mode_t mode = src.st_mode & 07777;

  // Opened without truncation first: a target that is the source itself must not be emptied.
  // A link at the target is replaced by the copy, never written through: it could lead anywhere.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
  int fd = ::open(to.c_str(), flags, mode);
  if (fd < 0 && errno == ELOOP) {
    if (::unlink(to.c_str()) != 0 && errno != ENOENT) return os_failure();
    // Exclusive now, so that a link put back meanwhile fails the copy instead.
    fd = ::open(to.c_str(), flags | O_EXCL, mode);
  }
  UniqueFd out(fd);
  if (!out.ok()) return os_failure();
  struct stat dst {};
  if (::fstat(out.get(), &dst) != 0) return os_failure();
  if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) return Err(os_error_text(EINVAL));
  if (S_ISREG(dst.st_mode) && dst.st_size != 0 && ::ftruncate(out.get(), 0) != 0) {
    return os_failure();
  }
  // An existing target keeps its own mode through open(), and a new one lost the umask's bits.
  if ((dst.st_mode & 07777) != mode && ::fchmod(out.get(), mode) != 0) return os_failure();

  if (auto r = copy_data(in.get(), out.get()); !r) return r;

  const struct timespec times[2] = {{0, UTIME_OMIT}, src.st_mtim};
  if (::futimens(out.get(), times) != 0) return os_failure();
  if (out.close() != 0) return os_failure();
  return {};
}

}  // namespace ostrel::platform
