/*
 * Checks how structs described by json_record are read from JSON and written back. Reading goes
 * either straight from text with from_text, where errors carry a line and column, or from a parsed
 * Value with from_value, where they carry none. Three small structs cover required strings, a
 * single field, and a mix of numbers, lists and optional members. The tables fix the exact
 * messages, and the last two tests write records back with to_json.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "json/record.h"

namespace ostrel::json {
namespace {

struct Identity {
  std::string user_id, email, token;
};
// The Tag parameter selects the description for one struct. The order of the field calls matters:
// it gives the positions in the array form, the order in which missing fields are reported, and
// the order of writing.
constexpr auto json_record(Tag<Identity>) {
  return record<Identity>("UserIdentity", field("user_id", &Identity::user_id),
                          field("email", &Identity::email), field("token", &Identity::token));
}

struct Single {
  std::string prefix;
};
constexpr auto json_record(Tag<Single>) {
  // Messages show this name instead of the C++ one, as in "expected struct
  // InstallFromServerRequest".
  return record<Single>("InstallFromServerRequest", field("prefix", &Single::prefix));
}

// note and data may both be left out of an object. data is declared with field_or_default, so the
// array form may also end before it.
struct Mixed {
  std::uint32_t count = 0;
  std::uint64_t size = 0;
  bool flag = false;
  std::optional<std::string> note;
  std::vector<std::string> tags;
  double price = 0;
  std::optional<Value> data;
};
constexpr auto json_record(Tag<Mixed>) {
  return record<Mixed>("Mixed", field("count", &Mixed::count), field("size", &Mixed::size),
                       field("flag", &Mixed::flag), field("note", &Mixed::note),
                       field("tags", &Mixed::tags), field("price", &Mixed::price),
                       field_or_default("data", &Mixed::data));
}

template <class T>
std::string text_error(std::string_view text) {
  // Reads straight from the text, so syntax errors and type errors both come back with a position.
  auto r = from_text<T>(text);
  return r ? "ok" : r.error().to_string();
}

template <class T>
std::string value_error(std::string_view text) {
  auto v = parse(text);
  // A distinct answer for text that does not parse, so that a mistake in a table is not taken for
  // a conversion error.
  if (!v) return "bad fixture";
  auto r = from_value<T>(*v);
  return r ? "ok" : r.error().to_string();
}

TEST(JsonRecord, TextMessagesCarryPositions) {
  // Where a position falls depends on what has been read by then. A duplicate is noticed at the
  // end of its key, so the second "email" gives column 34, its closing quote. A missing field is
  // noticed at the closing brace, column 27. A list in place of a string is refused before its
  // bracket is consumed, so column 11 is that of the colon.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"user_id":"u","email":"e","token":"t"})", "ok"},
      {R"(["u","e","t"])", "ok"},
      {"  {\"token\":\"t\",\"x\":[1,{}],\"email\":\"e\",\"user_id\":\"u\"}\n\n", "ok"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {R"({"user_id":"u","email":"e","email":"f","token":"t"})",
       "duplicate field `email` at line 1 column 34"},
      {R"({"user_id":"u","email":"e"})", "missing field `token` at line 1 column 27"},
      {R"({})", "missing field `user_id` at line 1 column 2"},
      {R"(["u","e"])", "invalid length 2, expected struct UserIdentity with 3 elements at line 1 column 9"},
      {R"(["u","e","t","x"])", "trailing characters at line 1 column 14"},
      {R"(["u","e","t",])", "trailing comma at line 1 column 14"},
      {R"({"user_id":"u","email":"e","token":"t"} x)", "trailing characters at line 1 column 41"},
      {R"({"user_id":5,"email":"e","token":"t"})",
       "invalid type: integer `5`, expected a string at line 1 column 12"},
      {R"({"user_id":null})", "invalid type: null, expected a string at line 1 column 15"},
      {R"({"user_id":"a\"b"})", "missing field `email` at line 1 column 18"},
      {R"({"user_id":[1]})", "invalid type: sequence, expected a string at line 1 column 11"},
      {R"("u")", "invalid type: string \"u\", expected struct UserIdentity at line 1 column 3"},
      {R"(2.5)", "invalid type: floating point `2.5`, expected struct UserIdentity at line 1 column 3"},
      {"{\n  \"user_id\": true", "invalid type: boolean `true`, expected a string at line 2 column 17"},
  };
  for (const auto& [text, expect] : cases) EXPECT_EQ(text_error<Identity>(text), expect) << text;
}

TEST(JsonRecord, ValueMessagesHaveNoPosition) {
  // A surplus element is reported by its count here, since the whole array is already known; the
  // text reader instead stops at the extra element with "trailing characters".
  const std::pair<const char*, const char*> cases[] = {
      {R"(["abc"])", "ok"},
      {R"({"prefix":"abc","extra":1})", "ok"},
      {R"(["abc","x"])", "invalid length 2, expected fewer elements in array"},
      {R"([])", "invalid length 0, expected struct InstallFromServerRequest with 1 element"},
      {R"({"prefix":5})", "invalid type: integer `5`, expected a string"},
      {R"({"prefix":null})", "invalid type: null, expected a string"},
      {R"({})", "missing field `prefix`"},
      {R"(1)", "invalid type: integer `1`, expected struct InstallFromServerRequest"},
      {R"("s")", "invalid type: string \"s\", expected struct InstallFromServerRequest"},
  };
  for (const auto& [text, expect] : cases) EXPECT_EQ(value_error<Single>(text), expect) << text;
}

TEST(JsonRecord, IntegerRangesAndKinds) {
  // The largest u32, 4294967295, passes and the next number is an invalid value. A number written
  // as a float is refused for an integer field even if it is whole, as 2e0 is, while the integer
  // 29 is accepted for the double price. In the array form six elements suffice for Mixed, but
  // five leave out price, and the message then names all 7 fields.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"count":4294967295,"size":18446744073709551615,"flag":true,"note":null,"tags":[],"price":29})",
       "ok"},
      {R"({"count":4294967296,"size":0,"flag":true,"tags":[],"price":1})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 19"},
      {R"({"count":-1,"size":0,"flag":true,"tags":[],"price":1})",
       "invalid value: integer `-1`, expected u32 at line 1 column 11"},
      {R"({"count":2.0,"size":0,"flag":true,"tags":[],"price":1})",
       "invalid type: floating point `2.0`, expected u32 at line 1 column 12"},
      {R"({"count":2e0,"size":0,"flag":true,"tags":[],"price":1})",
       "invalid type: floating point `2.0`, expected u32 at line 1 column 12"},
      {R"({"count":"2","size":0,"flag":true,"tags":[],"price":1})",
       "invalid type: string \"2\", expected u32 at line 1 column 12"},
      {R"({"count":1,"size":0,"flag":1,"tags":[],"price":1})",
       "invalid type: integer `1`, expected a boolean at line 1 column 28"},
      {R"({"count":1,"size":0,"flag":true,"tags":["a",3],"price":1})",
       "invalid type: integer `3`, expected a string at line 1 column 45"},
      {R"({"count":1,"size":0,"flag":true,"tags":{},"price":1})",
       "invalid type: map, expected a sequence at line 1 column 39"},
      {R"([1,2,true,null,[],3.5])", "ok"},
      {R"([1,2,true,null,[]])", "invalid length 5, expected struct Mixed with 7 elements at line 1 column 18"},
  };
  for (const auto& [text, expect] : cases) EXPECT_EQ(text_error<Mixed>(text), expect) << text;
}

TEST(JsonRecord, OptionalAndDefaultFields) {
  // note is absent here and reads as empty; writing the record back turns it into an explicit
  // null.
  auto m = from_text<Mixed>(R"({"count":1,"size":2,"flag":false,"tags":["x"],"price":29,"data":{"k":[1]}})");
  ASSERT_TRUE(m) << m.error().to_string();
  EXPECT_FALSE(m->note.has_value());
  ASSERT_TRUE(m->data.has_value());
  EXPECT_EQ(to_string(*m->data), R"({"k":[1]})");
  // Written back in declaration order, the price as a float.
  EXPECT_EQ(to_json(*m),
            R"({"count":1,"size":2,"flag":false,"note":null,"tags":["x"],"price":29.0,"data":{"k":[1]}})");
}

TEST(JsonRecord, PrettyRecordKeepsDeclarationOrder) {
  // Quote, backslash and line end need escapes when written, while the letters outside ASCII go
  // out as they are.
  Identity id{"u\"1", "a\\b\nc", "ünï"};
  EXPECT_EQ(to_json(id, Style::Pretty),
            "{\n  \"user_id\": \"u\\\"1\",\n  \"email\": \"a\\\\b\\nc\",\n  \"token\": \"ünï\"\n}");
  // The email holds the backslash and the line end, so it shows that the escapes are undone on
  // reading.
  auto back = from_text<Identity>(to_json(id, Style::Pretty));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->email, id.email);
}

}  // namespace
}  // namespace ostrel::json
