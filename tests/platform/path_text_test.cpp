#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/path_text.h"

namespace ostrel::test {
namespace {

TEST(PathText, InvalidSequencesBecomeReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::filesystem::path::string_type native;
    std::string lossy;
    bool exact;
  };
#ifdef _WIN32
  // UTF-16 names; what is not Unicode there is an unpaired surrogate.
  const Case cases[] = {
      {L"C:\\a\\plain.png", "C:\\a\\plain.png", true},
      {L"C:\\caf\u00e9\\\u20ac\U0001F39E", "C:\\caf\xC3\xA9\\\xE2\x82\xAC\xF0\x9F\x8E\x9E", true},
      {{L'x', wchar_t(0xD800), L'y'}, "x" + fffd + "y", false},
      {{L'x', wchar_t(0xDBFF)}, "x" + fffd, false},  // cut short at the end
      {{wchar_t(0xDC00), wchar_t(0xD800)}, fffd + fffd, false},
  };
#else
  const Case cases[] = {
      {"/a/plain.png", "/a/plain.png", true},
      {"/a/caf\xC3\xA9/\xE2\x82\xAC\xF0\x9F\x8E\x9E", "/a/caf\xC3\xA9/\xE2\x82\xAC\xF0\x9F\x8E\x9E",
       true},
      {"x\xFFy", "x" + fffd + "y", false},
      {"x\xC3", "x" + fffd, false},                 // cut short at the end
      {"x\xE2\x82y", "x" + fffd + "y", false},      // one piece for a broken three-byte start
      {"\xC0\xAF", fffd + fffd, false},             // overlong
      {"\xED\xA0\x80", fffd + fffd + fffd, false},  // a surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd, false},  // above U+10FFFF
  };
#endif
  for (const auto& c : cases) {
    const std::filesystem::path p(c.native);
    EXPECT_EQ(platform::path_text_lossy(p), c.lossy) << c.lossy;
    EXPECT_EQ(platform::path_text_exact(p).has_value(), c.exact) << c.lossy;
  }
}

TEST(PathText, FromText) {
#ifdef _WIN32
  EXPECT_EQ(platform::path_from_text("C:\\caf\xC3\xA9").native(), L"C:\\caf\u00e9");
#else
  EXPECT_EQ(platform::path_from_text("/tmp/caf\xC3\xA9").native(), "/tmp/caf\xC3\xA9");
#endif
}

}  // namespace
}  // namespace ostrel::test
