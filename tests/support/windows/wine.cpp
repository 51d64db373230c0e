/*
 * Detects Wine, translates paths to its Unix side and runs shell scripts there. WineDrive combines
 * these: it picks a free drive letter, has a script link that letter to the folder, and has
 * another script remove the link at the end. Outside Wine the path functions return empty paths
 * and WineDrive does nothing.
 */
#include "support/wine.h"

#include <windows.h>

#include <cstdlib>
#include <exception>
#include <system_error>

#include "support/temp_dir.h"

namespace ostrel::test {

bool under_wine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string wine_unix_path(const std::filesystem::path& path) {
  using Convert = char*(__cdecl*)(const wchar_t*);
  // Wine's kernel32 exports this and Windows' does not, so it is looked up at run time instead of
  // linked.
  const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
  if (convert == nullptr) return {};
  char* unix = convert(path.c_str());
  if (unix == nullptr) return {};
  std::string out(unix);
  // Wine allocates the name on the process heap, so it is freed there, after the copy above.
  HeapFree(GetProcessHeap(), 0, unix);
  return out;
}

std::filesystem::path wine_z_name(const std::filesystem::path& path) {
  std::string unix = wine_unix_path(path);
  if (unix.empty()) return {};
  for (char& c : unix) {
    // "/home/t" becomes "\home\t", and with the drive in front "Z:\home\t".
    if (c == '/') c = '\\';
  }
  return std::filesystem::path(std::u8string(u8"Z:") + std::u8string(unix.begin(), unix.end()));
}

std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  // A single quote cannot be escaped inside single quotes, so the text is closed, an escaped quote
  // added and the text reopened: it's becomes 'it'\''s'.
  for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Wine gives no exit code of a Unix program, so the script leaves a mark when it is done.
bool run_unix_script(const std::filesystem::path& folder, const std::string& name,
                     std::string script, std::chrono::milliseconds limit) {
  namespace fs = std::filesystem;
  const fs::path file = folder / (name + ".sh");
  const fs::path done = folder / (name + ".done");
  std::error_code ec;
  fs::create_directories(folder, ec);
  // A mark left by an earlier script of the same name would make this one look done at once.
  fs::remove(done, ec);
  // `script` must end in a line break, or this joins its last command. The mark shows that the
  // script got this far, not that its commands succeeded.
  script += "touch " + shell_quoted(wine_unix_path(done)) + "\n";
  try {
    write_file(file, script);
  } catch (const std::exception&) {
    return false;
  }
  const std::string unix = wine_unix_path(file);
  std::wstring line =
      L"/bin/sh \"" + fs::path(std::u8string(unix.begin(), unix.end())).wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &info)) {
    return false;
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  for (auto waited = std::chrono::milliseconds(0); waited < limit && !fs::exists(done, ec);
       waited += std::chrono::milliseconds(50)) {
    Sleep(50);
  }
  // Looks once more, for a mark made during the last sleep.
  return fs::exists(done, ec);
}

WineDrive::WineDrive(const std::filesystem::path& folder) : folder_(folder) {
  const char* prefix = std::getenv("WINEPREFIX");
  if (!under_wine() || prefix == nullptr || *prefix == '\0') return;
  // The first letter from M on that no drive has; test programs side by side take turns.
  const HANDLE lock = CreateMutexW(nullptr, FALSE, L"Local\\ostrel-test-wine-drive");
  if (lock == nullptr) return;
  WaitForSingleObject(lock, 60000);
  const DWORD taken = GetLogicalDrives();
  for (char letter = 'm'; letter <= 'y'; ++letter) {
    // Bit 0 stands for A, so M is bit 12; if that is set, the loop moves on to N.
    if (taken & (DWORD{1} << (letter - 'a'))) continue;
    // Set before the script runs, so the destructor removes the link even when the script was
    // given up on.
    link_ = std::string(prefix) + "/dosdevices/" + letter + ":";
    const std::wstring root = std::wstring(1, static_cast<wchar_t>(letter - 'a' + 'A')) + L":\\";
    const std::string link =
        "ln -s " + shell_quoted(wine_unix_path(folder_)) + " " + shell_quoted(link_) + "\n";
    // The script can finish although ln failed, so the drive itself is checked too. Only one
    // letter is tried; on failure root_ stays empty.
    if (run_unix_script(folder_.parent_path(), "drive", link) &&
        GetFileAttributesW(root.c_str()) != INVALID_FILE_ATTRIBUTES) {
      root_ = root;
    }
    break;
  }
  ReleaseMutex(lock);
  CloseHandle(lock);
}

WineDrive::~WineDrive() {
  if (!link_.empty()) {
    (void)run_unix_script(folder_.parent_path(), "undrive", "rm -f " + shell_quoted(link_) + "\n");
  }
}

}  // namespace ostrel::test
