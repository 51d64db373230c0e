#include "platform/os_error.h"

#include <windows.h>

namespace ostrel::platform {

std::string os_error_text(int code) {
  wchar_t* buf = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring w = n ? std::wstring(buf, n) : std::wstring();
  if (buf) LocalFree(buf);
  while (!w.empty() && (w.back() == L'\n' || w.back() == L'\r' || w.back() == L' ')) w.pop_back();
  std::string msg;
  if (!w.empty()) {
    const int len = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr,
                                        0, nullptr, nullptr);
    msg.resize(static_cast<std::size_t>(len));
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), msg.data(), len, nullptr,
                        nullptr);
  }
  return msg + " (os error " + std::to_string(code) + ")";
}

std::string os_error_text(const std::error_code& ec) { return os_error_text(ec.value()); }

}  // namespace ostrel::platform
