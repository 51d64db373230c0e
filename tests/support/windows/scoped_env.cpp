#include "support/scoped_env.h"

#include <windows.h>

#include <cstdlib>

#include "platform/path_text.h"

namespace ostrel::test {
namespace {

// Wide text of UTF-8 (the path conversion is the one the program itself uses).
std::wstring wide(const std::string& text) { return platform::path_from_text(text).native(); }

// The program reads the Win32 environment; the C runtime keeps a copy of its own, set too so
// that both agree. The runtime drops a variable set to "", so the Win32 side is set last.
void put(const std::string& name, const std::optional<std::string>& value) {
  const std::wstring key = wide(name);
  const std::wstring v = value ? wide(*value) : std::wstring();
  ::_wputenv_s(key.c_str(), v.c_str());
  ::SetEnvironmentVariableW(key.c_str(), value ? v.c_str() : nullptr);
}

std::optional<std::string> get(const std::string& name) {
  const std::wstring key = wide(name);
  const DWORD size = ::GetEnvironmentVariableW(key.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  const DWORD n = ::GetEnvironmentVariableW(key.c_str(), value.data(), size);
  value.resize(n);
  return platform::path_text_lossy(value);
}

}  // namespace

void ScopedEnv::set(const std::string& name, std::optional<std::string> value) {
  saved_.emplace_back(name, get(name));
  put(name, value);
}

ScopedEnv::~ScopedEnv() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) put(it->first, it->second);
}

}  // namespace ostrel::test
