/*
 * Sets and reads modification times as nanoseconds since the Unix epoch, throwing when the system
 * call fails.
 */
#include "support/file_times.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <stdexcept>

namespace ostrel::test {

void set_modified_time(const std::filesystem::path& p, std::int64_t unix_ns) {
  // UTIME_OMIT leaves the access time alone; 1'500'000'000 ns becomes 1 s and 500'000'000 ns.
  const timespec times[2] = {{0, UTIME_OMIT}, {unix_ns / 1'000'000'000, unix_ns % 1'000'000'000}};
  if (::utimensat(AT_FDCWD, p.c_str(), times, 0) != 0) {
    throw std::runtime_error("cannot set the time of " + p.string());
  }
}

std::int64_t modified_time(const std::filesystem::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) throw std::runtime_error("cannot read " + p.string());
  return std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
}

}  // namespace ostrel::test
