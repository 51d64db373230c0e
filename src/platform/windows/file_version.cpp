/*
 * Reads the ProductVersion text from a file's version resource: it asks for the size, loads the
 * block, looks the string up and converts it. A failure at any of these system calls gives
 * nullopt, so a file without version data and an unreadable one look the same.
 */
#include "platform/file_version.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "platform/pe_version.h"
#include "platform/windows/long_path.h"

namespace ostrel::platform {

std::optional<std::string> file_product_version(const std::filesystem::path& path) {
  const std::wstring file = long_path(path);
  const DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), nullptr);
  if (size == 0) return std::nullopt;
  std::vector<BYTE> info(size, 0);
  if (!::GetFileVersionInfoW(file.c_str(), 0, size, info.data())) return std::nullopt;
  void* value = nullptr;
  UINT length = 0;
  // Only this one string table is asked; a version stored under another language is not found.
  if (!::VerQueryValueW(info.data(), L"\\StringFileInfo\\040904b0\\ProductVersion", &value,
                        &length) ||
      value == nullptr || length == 0) {
    return std::nullopt;
  }
  // value points into info, so the text is copied out. length counts characters, not bytes.
  std::u16string text(length, u'\0');
  std::memcpy(text.data(), value, sizeof(char16_t) * length);
  // The stated length may count the terminating NUL, or more.
  text.resize(text.find(u'\0') == std::u16string::npos ? text.size() : text.find(u'\0'));
  return utf16_text_lossy(text);
}

}  // namespace ostrel::platform
