#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/path_text.h"
#include "platform/text_case.h"

namespace ostrel::test {
namespace {

TEST(PathText, InvalidSequencesBecomeReplacementCharacters) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string native;
    std::string lossy;
    bool exact;
  };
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
  for (const auto& c : cases) {
    const std::filesystem::path p(c.native);
    EXPECT_EQ(platform::path_text_lossy(p), c.lossy) << c.native;
    EXPECT_EQ(platform::path_text_exact(p).has_value(), c.exact) << c.native;
  }
}

TEST(PathText, FromText) {
  EXPECT_EQ(platform::path_from_text("/tmp/caf\xC3\xA9").native(), "/tmp/caf\xC3\xA9");
}

TEST(TextCase, FullLowerCaseMapping) {
  const std::pair<const char*, const char*> cases[] = {
      {"PNG", "png"},
      {"Exr", "exr"},
      {"\xC3\x89XR", "\xC3\xA9xr"},              // É
      {"\xC4\xB0", "i\xCC\x87"},                 // İ maps to two code points
      {"\xCE\xA3\xCE\xA3", "\xCF\x83\xCF\x82"},  // final sigma
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(platform::lowercase_text(in), out) << in;
}

}  // namespace
}  // namespace ostrel::test
