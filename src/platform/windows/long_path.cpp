#include "platform/windows/long_path.h"

#include <windows.h>

#include <string_view>

namespace ostrel::platform {
namespace {

constexpr std::size_t kShortEnough = MAX_PATH - 12;
constexpr std::wstring_view kLiteral = L"\\\\?\\";
constexpr std::wstring_view kDevice = L"\\\\.\\";
constexpr std::wstring_view kLiteralUnc = L"\\\\?\\UNC\\";

// The full path as the system forms it: absolute, "/" turned into "\", "." and ".." resolved.
// Empty when the system cannot form it.
std::wstring full_path(const std::wstring& path) {
  std::wstring full(path.size() + MAX_PATH, L'\0');
  while (true) {
    const DWORD n =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return {};
    if (n < full.size()) {
      full.resize(n);
      return full;
    }
    full.resize(n);  // n counts the terminating NUL when the buffer was too small
  }
}

}  // namespace

std::wstring long_path(const std::filesystem::path& path) {
  const std::wstring& text = path.native();
  if (text.starts_with(kLiteral) || text.starts_with(kDevice)) return text;
  // A relative path is as long as the current folder makes it.
  if (text.size() < kShortEnough && path.is_absolute()) return text;
  std::wstring full = full_path(text);
  if (full.empty() || full.size() < kShortEnough) return text;
  if (full.starts_with(kLiteral) || full.starts_with(kDevice)) return full;
  if (full.starts_with(L"\\\\")) return std::wstring(kLiteralUnc) + full.substr(2);
  return std::wstring(kLiteral) + full;
}

}  // namespace ostrel::platform
