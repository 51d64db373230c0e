/*
 * Checks the JSON reader in its three ways of going through a text: building a value with parse,
 * passing over one with pass_value, and skipping one with skip_value. Tables of texts go through
 * parse and the compact writer, and the same texts go through expect_passed_alike, which holds
 * pass_value to the verdict and message of parse. Generated numbers are compared bit for bit with
 * std::from_chars. Error positions are part of the expected strings, so a change in when the
 * reader consumes a character shows up here.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "json/text_reader.h"
#include "json/writer.h"

namespace ostrel::json {
namespace {

// Folds both outcomes into one string, so that a table can expect either a rewrite or an error in
// the same column.
std::string roundtrip(std::string_view text) {
  auto v = parse(text);
  if (!v) return "error: " + v.error().to_string();
  return to_string(*v);
}

// Passing over a value accepts and refuses what building it does, with the same error.
void expect_passed_alike(std::string_view text) {
  // pass_value stops after one value, so end() has to follow it for text such as "[1] x" to fail
  // as it does in parse. It runs only if the value passed, which keeps the first error.
  TextReader r(text);
  auto passed = r.pass_value();
  if (passed) passed = r.end();
  auto built = parse(text);
  // A failed ASSERT leaves this helper only; the calling test goes on with its next text.
  ASSERT_EQ(passed.ok(), built.ok()) << text;
  if (!built) {
    EXPECT_EQ(passed.error().to_string(), built.error().to_string()) << text;
  }
}

struct Case {
  const char* text;
  const char* expect;  // compact rewrite, or "error: <message>"
};

TEST(JsonReader, AcceptsAndRejectsWithPositions) {
  const Case cases[] = {
      {"", "error: EOF while parsing a value at line 1 column 0"},
      {"   ", "error: EOF while parsing a value at line 1 column 3"},
      {"null", "null"},
      {" true ", "true"},
      {"\n[1, -2, 3.5, 1e2, -0]\r\n", "[1,-2,3.5,100.0,-0.0]"},
      {"18446744073709551615", "18446744073709551615"},
      {"18446744073709551616", "1.8446744073709552e19"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"-9223372036854775809", "-9.223372036854776e18"},
      {"1e400", "error: number out of range at line 1 column 5"},
      {"1e-400", "0.0"},
      {"01", "error: invalid number at line 1 column 2"},
      {"1.", "error: EOF while parsing a value at line 1 column 2"},
      {"1.x", "error: invalid number at line 1 column 3"},
      {"-", "error: invalid number at line 1 column 1"},
      {"1e+", "error: invalid number at line 1 column 3"},
      {"NaN", "error: expected value at line 1 column 1"},
      {"[1,]", "error: trailing comma at line 1 column 4"},
      {"{\"a\":1,}", "error: trailing comma at line 1 column 8"},
      {"[1 2]", "error: expected `,` or `]` at line 1 column 4"},
      {"{\"a\" 1}", "error: expected `:` at line 1 column 6"},
      {"{1:2}", "error: key must be a string at line 1 column 2"},
      {"[1] x", "error: trailing characters at line 1 column 5"},
      {"{} {}", "error: trailing characters at line 1 column 4"},
      {"// c\n1", "error: expected value at line 1 column 1"},
      {"[\n  1,\n  tru\n]", "error: expected ident at line 4 column 0"},
      {"\"a\tb\"",
       "error: control character (\\u0000-\\u001F) found while parsing a string at "
       "line 1 column 3"},
      {"\"ab", "error: EOF while parsing a string at line 1 column 3"},
      {"\"\\x\"", "error: invalid escape at line 1 column 3"},
      {R"("\u00e9\ud83d\ude00\/")", "\"é😀/\""},
      {R"("\ude00")", "error: lone leading surrogate in hex escape at line 1 column 7"},
      {"[", "error: EOF while parsing a list at line 1 column 1"},
      {"{\"a\":1", "error: EOF while parsing an object at line 1 column 6"},
      {"{\"b\":1,\"a\":[true,{}],\"b\":2}", "{\"a\":[true,{}],\"b\":2}"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(roundtrip(c.text), c.expect) << c.text;
    expect_passed_alike(c.text);
  }
}

// The 128th opening bracket is the one refused, hence column 128.
TEST(JsonReader, NestingLimitIs127Levels) {
  const std::string ok = std::string(127, '[') + std::string(127, ']');
  EXPECT_TRUE(parse(ok));
  const std::string deep = std::string(128, '[') + std::string(128, ']');
  auto r = parse(deep);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "recursion limit exceeded at line 1 column 128");
  expect_passed_alike(ok);
  expect_passed_alike(deep);
  // An object takes up a level like a list: with 126 lists inside it makes 127 levels, with 127
  // lists it makes 128, one past the limit.
  expect_passed_alike(R"({"a":)" + std::string(126, '[') + std::string(126, ']') + "}");
  expect_passed_alike(R"({"a":)" + std::string(127, '[') + std::string(127, ']') + "}");
}

// Numbers are read to the double nearest to their decimal value, however they are written: the
// same bits as the standard conversion.
TEST(JsonReader, NumbersReadAsTheNearestDouble) {
  // A fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937_64 rng(5);
  auto digits = [&](int n) {
    std::string d;
    for (int i = 0; i < n; ++i) d += static_cast<char>('0' + rng() % 10);
    return d;
  };
  // Hard cases for rounding: 9007199254740993 is 2^53+1, exactly halfway between two doubles, and
  // 4.9e-324 reads as the smallest double above zero.
  std::vector<std::string> texts = {"0.1",
                                    "-0.0",
                                    "9007199254740993.0",
                                    "9007199254740992.5",
                                    "1e22",
                                    "1e23",
                                    "1.7976931348623157e308",
                                    "4.9e-324",
                                    "123456789012345678.9",
                                    "0.30000000000000004",
                                    "2.5e-22",
                                    "100000000000000000000000.0"};
  for (int i = 0; i < 20000; ++i) {
    std::string t = rng() % 4 ? "" : "-";
    const std::string whole = digits(1 + static_cast<int>(rng() % 12));
    // Leading zeros are cut because the reader refuses texts such as "01". "007" is cut at index 2
    // and leaves "7"; "000" has no other digit, so its last zero is kept.
    t += whole.substr(whole.find_first_not_of('0') == std::string::npos
                          ? whole.size() - 1
                          : std::min(whole.find_first_not_of('0'), whole.size() - 1));
    t += '.';
    t += digits(1 + static_cast<int>(rng() % 12));
    // About half of the texts get an exponent, from e-29 to e29.
    if (rng() % 2) {
      t += rng() % 2 ? "e-" : "e";
      t += std::to_string(rng() % 30);
    }
    texts.push_back(t);
  }
  for (const auto& t : texts) {
    auto v = parse(t);
    ASSERT_TRUE(v) << t;
    ASSERT_EQ(v->kind(), Kind::Float) << t;
    double expected = 0.0;
    std::from_chars(t.data(), t.data() + t.size(), expected);
    const double got = v->as_float();
    // Comparing bytes also tells -0.0 from 0.0, which == would call equal.
    EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0)
        << t << ": " << got << " vs " << expected;
  }
}

TEST(JsonReader, RejectsInvalidUtf8InsideStrings) {
  auto r = parse("\"a\xff\"");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "invalid unicode code point");
  // Broken bytes in a value, in a key, cut short within a character, and after an escape; the last
  // text is well-formed UTF-8 for contrast.
  for (const char* text : {"\"a\xff\"", "{\"k\xc3\":1}", "[\"\xe2\x82\"]", "{\"\\u0061\xff\":1}",
                           "{\"\\u0061\":\"\xc3\xa9\"}"}) {
    expect_passed_alike(text);
  }
}

TEST(JsonReader, SkipsDeepValuesWithoutTheLimit) {
  // Skipping is not bound by the nesting limit, but still checks syntax.
  const std::string deep = std::string(300, '[') + std::string(300, ']');
  TextReader ok(deep);
  EXPECT_TRUE(ok.skip_value());
  // The comma before the inner closing bracket is the mistake, and that bracket is the 12th
  // character.
  TextReader bad("[1,{\"a\":[2,]}]");
  auto r = bad.skip_value();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "trailing comma at line 1 column 12");
}

}  // namespace
}  // namespace ostrel::json
