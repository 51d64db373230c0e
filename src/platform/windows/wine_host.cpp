/*
 * Detects Wine by the exports it adds to system modules and asks it for Unix paths through one of
 * them. The prefix folder is found by converting the Windows folder with wine_unix_path and
 * cutting the result, so both give nullopt outside Wine.
 */
#include "platform/wine_host.h"

#include <windows.h>

#include <string>

#include "platform/path_text.h"

namespace ostrel::platform {
namespace {

using UnixFileName = char*(CDECL*)(LPCWSTR);

// ntdll where the Wine release exports it there, else kernel32 (Wine 8 has it only there).
UnixFileName unix_file_name() {
  for (const wchar_t* module : {L"ntdll.dll", L"kernel32.dll"}) {
    const HMODULE h = GetModuleHandleW(module);
    if (h == nullptr) continue;
    if (FARPROC f = GetProcAddress(h, "wine_get_unix_file_name")) {
      return reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(f));
    }
  }
  return nullptr;
}

}  // namespace

bool under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::optional<std::string> wine_unix_path(const std::filesystem::path& path) {
  if (!under_wine()) return std::nullopt;
  const UnixFileName convert = unix_file_name();
  if (convert == nullptr) return std::nullopt;
  char* unix = convert(path.c_str());
  if (unix == nullptr) return std::nullopt;
  std::string out(unix);
  // Wine allocates the result on the process heap and leaves it to the caller to free, so it is
  // copied first.
  HeapFree(GetProcessHeap(), 0, unix);
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<std::filesystem::path> wine_prefix_folder() {
  // Wine names a drive's files through the prefix's dosdevices links: the part before them.
  std::wstring windows(MAX_PATH, L'\0');
  const UINT n = GetSystemWindowsDirectoryW(windows.data(), static_cast<UINT>(windows.size()));
  // When the buffer is too small, n is the size needed, not a length written.
  if (n == 0 || n >= windows.size()) return std::nullopt;
  windows.resize(n);
  const auto unix = wine_unix_path(windows);
  if (!unix) return std::nullopt;
  // From /home/u/.wine/dosdevices/c:/windows this keeps /home/u/.wine.
  const std::size_t at = unix->rfind("/dosdevices/");
  if (at == std::string::npos || at == 0 || unix->front() != '/') return std::nullopt;
  std::string prefix = unix->substr(0, at);
  for (char& c : prefix) {
    if (c == '/') c = '\\';
  }
  return std::filesystem::path(L"\\\\?\\unix") += path_from_text(prefix);
}

}  // namespace ostrel::platform
