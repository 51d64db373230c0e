#include "support/scoped_env.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>

#include "platform/path_text.h"

namespace ostrel::test {
namespace {

// Wide text of UTF-8 whose three-byte forms of surrogates (\xED\xA0\x80 for U+D800) stand for
// those code units alone: how a test sets a value that is not Unicode.
std::wstring wide(const std::string& text) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    std::uint32_t c = n == 1 ? b : b & (0x3F >> (n - 1));
    for (std::size_t k = 1; k < n && i + k < text.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += n;
    if (c >= 0x10000) {
      out += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<wchar_t>(c);
    }
  }
  return out;
}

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

void ScopedEnv::set_temp_folder(const std::string& folder) {
  set("TMP", folder);
  set("TEMP", folder);
}

ScopedEnv::~ScopedEnv() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) put(it->first, it->second);
}

}  // namespace ostrel::test
