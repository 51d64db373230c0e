/*
 * Reads one DWORD in a single call that needs no key opened beforehand; any failure gives nothing.
 */
#include "platform/windows/registry.h"

namespace ostrel::platform {

std::optional<DWORD> read_dword(HKEY root, const wchar_t* path, const wchar_t* name) {
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegGetValueW(root, path, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  return value;
}

}  // namespace ostrel::platform
