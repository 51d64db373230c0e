/*
 * Runs percent_encode over a table of inputs and compares each result with the exact expected
 * text.
 */
#include <gtest/gtest.h>

#include "net/url_encode.h"

namespace ostrel::net {
namespace {

TEST(PercentEncode, EscapesAllButUnreserved) {
  // A space must become %20, not +, and the two-byte UTF-8 character at the end gets one uppercase
  // escape per byte.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"TESSL", "TESSL"},     {"a-b.c_d~e09", "a-b.c_d~e09"}, {"", ""},
      {"a&b=c", "a%26b%3Dc"}, {"two words", "two%20words"},   {"#?/+%", "%23%3F%2F%2B%25"},
      {"\xC3\xA9", "%C3%A9"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(percent_encode(in), out) << in;
}

}  // namespace
}  // namespace ostrel::net
