/*
 * Reads files at given offsets and writes files front to back, each through an owned Windows
 * handle. The handle is kept as an integer, with kNone for no handle; a move leaves kNone behind,
 * so only one object closes it. Both transfer loops split large requests and go on after short
 * ones. A writer that must know whether closing failed has to call close, since the destructor
 * drops that result.
 */
#include "platform/file_io.h"

#include <windows.h>

#include <utility>

#include "platform/os_error.h"
#include "platform/windows/long_path.h"

namespace ostrel::platform {

namespace {
Err<std::string> last_error() { return Err(os_error_text(static_cast<int>(GetLastError()))); }
HANDLE as_handle(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }
constexpr std::intptr_t kNone = -1;  // INVALID_HANDLE_VALUE
}  // namespace

Result<InputFile> InputFile::open(const std::filesystem::path& path) {
  // Others may read, rename or delete the file while it is open, but not open it for writing; if
  // someone already has it open for writing, this open fails.
  HANDLE h = CreateFileW(long_path(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_error();
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(h, &size)) {
    // The error text is taken first, because CloseHandle may change the last error.
    auto e = last_error();
    CloseHandle(h);
    return e;
  }
  return InputFile(reinterpret_cast<std::intptr_t>(h), static_cast<std::uint64_t>(size.QuadPart));
}

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kNone)), size_(other.size_) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
  if (this != &other) {
    if (handle_ != kNone) CloseHandle(as_handle(handle_));
    handle_ = std::exchange(other.handle_, kNone);
    size_ = other.size_;
  }
  return *this;
}

InputFile::~InputFile() {
  if (handle_ != kNone) CloseHandle(as_handle(handle_));
}

Result<std::size_t> InputFile::read_at(std::uint64_t offset, std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // The position travels with each request, so a read does not depend on where the last one
    // ended. The offset is split in halves: 0x100000005 gives Offset 5 and OffsetHigh 1.
    OVERLAPPED ov{};
    const std::uint64_t at = offset + done;
    ov.Offset = static_cast<DWORD>(at);
    ov.OffsetHigh = static_cast<DWORD>(at >> 32);
    const std::size_t want = out.size() - done;
    // ReadFile counts in a DWORD, so pieces are at most 1 GiB: a span of 2.5 GiB is asked for as
    // 1, 1 and 0.5.
    const DWORD chunk = want > 0x40000000 ? 0x40000000 : static_cast<DWORD>(want);
    DWORD got = 0;
    if (!ReadFile(as_handle(handle_), out.data() + done, chunk, &got, &ov)) {
      // The end of the file is no error here; the caller sees it as a count smaller than the span.
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return last_error();
    }
    if (got == 0) break;
    done += got;
  }
  return done;
}

Result<OutputFile> OutputFile::create(const std::filesystem::path& path) {
  // Share mode 0 keeps other opens out until the handle is closed. An existing file is emptied.
  HANDLE h = CreateFileW(long_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_error();
  return OutputFile(reinterpret_cast<std::intptr_t>(h));
}

// CREATE_NEW fails on any existing entry, a link included, and so never follows one.
Result<OutputFile> OutputFile::create_new(const std::filesystem::path& path) {
  HANDLE h = CreateFileW(long_path(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return last_error();
  return OutputFile(reinterpret_cast<std::intptr_t>(h));
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, kNone)) {}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
  if (this != &other) {
    if (handle_ != kNone) CloseHandle(as_handle(handle_));
    handle_ = std::exchange(other.handle_, kNone);
  }
  return *this;
}

OutputFile::~OutputFile() {
  if (handle_ != kNone) CloseHandle(as_handle(handle_));
}

Result<void> OutputFile::write(std::span<const std::uint8_t> data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const std::size_t want = data.size() - done;
    const DWORD chunk = want > 0x40000000 ? 0x40000000 : static_cast<DWORD>(want);
    DWORD wrote = 0;
    if (!WriteFile(as_handle(handle_), data.data() + done, chunk, &wrote, nullptr))
      return last_error();
    done += wrote;
  }
  return {};
}

Result<void> OutputFile::close() {
  // The handle is given up before it is closed, so neither a second close nor the destructor
  // closes it again, even after a failure.
  const std::intptr_t h = std::exchange(handle_, kNone);
  if (h != kNone && !CloseHandle(as_handle(h))) return last_error();
  return {};
}

}  // namespace ostrel::platform
