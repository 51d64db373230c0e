/*
 * Reads an environment variable as UTF-8 through the wide Windows calls. The name is turned into
 * UTF-16, the value is fetched by a size query and then a read, and narrow converts it strictly. A
 * value with an unpaired surrogate comes back as NotUnicode, with a quoted and escaped text in its
 * place.
 */
#include "platform/environment.h"

#include <windows.h>

#include <cstdio>
#include <string>

namespace ostrel::platform {

namespace {

std::wstring wide(std::string_view s) {
  if (s.empty()) return {};
  const int len = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(len), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), out.data(), len);
  return out;
}

// UTF-8 of a UTF-16 text, or false when it holds an unpaired surrogate.
bool narrow(const std::wstring& w, std::string& out) {
  out.clear();
  if (w.empty()) return true;
  // With this flag the call returns 0 on a lone surrogate instead of putting in a replacement
  // character.
  const int len = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, w.data(),
                                      static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  if (len <= 0) return false;
  out.resize(static_cast<std::size_t>(len));
  WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, w.data(), static_cast<int>(w.size()),
                      out.data(), len, nullptr, nullptr);
  return true;
}

std::string quoted_with_escapes(const std::wstring& w) {
  std::string out = "\"";
  for (std::size_t i = 0; i < w.size(); ++i) {
    const wchar_t c = w[i];
    const bool high = c >= 0xD800 && c <= 0xDBFF;
    const bool paired = high && i + 1 < w.size() && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF;
    char hex[16];
    // The two halves make one character, so narrow must get them together, and the second is then
    // skipped.
    if (paired) {
      std::string part;
      narrow(w.substr(i, 2), part);
      out += part;
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      std::snprintf(hex, sizeof hex, "\\u{%x}", static_cast<unsigned>(c));
      out += hex;
    } else if (c == L'"' || c == L'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(hex, sizeof hex, "\\u{%x}", static_cast<unsigned>(c));
      out += hex;
    } else {
      std::string part;
      narrow(std::wstring(1, c), part);
      out += part;
    }
  }
  return out + "\"";
}

}  // namespace

EnvironmentValue environment_variable(std::string_view name) {
  const std::wstring key = wide(name);
  const DWORD size = GetEnvironmentVariableW(key.c_str(), nullptr, 0);
  // The size counts the closing NUL, so a variable set to nothing gives 1 and still ends up
  // Present.
  if (size == 0) return {};
  std::wstring value(size, L'\0');
  const DWORD got = GetEnvironmentVariableW(key.c_str(), value.data(), size);
  // got leaves the NUL out: for the value abc, size is 4 and got is 3.
  value.resize(got);
  std::string text;
  if (!narrow(value, text))
    return {EnvironmentValue::State::NotUnicode, quoted_with_escapes(value)};
  return {EnvironmentValue::State::Present, std::move(text)};
}

}  // namespace ostrel::platform
