#include "support/wine.h"

#include <windows.h>

namespace ostrel::test {

bool under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string wine_unix_path(const std::filesystem::path& path) {
  using Convert = char*(__cdecl*)(const wchar_t*);
  const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (convert == nullptr) return {};
  char* unix = convert(path.c_str());
  if (unix == nullptr) return {};
  std::string out(unix);
  HeapFree(GetProcessHeap(), 0, unix);
  return out;
}

std::filesystem::path wine_z_name(const std::filesystem::path& path) {
  std::string unix = wine_unix_path(path);
  if (unix.empty()) return {};
  for (char& c : unix) {
    if (c == '/') c = '\\';
  }
  return std::filesystem::path(std::u8string(u8"Z:") + std::u8string(unix.begin(), unix.end()));
}

}  // namespace ostrel::test
