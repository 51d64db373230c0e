/*
 * Converts between UTF-8 and UTF-16 in two passes, one to learn the length and one to fill a
 * string of that size. The flags decide what an unpaired surrogate does: with 0 it is replaced,
 * with WC_ERR_INVALID_CHARS the conversion fails and gives nullopt.
 */
#include "platform/windows/wide_text.h"

#include <windows.h>

namespace ostrel::platform {

namespace {

std::optional<std::string> to_utf8(std::wstring_view w, DWORD flags) {
  // The system call reports a zero length as an error, so without this line an empty string would
  // count as a failed conversion.
  if (w.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, flags, w.data(), static_cast<int>(w.size()), nullptr,
                                    0, nullptr, nullptr);
  if (n <= 0) return std::nullopt;
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, flags, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr,
                      nullptr);
  return out;
}

}  // namespace

std::wstring wide_text(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string utf8_text(std::wstring_view wide) { return to_utf8(wide, 0).value_or(std::string()); }

std::optional<std::string> utf8_text_exact(std::wstring_view wide) {
  return to_utf8(wide, WC_ERR_INVALID_CHARS);
}

}  // namespace ostrel::platform
