#include "platform/autostart.h"

#include <windows.h>

#include <utility>

#include "platform/os_error.h"
#include "platform/windows/command_line.h"
#include "platform/windows/wide_text.h"

namespace ostrel::platform {
namespace {

// The current user's start-on-login programs: one value per program, its data the command line.
constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

class UniqueKey {
 public:
  UniqueKey() = default;
  UniqueKey(const UniqueKey&) = delete;
  UniqueKey& operator=(const UniqueKey&) = delete;
  ~UniqueKey() {
    if (key_) RegCloseKey(key_);
  }
  HKEY get() const { return key_; }
  HKEY* out() { return &key_; }

 private:
  HKEY key_ = nullptr;
};

Err<std::string> failed(LSTATUS status) { return Err(os_error_text(static_cast<int>(status))); }

}  // namespace

Result<bool> Autostart::is_enabled() const {
  UniqueKey key;
  LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, key.out());
  if (status == ERROR_FILE_NOT_FOUND) return false;
  if (status != ERROR_SUCCESS) return failed(status);
  status =
      RegQueryValueExW(key.get(), to_wide(app_name_).c_str(), nullptr, nullptr, nullptr, nullptr);
  if (status == ERROR_FILE_NOT_FOUND) return false;
  if (status != ERROR_SUCCESS) return failed(status);
  return true;
}

Result<void> Autostart::enable() const {
  auto exe = executable_path_wide();
  if (!exe) return Err(exe.error());
  std::vector<std::wstring> args;
  for (const auto& arg : args_) args.push_back(to_wide(arg));
  const std::wstring command = command_line(*exe, args);
  UniqueKey key;
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE,
                                   nullptr, key.out(), nullptr);
  if (status != ERROR_SUCCESS) return failed(status);
  const auto bytes = static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t));
  status = RegSetValueExW(key.get(), to_wide(app_name_).c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(command.c_str()), bytes);
  if (status != ERROR_SUCCESS) return failed(status);
  return {};
}

Result<void> Autostart::disable() const {
  UniqueKey key;
  LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, key.out());
  if (status == ERROR_FILE_NOT_FOUND) return {};
  if (status != ERROR_SUCCESS) return failed(status);
  status = RegDeleteValueW(key.get(), to_wide(app_name_).c_str());
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return failed(status);
  return {};
}

}  // namespace ostrel::platform
