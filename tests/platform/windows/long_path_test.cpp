#include "platform/windows/long_path.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace ostrel::platform {
namespace {

namespace fs = std::filesystem;

std::wstring current_folder() {
  // With no buffer the call returns the size including the final NUL; the second call returns the
  // length without it, so resize drops the NUL.
  std::wstring buf(GetCurrentDirectoryW(0, nullptr), L'\0');
  buf.resize(GetCurrentDirectoryW(static_cast<DWORD>(buf.size()), buf.data()));
  return buf;
}

TEST(LongPath, FormsTheSystemTakesAtAnyLength) {
  const std::wstring name(100, L'n');
  const std::wstring tail = name + L"\\" + name + L"\\" + name;  // 302 characters
  std::wstring here = current_folder();
  // A drive's root already ends in a backslash.
  if (here.back() != L'\\') here += L'\\';
  struct Case {
    const char* label;
    std::wstring given;
    std::wstring expected;
  };
  // The limit lies between 3 + 244 = 247 characters, left as given, and 3 + 245 = 248, prefixed.
  const Case cases[] = {
      {"short, as it is", L"C:\\Users\\me\\file.txt", L"C:\\Users\\me\\file.txt"},
      {"short with other separators, as it is", L"C:/Users/me/../file.txt",
       L"C:/Users/me/../file.txt"},
      {"just short of the folder limit", L"C:\\" + std::wstring(244, L'n'),
       L"C:\\" + std::wstring(244, L'n')},
      {"at the folder limit", L"C:\\" + std::wstring(245, L'n'),
       L"\\\\?\\C:\\" + std::wstring(245, L'n')},
      {"long on a drive", L"C:\\" + tail, L"\\\\?\\C:\\" + tail},
      {"long with \"/\", \".\" and \"..\"", L"C:/x/../" + name + L"/./" + name + L"/" + name,
       L"\\\\?\\C:\\" + tail},
      {"long on a share", L"\\\\server\\share\\" + tail, L"\\\\?\\UNC\\server\\share\\" + tail},
      {"long already in the long form", L"\\\\?\\C:\\" + tail, L"\\\\?\\C:\\" + tail},
      {"a device path", L"\\\\.\\C:\\" + tail, L"\\\\.\\C:\\" + tail},
      {"short but relative, as it is", L"sub\\file.txt", L"sub\\file.txt"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(long_path(fs::path(c.given)), c.expected) << c.label;
  }
  // A relative path is as long as the current folder makes it.
  const std::wstring relative = tail;
  EXPECT_EQ(long_path(fs::path(relative)), L"\\\\?\\" + here + tail);
}

}  // namespace
}  // namespace ostrel::platform
