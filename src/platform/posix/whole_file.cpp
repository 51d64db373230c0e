#include "platform/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "platform/os_error.h"
#include "platform/posix/unique_fd.h"

namespace ostrel::platform {
namespace {

std::string temp_name(const std::filesystem::path& target) {
  thread_local std::mt19937_64 rng{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string suffix(12, '0');
  for (auto& c : suffix) c = kDigits[rng() % (sizeof kDigits - 1)];
  return "." + target.filename().string() + "." + suffix + ".tmp";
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

Result<void> replace_file(const std::filesystem::path& path, std::string_view content) {
  const auto folder = path.parent_path();
  std::filesystem::path temp;
  int fd_raw = -1;
  for (int attempt = 0; attempt < 100 && fd_raw < 0; ++attempt) {
    temp = folder / temp_name(path);
    fd_raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_raw < 0 && errno != EEXIST) return Err(os_error_text(errno));
  }
  if (fd_raw < 0) return Err(os_error_text(EEXIST));
  UniqueFd fd(fd_raw);

  auto fail = [&](int code) -> Result<void> {
    ::unlink(temp.c_str());
    return Err(os_error_text(code));
  };
  const char* p = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    const ssize_t n = ::write(fd.get(), p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(errno);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // The data must be on disk before the rename makes it the file's content.
  if (::fsync(fd.get()) != 0) return fail(errno);
  if (const int e = fd.close(); e != 0) return fail(e);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
  return {};
}

}  // namespace ostrel::platform
