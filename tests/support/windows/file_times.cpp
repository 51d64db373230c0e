/*
 * Sets and reads a file's or folder's last write time as Unix nanoseconds, converting to and from
 * FILETIME steps. Both directions open the path with just the attribute access they need and throw
 * on failure.
 */
#include "support/file_times.h"

#include <windows.h>

#include <stdexcept>

namespace ostrel::test {
namespace {

// FILETIME counts 100 ns steps since 1601.
constexpr std::int64_t kUnixEpochSteps = 116'444'736'000'000'000;

HANDLE open(const std::filesystem::path& p, DWORD access) {
  // Backup semantics so that folders open too.
  HANDLE h =
      ::CreateFileW(p.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + p.string());
  return h;
}

}  // namespace

void set_modified_time(const std::filesystem::path& p, std::int64_t unix_ns) {
  // Anything below 100 ns is cut off: 1'000'000'050 becomes 10'000'000 steps after 1970 and reads
  // back as 1'000'000'000.
  const auto steps = static_cast<std::uint64_t>(unix_ns / 100 + kUnixEpochSteps);
  FILETIME t{static_cast<DWORD>(steps), static_cast<DWORD>(steps >> 32)};
  HANDLE h = open(p, FILE_WRITE_ATTRIBUTES);
  // The null pointers leave the creation and access times alone. The handle is closed before the
  // result is checked, so a throw does not leak it.
  const BOOL ok = ::SetFileTime(h, nullptr, nullptr, &t);
  ::CloseHandle(h);
  if (!ok) throw std::runtime_error("cannot set the time of " + p.string());
}

std::int64_t modified_time(const std::filesystem::path& p) {
  FILETIME t{};
  HANDLE h = open(p, FILE_READ_ATTRIBUTES);
  const BOOL ok = ::GetFileTime(h, nullptr, nullptr, &t);
  ::CloseHandle(h);
  if (!ok) throw std::runtime_error("cannot read the time of " + p.string());
  const auto steps = (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
  return (static_cast<std::int64_t>(steps) - kUnixEpochSteps) * 100;
}

}  // namespace ostrel::test
