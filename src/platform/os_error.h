#pragma once
// The text of a failed operating-system call: "<system message> (os error N)".

#include <string>
#include <system_error>

namespace ostrel::platform {

// Message for an OS error code (errno on POSIX, GetLastError on Windows).
std::string os_error_text(int code);
// Same, for a std::error_code. On Windows a C runtime (errno) value stands for its Win32 code.
std::string os_error_text(const std::error_code& ec);

}  // namespace ostrel::platform
