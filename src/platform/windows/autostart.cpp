#include "platform/autostart.h"

#include <windows.h>

#include <utility>
#include <vector>

#include "platform/os_error.h"
#include "platform/windows/command_line.h"
#include "platform/windows/registry.h"
#include "platform/windows/wide_text.h"

namespace ostrel::platform {
namespace {

// The current user's start-on-login programs: one value per program, its data the command line.
constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// Where Task Manager and Settings keep the user's switch for each of those values: binary data
// whose first byte is odd when the user turned the program off. No entry means on.
constexpr const wchar_t* kApprovedKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

Err<std::string> failed(LSTATUS status) { return Err(os_error_text(static_cast<int>(status))); }

Result<bool> switched_off_by_user(const std::wstring& name) {
  DWORD size = 0;
  LSTATUS status = RegGetValueW(HKEY_CURRENT_USER, kApprovedKey, name.c_str(), RRF_RT_REG_BINARY,
                                nullptr, nullptr, &size);
  // Missing, or of a type Windows does not write there: nothing turned it off.
  if (status == ERROR_FILE_NOT_FOUND || status == ERROR_UNSUPPORTED_TYPE) return false;
  if (status != ERROR_SUCCESS) return failed(status);
  if (size == 0) return false;
  std::vector<BYTE> data(size);
  status = RegGetValueW(HKEY_CURRENT_USER, kApprovedKey, name.c_str(), RRF_RT_REG_BINARY, nullptr,
                        data.data(), &size);
  if (status != ERROR_SUCCESS) return failed(status);
  return size > 0 && (data[0] & 1) != 0;
}

}  // namespace

Result<bool> Autostart::is_enabled() const {
  const std::wstring name = to_wide(app_name_);
  RegistryKey key;
  LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, key.out());
  if (status == ERROR_FILE_NOT_FOUND) return false;
  if (status != ERROR_SUCCESS) return failed(status);
  status = RegQueryValueExW(key.get(), name.c_str(), nullptr, nullptr, nullptr, nullptr);
  if (status == ERROR_FILE_NOT_FOUND) return false;
  if (status != ERROR_SUCCESS) return failed(status);
  Result<bool> off = switched_off_by_user(name);
  if (!off) return Err(off.error());
  return !*off;
}

Result<void> Autostart::enable(SwitchOff switch_off) const {
  auto exe = executable_path_wide();
  if (!exe) return Err(exe.error());
  std::vector<std::wstring> args;
  for (const auto& arg : args_) args.push_back(to_wide(arg));
  const std::wstring command = command_line(*exe, args);
  const std::wstring name = to_wide(app_name_);
  RegistryKey key;
  LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE,
                                   nullptr, key.out(), nullptr);
  if (status != ERROR_SUCCESS) return failed(status);
  const auto bytes = static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t));
  status = RegSetValueExW(key.get(), name.c_str(), 0, REG_SZ,
                          reinterpret_cast<const BYTE*>(command.c_str()), bytes);
  if (status != ERROR_SUCCESS) return failed(status);
  if (switch_off == SwitchOff::Keep) return {};
  // The user's "off" from Task Manager would still hold the value back.
  status = RegDeleteKeyValueW(HKEY_CURRENT_USER, kApprovedKey, name.c_str());
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return failed(status);
  return {};
}

Result<void> Autostart::disable() const {
  RegistryKey key;
  LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, key.out());
  if (status == ERROR_FILE_NOT_FOUND) return {};
  if (status != ERROR_SUCCESS) return failed(status);
  status = RegDeleteValueW(key.get(), to_wide(app_name_).c_str());
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) return failed(status);
  return {};
}

}  // namespace ostrel::platform
