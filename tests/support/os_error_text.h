#pragma once
// What the program's "<message> (os error N)" texts should read, with the message taken from the
// system at run time (strerror on POSIX, FormatMessageW on Windows): Wine words its messages
// differently from Windows, and Windows differently in each language.

#include <string>

namespace ostrel::test {

// Win32 error codes that tests expect (the winerror.h names, without including that header).
namespace win32 {
inline constexpr int kFileNotFound = 2;
inline constexpr int kPathNotFound = 3;
inline constexpr int kAccessDenied = 5;
inline constexpr int kSharingViolation = 32;
inline constexpr int kFileExists = 80;
inline constexpr int kInvalidName = 123;
inline constexpr int kDirNotEmpty = 145;
inline constexpr int kAlreadyExists = 183;
inline constexpr int kDirectory = 267;
}  // namespace win32

// The text for `code` on this system.
std::string os_error_text(int code);

// Wine gives another code than Windows for a few calls; tests name both.
bool running_under_wine();

// The text for the code that this system gives: `posix` (an errno value) or `windows` (a Win32
// code).
inline std::string os_error_text([[maybe_unused]] int posix, [[maybe_unused]] int windows) {
#ifdef _WIN32
  return os_error_text(windows);
#else
  return os_error_text(posix);
#endif
}

}  // namespace ostrel::test
