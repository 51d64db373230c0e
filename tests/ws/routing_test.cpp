#include <gtest/gtest.h>

#include <string>

#include "ws/routing.h"

namespace ostrel::ws {
namespace {

constexpr const char* kEcho = "<echo>";

std::string answer(std::string_view text) { return answer_text(text).value_or(kEcho); }

// `data` nested `depth` levels deep: [[...[]...]].
std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

std::string bounds_request(std::string_view data) {
  return R"({"type":"getBounds","prefix":"TESSL","data":)" + std::string(data) + "}";
}

constexpr const char* kNullBounds =
    R"({"bounds":{"bottom":null,"left":null,"right":null,"top":null},"prefix":"TESSL","type":"getBounds"})";

TEST(Routing, RoutesOrEchoes) {
  const std::string routed =
      R"({"bounds":{"bottom":3.0,"left":0.0,"right":4.0,"top":0.0},"prefix":"TESSL","requestId":7,"type":"getBounds"})";
  const std::string data = R"({"points":[[0,0],[4,3]],"requestId":7})";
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
    const std::string expected =
        std::string(
            R"({"bounds":{"bottom":null,"left":null,"right":null,"top":null},"prefix":"TESSL","requestId":)") +
        c.written + R"(,"type":"getBounds"})";
    EXPECT_EQ(answer(text), expected) << c.name;
  }
}

TEST(Routing, TableHoldsTheAlignmentRows) {
  for (const char* type :
       {"getBounds", "calculateDeltaForFrameBatch", "calculateDeltaForSelectionBatch"}) {
    EXPECT_NE(find_handler("TESSL", type), nullptr) << type;
  }
  EXPECT_EQ(find_handler("TESSL", "writeReport"), nullptr);
}

}  // namespace
}  // namespace ostrel::ws
