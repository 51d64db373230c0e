/*
 * Copies one file through CopyFileExW on Windows and through file descriptors elsewhere. There,
 * the source is opened and checked before the target is created or truncated, then contents, mode
 * and times follow in that order. The first failing step ends the copy with its system error text,
 * and a target already opened stays as far as it got.
 */
#include "tools/copy_one_file.h"

#include "platform/os_error.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace ostrel::tools {

#ifdef _WIN32

Result<void> copy_one_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (!CopyFileExW(from.c_str(), to.c_str(), nullptr, nullptr, nullptr, 0))
    return Err(platform::os_error_text(static_cast<int>(GetLastError())));
  return {};
}

#else

namespace {

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Reads errno, so call it directly after the failing call; in a return statement it runs before
// the Fd destructors close anything.
Err<std::string> last_error() { return Err(platform::os_error_text(errno)); }

// The kernel moves the bytes; sendfile covers file systems where copy_file_range cannot.
Result<void> copy_contents(int in, int out, off_t size) {
  bool use_range = true;
  off_t done = 0;
  // A reported size of 0 still enters the loop, which then runs until a call moves no bytes.
  while (done < size || size == 0) {
    const std::size_t chunk = 1 << 30;
    ssize_t n = -1;
    if (use_range) {
      // Null offsets advance the descriptors' own positions, so sendfile can continue where this
      // call stopped.
      n = ::copy_file_range(in, nullptr, out, nullptr, chunk, 0);
      if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        use_range = false;
        continue;
      }
    } else {
      n = ::sendfile(out, in, nullptr, chunk);
    }
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) break;  // end of the file, which may have grown or shrunk meanwhile
    done += n;
  }
  return {};
}

}  // namespace

Result<void> copy_one_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return last_error();
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return last_error();
  if (S_ISDIR(st.st_mode)) return Err(platform::os_error_text(EISDIR));
  const mode_t mode = st.st_mode & 07777;
  Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
  if (out.get() < 0) return last_error();
  if (auto r = copy_contents(in.get(), out.get(), st.st_size); !r) return r;
  // The creation mode is filtered by the umask and ignored for an existing file.
  if (::fchmod(out.get(), mode) != 0) return last_error();
  // Set after the writing, which would itself change the modification time.
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::futimens(out.get(), times) != 0) return last_error();
  // Closed by hand because the destructor drops close errors; release() prevents a second close.
  if (::close(out.release()) != 0) return last_error();
  return {};
}

#endif

}  // namespace ostrel::tools
