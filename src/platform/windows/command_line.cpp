/*
 * Joins a program and its arguments into one command line, quoting where needed, and looks up the
 * running executable's path.
 */
#include "platform/windows/command_line.h"

#include <windows.h>

#include "platform/os_error.h"

namespace ostrel::platform {

std::wstring quoted_argument(std::wstring_view arg) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  out += L'"';
  return out;
}

std::wstring command_line_argument(std::wstring_view arg) {
  // An empty argument is quoted too, or it would vanish from the line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
    return std::wstring(arg);
  }
  return quoted_argument(arg);
}

std::wstring command_line(std::wstring_view program, const std::vector<std::wstring>& args) {
  std::wstring line = quoted_argument(program);
  for (const auto& arg : args) line += L' ' + command_line_argument(arg);
  return line;
}

Result<std::wstring> executable_path_wide() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return Err(os_error_text(static_cast<int>(GetLastError())));
    // A truncated path returns the full buffer size, so only a smaller count is complete;
    // otherwise the buffer doubles.
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

}  // namespace ostrel::platform
