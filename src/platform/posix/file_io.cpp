/*
 * Wraps descriptors in input and output objects that close them on destruction. The static
 * functions open a file and return either an object or an error; reads name their offset, while
 * writes continue from the descriptor's position. OutputFile::close reports an error that the
 * destructor would drop, so a caller who needs to know calls it after the last write.
 */
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/os_error.h"

namespace ostrel::platform {

namespace {
Err<std::string> last_error() { return Err(os_error_text(errno)); }
}  // namespace

Result<InputFile> InputFile::open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return last_error();
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // The error is taken before close, which may overwrite errno.
    auto e = last_error();
    ::close(fd);
    return e;
  }
  // Opening a folder for reading succeeds on POSIX, so it is turned away here rather than at the
  // first read.
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return Err(os_error_text(EISDIR));
  }
  return InputFile(fd, static_cast<std::uint64_t>(st.st_size));
}

// The source is left with -1, which its destructor skips, so the descriptor is closed once.
InputFile::InputFile(InputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), size_(other.size_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = std::exchange(other.handle_, -1);
    size_ = other.size_;
  }
  return *this;
}

InputFile::~InputFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

// Fills the span unless the file ends first, so a smaller count means end of file. With a 10-byte
// file, offset 6 and a span of 8, one pread gives 4, the next gives 0, and 4 is returned.
Result<std::size_t> InputFile::read_at(std::uint64_t offset, std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(static_cast<int>(handle_), out.data() + done, out.size() - done,
                              static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

Result<OutputFile> OutputFile::create(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return last_error();
  return OutputFile(fd);
}

Result<OutputFile> OutputFile::create_new(const std::filesystem::path& path) {
  // O_EXCL makes this fail when the name exists already, even as a dangling link; the new file is
  // open to its owner only.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return last_error();
  return OutputFile(fd);
}

OutputFile::OutputFile(OutputFile&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

Result<void> OutputFile::write(std::span<const std::uint8_t> data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(static_cast<int>(handle_), data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_error();
    }
    // A write may take only part of the data; the next round goes on after it.
    done += static_cast<std::size_t>(n);
  }
  return {};
}

Result<void> OutputFile::close() {
  // The handle is given up before closing, so the destructor cannot close the same number again
  // after a failure, and a second call simply succeeds.
  const int fd = static_cast<int>(std::exchange(handle_, -1));
  if (fd >= 0 && ::close(fd) != 0) return last_error();
  return {};
}

}  // namespace ostrel::platform
