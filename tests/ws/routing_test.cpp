/*
 * Checks that a request text is either answered with one exact reply text or left to be echoed.
 * Rows of request and expected text go through one helper, which obtains the answer by two routes,
 * straight from the text and through a parsed tree, and requires both to agree before the row's
 * own expectation is checked. Requests are built by splicing raw JSON fragments, so a row can
 * carry duplicate keys, odd layouts or broken syntax. The last test queries the route table
 * directly. The tests share only constants and pure helpers, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>

#include "ws/routing.h"

namespace ostrel::ws {
namespace {

// Stands for an empty optional, meaning no reply of its own. It is not valid JSON, so it cannot be
// mistaken for one of the expected replies.
constexpr const char* kEcho = "<echo>";

// The answer, which must not depend on whether the data was read from the text or the tree.
std::string answer(std::string_view text) {
  const std::string straight = answer_text(text).value_or(kEcho);
  // A mismatch is recorded without ending the test, and the request is printed with it. The caller
  // still compares the direct answer with its row, so one bad row can report twice.
  EXPECT_EQ(straight, answer_through_tree(text).value_or(kEcho)) << text;
  return straight;
}

// `data` nested `depth` levels deep: [[...[]...]].
std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// `data` is pasted in unquoted and unchecked: a string value must bring its own quotes, and
// malformed text such as NaN gets through to the code under test.
std::string bounds_request(std::string_view data) {
  return R"({"type":"getBounds","prefix":"TESSL","data":)" + std::string(data) + "}";
}

// Expected when data is present but yields no points. Without a requestId in the data, the reply
// leaves that key out instead of writing null.
constexpr const char* kNullBounds =
    R"({"bounds":{"bottom":null,"left":null,"right":null,"top":null},"prefix":"TESSL","type":"getBounds"})";

TEST(Routing, RoutesOrEchoes) {
  // From the points (0,0) and (4,3): left and top are the minima 0, right is 4 and bottom is 3, as
  // y grows downwards. Coordinates come back as floats even when sent as integers, while requestId
  // 7 stays an integer.
  const std::string routed =
      R"({"bounds":{"bottom":3.0,"left":0.0,"right":4.0,"top":0.0},"prefix":"TESSL","requestId":7,"type":"getBounds"})";
  const std::string data = R"({"points":[[0,0],[4,3]],"requestId":7})";
  // Data that is null counts as absent and is echoed, whereas a string, number or array still gets
  // a reply with null bounds. The nesting rows pin the limit on the whole request: the outer
  // object or array adds one level, so 126 levels of data make 127 and pass, while 127 make 128
  // and are echoed.
  const struct {
    const char* name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"object form", bounds_request(data), routed},
      {"keys in any order", R"({"data":)" + data + R"(,"prefix":"TESSL","type":"getBounds"})",
       routed},
      {"extra key ignored",
       R"({"x":[1,{"y":2}],"type":"getBounds","prefix":"TESSL","data":)" + data + "}", routed},
      {"white space around", " \t\r\n" + bounds_request(data) + "\n ", routed},
      {"array form", R"(["getBounds","TESSL",)" + data + "]", routed},
      {"data a string reaches the handler", bounds_request(R"("points")"), kNullBounds},
      {"data a number", bounds_request("12"), kNullBounds},
      {"data an array", bounds_request("[[0,0]]"), kNullBounds},
      {"no data", R"({"type":"getBounds","prefix":"TESSL"})", kEcho},
      {"data null", bounds_request("null"), kEcho},
      {"array of two", R"(["getBounds","TESSL"])", kEcho},
      {"array with null data", R"(["getBounds","TESSL",null])", kEcho},
      {"array of four", R"(["getBounds","TESSL",{},1])", kEcho},
      {"array of one", R"(["getBounds"])", kEcho},
      {"empty array", "[]", kEcho},
      {"type of the other tool", R"({"type":"copyFonts","prefix":"TESSL","data":{}})", kEcho},
      {"type in another case", R"({"type":"getbounds","prefix":"TESSL","data":{}})", kEcho},
      {"prefix with trailing blank", R"({"type":"getBounds","prefix":"TESSL ","data":{}})", kEcho},
      {"prefix of the other tool", R"({"type":"getBounds","prefix":"GATHR","data":{}})", kEcho},
      {"unknown prefix", R"({"type":"getBounds","prefix":"OTHER","data":{}})", kEcho},
      {"type not a string", R"({"type":1,"prefix":"TESSL","data":{}})", kEcho},
      {"prefix missing", R"({"type":"getBounds","data":{}})", kEcho},
      {"type given twice", R"({"type":"getBounds","type":"getBounds","prefix":"TESSL","data":{}})",
       kEcho},
      {"data given twice", R"({"type":"getBounds","prefix":"TESSL","data":{},"data":{}})", kEcho},
      {"two objects", bounds_request(data) + bounds_request(data), kEcho},
      {"empty text", "", kEcho},
      {"not JSON", "hello", kEcho},
      {"a JSON string", R"("getBounds")", kEcho},
      {"JSON null", "null", kEcho},
      {"trailing comma", R"({"type":"getBounds","prefix":"TESSL","data":{},})", kEcho},
      {"comment", R"({"type":"getBounds","prefix":"TESSL","data":{}} // hi)", kEcho},
      {"NaN literal", bounds_request(R"({"requestId":NaN})"), kEcho},
      {"data nested 126 levels", bounds_request(nested_arrays(126)), kNullBounds},
      {"data nested 127 levels", bounds_request(nested_arrays(127)), kEcho},
      {"array request, data nested 126 levels",
       R"(["getBounds","TESSL",)" + nested_arrays(126) + "]", kNullBounds},
      {"array request, data nested 127 levels",
       R"(["getBounds","TESSL",)" + nested_arrays(127) + "]", kEcho},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(answer(c.text), c.expected) << c.name;
  }
}

TEST(Routing, ReplyTextRules) {
  // `request_id` is raw JSON, so string rows include their quotes. The value comes back in the
  // reply, which exposes how each kind is written: 18446744073709551615 still fits an unsigned
  // 64-bit integer, but one more turns into a float. Keys sort by byte, so "B" (0x42) precedes "a"
  // (0x61).
  const struct {
    const char* name;
    const char* request_id;
    const char* written;
  } cases[] = {
      {"integer stays an integer", "7", "7"},
      {"exponent form is a float", "1e2", "100.0"},
      {"fraction kept", "0.25", "0.25"},
      {"large float", "1e21", "1e21"},
      {"small float", "1.5e-7", "1.5e-7"},
      {"negative integer", "-9223372036854775808", "-9223372036854775808"},
      {"largest unsigned", "18446744073709551615", "18446744073709551615"},
      {"beyond 64 bits", "18446744073709551616", "1.8446744073709552e19"},
      {"keys sorted by bytes at every level", R"({"b":1,"B":[{"z":0,"a":1}],"a":{"y":1,"Y":2}})",
       R"({"B":[{"a":1,"z":0}],"a":{"Y":2,"y":1},"b":1})"},
      {"string escapes", R"("a\"b\\c\/d\b\f\n\r\t\u0001é")", R"("a\"b\\c/d\b\f\n\r\t\u0001é")"},
      {"white space dropped", "[ 1 , { \"k\" : true } ]", R"([1,{"k":true}])"},
  };
  for (const auto& c : cases) {
    const std::string text = bounds_request(std::string(R"({"requestId":)") + c.request_id + "}");
    // requestId stands between prefix and type because reply keys are sorted. The bounds are null
    // since the data holds nothing but the id.
    const std::string expected =
        std::string(
            R"({"bounds":{"bottom":null,"left":null,"right":null,"top":null},"prefix":"TESSL","requestId":)") +
        c.written + R"(,"type":"getBounds"})";
    EXPECT_EQ(answer(text), expected) << c.name;
  }
}

// The alignment tool's data is read straight from the text; the request's layout must not
// change the answer.
TEST(Routing, BatchAnsweredWhateverTheLayout) {
  // The smallest x is 2 and the margin 1, so the expected delta is 1 - 2 = -1.0 across and 0.0
  // down. Unlike a getBounds reply, the batch reply carries no prefix.
  const std::string data =
      R"({"requestId":3,"key":"alignLeft","requests":[{"points":{"points":[[2,0],[5,1]]},"frameMarginX":1,"layerIndex":8}]})";
  const std::string type = R"("type":"calculateDeltaForFrameBatch")";
  const std::string prefix = R"("prefix":"TESSL")";
  const std::string with = R"("data":)" + data;
  const std::string reply =
      R"({"requestId":3,"results":[{"delta":[-1.0,0.0],"layerIndex":8}],"type":"calculateDeltaForFrameBatch"})";
  // Joins members verbatim in the given order, so duplicates and faults survive. A length above 1
  // means something already follows the brace, so only later members get a comma.
  auto object = [](std::initializer_list<std::string> members) {
    std::string s = "{";
    for (const auto& m : members) s += (s.size() > 1 ? "," : "") + m;
    return s + "}";
  };
  // Two objects enclose the arrays here, the request and its data, so the limit of 127 levels is
  // reached at depth 125 and passed at 126. The unknown key "x" does not affect the reply, but its
  // nesting still counts.
  auto deep = [&](int depth) {
    return object({type, prefix, R"("data":{"requestId":3,"x":)" + nested_arrays(depth) + "}"});
  };
  // A requestId alone is enough for a batch reply: missing requests give an empty result list,
  // while a missing requestId leads to an echo.
  const std::string deep_reply =
      R"({"requestId":3,"results":[],"type":"calculateDeltaForFrameBatch"})";
  // Rows with data first matter because a reader going through the text in order meets the data
  // before it knows the type. Rows with a fault or duplicate after the data demand an echo even
  // though everything needed for a reply has already appeared.
  const struct {
    const char* name;
    std::string text;
    std::string expected;
  } cases[] = {
      {"type, prefix, data", object({type, prefix, with}), reply},
      {"data first", object({with, prefix, type}), reply},
      {"data between", object({prefix, with, type}), reply},
      {"extra keys around", object({R"("x":[{"y":[1]}])", type, with, prefix, R"("z":null)"}),
       reply},
      {"array form", R"(["calculateDeltaForFrameBatch","TESSL",)" + data + "]", reply},
      {"white space around", " \n" + object({type, prefix, with}) + "\t ", reply},
      {"selection batch",
       object(
           {R"("type":"calculateDeltaForSelectionBatch")", prefix,
            R"("data":{"requestId":3,"key":"alignLeft","requests":[{"points":{"left":1,"right":2,"top":0,"bottom":0},"combined":{"left":0,"right":5,"top":0,"bottom":0}}]})"}),
       R"({"requestId":3,"results":[{"delta":[-1.0,0.0],"layerIndex":null}],"type":"calculateDeltaForSelectionBatch"})"},
      {"data nested up to the limit", deep(125), deep_reply},
      {"data nested too deep", deep(126), kEcho},
      {"data first, nested up to the limit",
       object({R"("data":{"requestId":3,"x":)" + nested_arrays(125) + "}", type, prefix}),
       deep_reply},
      {"data first, nested too deep",
       object({R"("data":{"requestId":3,"x":)" + nested_arrays(126) + "}", type, prefix}), kEcho},
      {"no requestId", object({type, prefix, R"("data":{"requests":[]})"}), kEcho},
      {"data not an object", object({type, prefix, R"("data":[1])"}), kEcho},
      {"data null", object({type, prefix, R"("data":null)"}), kEcho},
      {"no data", object({type, prefix}), kEcho},
      {"no prefix", object({type, with}), kEcho},
      {"data given twice", object({type, prefix, with, with}), kEcho},
      {"type given twice", object({type, prefix, with, type}), kEcho},
      {"prefix not a string", object({type, R"("prefix":1)", with}), kEcho},
      {"other prefix", object({type, R"("prefix":"GATHR")", with}), kEcho},
      {"trailing characters", object({type, prefix, with}) + "x", kEcho},
      {"a fault after the data", object({type, prefix, with, R"("z":tru)"}), kEcho},
      {"a fault inside the data",
       object({type, prefix, R"("data":{"requestId":3,"requests":[{"points":[1,]}]})"}), kEcho},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(answer(c.text), c.expected) << c.name;
  }
}

TEST(Routing, TableHoldsTheAlignmentRows) {
  // The lookup takes prefix, then type, the reverse of the array form. Both are strings, so
  // swapped arguments would still compile.
  for (const char* type :
       {"getBounds", "calculateDeltaForFrameBatch", "calculateDeltaForSelectionBatch"}) {
    EXPECT_NE(find_route("TESSL", type), nullptr) << type;
  }
  // A type with no route under this prefix gives a null pointer, which callers have to check
  // before use.
  EXPECT_EQ(find_route("TESSL", "writeReport"), nullptr);
}

}  // namespace
}  // namespace ostrel::ws
