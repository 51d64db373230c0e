/*
 * Checks the text the JSON writer produces: how doubles are formatted, how strings are escaped,
 * and how compact and pretty output are laid out. Formatted doubles are parsed again to show that
 * no precision is lost.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json/number_format.h"
#include "json/text_reader.h"
#include "json/writer.h"

namespace ostrel::json {
namespace {

TEST(JsonWriter, FloatsAreShortestWithFractionOrExponent) {
  // The entries sit on both sides of the switch to exponents: 1e15 is written out and 1e16 is not,
  // 0.00001 is written out and 0.000001 becomes 1e-6.
  const std::pair<double, const char*> cases[] = {
      {3.0, "3.0"},
      {0.25, "0.25"},
      {1e21, "1e21"},
      {1.5e-7, "1.5e-7"},
      {100.0, "100.0"},
      {-0.0, "-0.0"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {123456789012345680.0, "1.2345678901234568e17"},
      {0.0001, "0.0001"},
      {0.00001, "0.00001"},
      {0.000012, "0.000012"},
      {0.000001, "1e-6"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {-2.5, "-2.5"},
  };
  for (const auto& [d, text] : cases) {
    EXPECT_EQ(format_double(d), text);
    // Every written float reads back as the same double.
    auto back = parse(text);
    ASSERT_TRUE(back);
    // == takes -0.0 and 0.0 as equal, so the sign of zero rests on the text comparison above.
    EXPECT_EQ(back->to_double(), d);
  }
}

TEST(JsonWriter, CompactSortsKeysAndWritesNonFiniteAsNull) {
  Object o;
  // JSON has no form for NaN or infinity.
  o["results"] = Array{Value(std::nan("")), Value(std::numeric_limits<double>::infinity()), 7};
  o["requestId"] = 7;
  // Keys sort by byte value, and capitals come before small letters in ASCII.
  o["Z"] = "upper sorts first";
  o["type"] = "é/\"\\\b\f\n\r\t\x01\x1f";
  EXPECT_EQ(to_string(Value(o)),
            R"({"Z":"upper sorts first","requestId":7,"results":[null,null,7],)"
            R"("type":"é/\"\\\b\f\n\r\t\u0001\u001f"})");
}

TEST(JsonWriter, PrettyUsesTwoBlankIndentAndNoFinalLineEnd) {
  auto v = parse(R"({"b":[1,{"c":null}],"a":{},"d":[]})");
  ASSERT_TRUE(v);
  EXPECT_EQ(to_string(*v, Style::Pretty),
            "{\n  \"a\": {},\n  \"b\": [\n    1,\n    {\n      \"c\": null\n    }\n  ],\n"
            "  \"d\": []\n}");
}

}  // namespace
}  // namespace ostrel::json
