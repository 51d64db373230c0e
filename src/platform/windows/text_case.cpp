#include "platform/text_case.h"

#include <windows.h>

namespace ostrel::platform {

std::string lowercase_text(std::string_view utf8) {
  if (utf8.empty()) return std::string();
  const int wn =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (wn <= 0) return std::string(utf8);
  std::wstring w(static_cast<std::size_t>(wn), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), wn);
  // The invariant locale: no language-specific rules such as the Turkish dotless i.
  const int ln = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, w.data(), wn, nullptr, 0,
                               nullptr, nullptr, 0);
  if (ln <= 0) return std::string(utf8);
  std::wstring lower(static_cast<std::size_t>(ln), L'\0');
  LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, w.data(), wn, lower.data(), ln, nullptr,
                nullptr, 0);
  const int n = WideCharToMultiByte(CP_UTF8, 0, lower.data(), ln, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::string(utf8);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, lower.data(), ln, out.data(), n, nullptr, nullptr);
  return out;
}

}  // namespace ostrel::platform
