/*
 * Turns a path's UTF-16 text into UTF-8, measuring first and then converting into a string of
 * exactly that size. The flags decide whether ill-formed text is replaced or refused.
 */
#include "platform/path_text.h"

#include <windows.h>

namespace ostrel::platform {
namespace {

std::optional<std::string> to_utf8(const std::wstring& w, DWORD flags) {
  // The conversion call fails on a length of zero, so empty text is answered before it.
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

// Without WC_ERR_INVALID_CHARS an unpaired surrogate is written as U+FFFD.
std::string path_text_lossy(const std::filesystem::path& p) {
  return to_utf8(p.native(), 0).value_or(std::string());
}

std::optional<std::string> path_text_exact(const std::filesystem::path& p) {
  return to_utf8(p.native(), WC_ERR_INVALID_CHARS);
}

}  // namespace ostrel::platform
