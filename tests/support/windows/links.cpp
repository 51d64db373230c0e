#include "support/links.h"

#include <windows.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ostrel::test {

namespace fs = std::filesystem;

namespace {

bool make_link(const fs::path& target, const fs::path& link, DWORD flags) {
  // Without developer mode, Windows lets only administrators make links.
  if (!::CreateSymbolicLinkW(link.c_str(), target.c_str(),
                             flags | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    throw std::runtime_error("cannot make the link " + link.string() + " (error " +
                             std::to_string(::GetLastError()) + ")");
  }
  return is_link(link);
}

}  // namespace

bool folder_link(const fs::path& target, const fs::path& link) {
  return make_link(target, link, SYMBOLIC_LINK_FLAG_DIRECTORY);
}

bool file_link(const fs::path& target, const fs::path& link) { return make_link(target, link, 0); }

bool is_link(const fs::path& path) {
  const DWORD a = ::GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool entry_exists(const fs::path& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

namespace {

// The Unix name of a Windows path, through Wine's own export; empty outside Wine.
std::string unix_name(const fs::path& path) {
  using ToUnix = char*(CDECL*)(const wchar_t*);
  const auto to_unix = reinterpret_cast<ToUnix>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (!to_unix) return {};
  char* name = to_unix(fs::absolute(path).c_str());
  if (!name) return {};
  std::string out(name);
  ::HeapFree(::GetProcessHeap(), 0, name);
  return out;
}

// Starts a Unix program: Wine starts one given by its path like a Windows program, but gives no
// handle to wait on, so callers wait for its effect.
void start_unix(const std::wstring& program, const std::vector<std::string>& args) {
  std::wstring line = program;
  for (const auto& arg : args) {
    line += L" \"";
    line += std::wstring(arg.begin(), arg.end());  // the temporary folder's paths are ASCII
    line += L"\"";
  }
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &si, &pi)) {
    throw std::runtime_error("cannot start a Unix program (error " +
                             std::to_string(::GetLastError()) + ")");
  }
  ::CloseHandle(pi.hThread);
  ::CloseHandle(pi.hProcess);
}

bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 1000 && !done(); ++i) ::Sleep(10);
  return done();
}

}  // namespace

bool unix_link(const fs::path& target, const fs::path& link) {
  const std::string from = unix_name(target);
  const std::string to = unix_name(link);
  if (from.empty() || to.empty()) return false;
  start_unix(L"Z:\\bin\\ln", {"-s", from, to});
  return eventually([&] { return is_link(link); });
}

void remove_unix_link(const fs::path& link) {
  const std::string name = unix_name(link);
  if (name.empty() || !is_link(link)) return;
  start_unix(L"Z:\\bin\\rm", {"-f", name});
  (void)eventually([&] { return !is_link(link); });
}

}  // namespace ostrel::test
