/*
 * Checks the replies of the three layer operations, each of which exists twice: one version works
 * on a parsed JSON tree, the other reads the text directly. The helpers run both on the same data
 * and require equal replies, so the tables with written replies pin both versions at once. Later
 * tests give no expected reply and rely on that agreement alone, using repeated keys, unusual key
 * order and odd values. The last test covers text that must be refused, and nesting at the depth
 * limit.
 */
#include <gtest/gtest.h>

#include <string>

#include "handlers/tessl_handlers.h"
#include "handlers/tessl_text_handlers.h"
#include "json/text_reader.h"
#include "json/writer.h"

namespace ostrel::handlers {
namespace {

// No reply and a reply must stay distinguishable. JSON cannot begin with "<", so this text never
// equals a real reply.
constexpr const char* kNone = "<no reply>";

using HandlerFn = std::optional<json::Value> (*)(std::string, std::string, json::Value);

std::string reply_of(HandlerFn handler, const char* type, std::string_view data) {
  auto v = json::parse(data);
  EXPECT_TRUE(v) << data;
  // A typing error in a table ends up here, with a text that matches no expected reply, instead of
  // a value being taken from a failed parse.
  if (!v) return "bad fixture";
  auto reply = handler(type, "TESSL", std::move(v).value());
  return reply ? json::to_string(*reply) : kNone;
}

using TextHandlerFn = std::optional<std::string> (*)(std::string_view, std::string_view,
                                                     json::TextReader&);

// The operation read straight from the text; its reply must equal the tree's.
std::string text_reply_of(TextHandlerFn handler, const char* type, std::string_view data) {
  json::TextReader r(data);
  auto reply = handler(type, "TESSL", r);
  // A reply is accepted only if the reader stands at the end of the text; otherwise a version that
  // stopped early could answer correctly and still leave input unread. The message differs from
  // any JSON reply, so the comparison fails.
  if (reply && !r.end()) return "text left over";
  return reply.value_or(kNone);
}

// The comparison of the two versions happens inside the helper, and the tree's reply is returned.
// A caller may therefore compare it with a written reply, or ignore it and still have the
// agreement checked.
std::string bounds_reply(std::string_view data) {
  const char* type = "getBounds";
  std::string tree = reply_of(handle_get_bounds, type, data);
  EXPECT_EQ(text_reply_of(get_bounds_from_text, type, data), tree) << data;
  return tree;
}

std::string frame_reply(std::string_view data) {
  const char* type = "calculateDeltaForFrameBatch";
  std::string tree = reply_of(handle_frame_batch, type, data);
  EXPECT_EQ(text_reply_of(frame_batch_from_text, type, data), tree) << data;
  return tree;
}

std::string selection_reply(std::string_view data) {
  const char* type = "calculateDeltaForSelectionBatch";
  std::string tree = reply_of(handle_selection_batch, type, data);
  EXPECT_EQ(text_reply_of(selection_batch_from_text, type, data), tree) << data;
  return tree;
}

// The reply is the exact text, including the sorted keys and the ".0" on whole doubles; kNone
// stands for an operation that gives no answer.
struct Case {
  const char* name;
  const char* data;
  const char* reply;
};

TEST(TesslHandlers, GetBounds) {
  const Case cases[] = {
      {"empty data", "{}",
       R"({"bounds":{"bottom":null,"left":null,"right":null,"top":null},"prefix":"TESSL","type":"getBounds"})"},
      {"requestId null", R"({"requestId":null})",
       R"({"bounds":{"bottom":null,"left":null,"right":null,"top":null},"prefix":"TESSL","requestId":null,"type":"getBounds"})"},
      {"points and requestId", R"({"points":[[0,0],[4,3]],"requestId":7})",
       R"({"bounds":{"bottom":3.0,"left":0.0,"right":4.0,"top":0.0},"prefix":"TESSL","requestId":7,"type":"getBounds"})"},
      {"requestId object keeps members, sorted",
       R"({"points":[[1,1]],"requestId":{"z":[1.5],"a":"x"}})",
       R"({"bounds":{"bottom":1.0,"left":1.0,"right":1.0,"top":1.0},"prefix":"TESSL","requestId":{"a":"x","z":[1.5]},"type":"getBounds"})"},
      {"data a number", "3",
       R"({"bounds":{"bottom":null,"left":null,"right":null,"top":null},"prefix":"TESSL","type":"getBounds"})"},
      {"data a text", R"("points")",
       R"({"bounds":{"bottom":null,"left":null,"right":null,"top":null},"prefix":"TESSL","type":"getBounds"})"},
      {"data an array", R"([[1,2]])",
       R"({"bounds":{"bottom":null,"left":null,"right":null,"top":null},"prefix":"TESSL","type":"getBounds"})"},
      {"edge keys are not read", R"({"left":1,"right":2,"top":3,"bottom":4})",
       R"({"bounds":{"bottom":null,"left":null,"right":null,"top":null},"prefix":"TESSL","type":"getBounds"})"},
  };
  // Without usable points the bounds are infinite, and the reply writes them as null. An absent
  // requestId is left out of the reply, but a null one is repeated as null. Data of the wrong kind
  // still gets an answer, and the four edge keys have no effect in this operation.
  for (const auto& c : cases) EXPECT_EQ(bounds_reply(c.data), c.reply) << c.name;
}

TEST(TesslHandlers, FrameBatch) {
  const Case cases[] = {
      {"no requestId", R"({"key":"alignLeft","requests":[{}]})", kNone},
      {"no requests", R"({"requestId":1,"key":"alignLeft"})",
       R"({"requestId":1,"results":[],"type":"calculateDeltaForFrameBatch"})"},
      {"requests an object", R"({"requestId":1,"key":"alignLeft","requests":{"a":{}}})",
       R"({"requestId":1,"results":[],"type":"calculateDeltaForFrameBatch"})"},
      {"no key", R"({"requestId":"r","requests":[{"points":{"points":[[1,2]]}},{}]})",
       R"({"requestId":"r","results":[{"delta":[0.0,0.0],"layerIndex":null},{"delta":[0.0,0.0],"layerIndex":null}],"type":"calculateDeltaForFrameBatch"})"},
      {"key a number", R"({"requestId":null,"key":3,"requests":[{"points":{"points":[[1,2]]}}]})",
       R"({"requestId":null,"results":[{"delta":[0.0,0.0],"layerIndex":null}],"type":"calculateDeltaForFrameBatch"})"},
      {"element a bare number", R"({"requestId":1,"key":"alignLeft","requests":[5]})",
       R"({"requestId":1,"results":[{"delta":[null,0.0],"layerIndex":null}],"type":"calculateDeltaForFrameBatch"})"},
      {"points given as the list itself",
       R"({"requestId":1,"key":"alignCenter","frameWidth":100,"frameHeight":50,"requests":[{"points":[[0,0],[1,1]],"layerIndex":2}]})",
       R"({"requestId":1,"results":[{"delta":[null,null],"layerIndex":2}],"type":"calculateDeltaForFrameBatch"})"},
      {"margins and frame, results in order, every element counted",
       R"({"requestId":9,"key":"alignCenter","frameWidth":100,"frameHeight":"50","requests":[)"
       R"({"points":{"left":10,"right":30,"top":0,"bottom":20},"frameMarginX":1,"frameMarginY":-2,"layerIndex":{"b":1,"a":2}},)"
       R"("x",)"
       R"({"points":{"points":[[0,0],[20,10]]},"layerIndex":"L"}]})",
       R"({"requestId":9,"results":[{"delta":[31.0,-12.0],"layerIndex":{"a":2,"b":1}},{"delta":[null,null],"layerIndex":null},{"delta":[40.0,-5.0],"layerIndex":"L"}],"type":"calculateDeltaForFrameBatch"})"},
  };
  // A batch without requestId gets no reply, and the batch replies carry no prefix. Each element
  // of requests yields one result, even a bare 5 or "x", so results keep their positions. In the
  // last case frameHeight is the text "50" and reads as 0: the first layer gives 1 + 50 - 20 = 31
  // and -2 + 0 - 10 = -12, the third 50 - 10 = 40 and 0 - 5 = -5.
  for (const auto& c : cases) {
    EXPECT_EQ(frame_reply(c.data), c.reply) << c.name;
  }
}

TEST(TesslHandlers, SelectionBatch) {
  const Case cases[] = {
      {"no requestId", R"({"key":"alignLeft","requests":[{}]})", kNone},
      {"no requests", R"({"requestId":1,"key":"alignLeft"})",
       R"({"requestId":1,"results":[],"type":"calculateDeltaForSelectionBatch"})"},
      {"edges and points forms",
       R"({"requestId":1,"key":"alignHorizontally","requests":[{"points":{"points":[[10,0],[30,0]]},"combined":{"left":0,"right":100,"top":0,"bottom":0},"layerIndex":4}]})",
       R"({"requestId":1,"results":[{"delta":[30.0,0.0],"layerIndex":4}],"type":"calculateDeltaForSelectionBatch"})"},
      {"centre missing counts as (0, 0)",
       R"({"requestId":1,"key":"alignCenter","requests":[{"points":{"left":10,"right":30,"top":0,"bottom":20}}]})",
       R"({"requestId":1,"results":[{"delta":[-20.0,-10.0],"layerIndex":null}],"type":"calculateDeltaForSelectionBatch"})"},
      {"centre with three entries counts as absent",
       R"({"requestId":1,"key":"alignCenter","requests":[{"points":{"left":10,"right":30,"top":0,"bottom":20},"center":[50,50,50]}]})",
       R"({"requestId":1,"results":[{"delta":[-20.0,-10.0],"layerIndex":null}],"type":"calculateDeltaForSelectionBatch"})"},
      {"centre entry a text reads 0",
       R"({"requestId":1,"key":"alignCenter","requests":[{"points":{"left":10,"right":30,"top":0,"bottom":20},"center":[50,"50"]}]})",
       R"({"requestId":1,"results":[{"delta":[30.0,-10.0],"layerIndex":null}],"type":"calculateDeltaForSelectionBatch"})"},
      {"frame keys are not read",
       R"({"requestId":1,"key":"alignLeft","frameWidth":100,"requests":[{"points":{"left":10,"right":30,"top":0,"bottom":20},"frameMarginX":5,"combined":{"left":0,"right":0,"top":0,"bottom":0}}]})",
       R"({"requestId":1,"results":[{"delta":[-10.0,0.0],"layerIndex":null}],"type":"calculateDeltaForSelectionBatch"})"},
      {"no selection box gives null on the moved axis",
       R"({"requestId":1,"key":"alignBottom","requests":[{"points":{"left":10,"right":30,"top":0,"bottom":20}}]})",
       R"({"requestId":1,"results":[{"delta":[0.0,null],"layerIndex":null}],"type":"calculateDeltaForSelectionBatch"})"},
  };
  // The centre is used only as a list of exactly two entries, and an entry that is not a number
  // reads as 0: [50,"50"] for a box centred on (20, 10) gives 30 and -10. With three entries it
  // counts as (0, 0), hence -20 and -10. A missing selection box is infinite, so alignBottom gives
  // null vertically and keeps 0.0 horizontally.
  for (const auto& c : cases) {
    EXPECT_EQ(selection_reply(c.data), c.reply) << c.name;
  }
}

// Shapes the text reading handles on its own path; the tree's reply is the reference.
TEST(TesslHandlers, BoundsReadFromTextAnswerAsTheTree) {
  // These texts include data that is not an object, points nested one object too deep for this
  // operation, and a points key inside another member that must not be mistaken for the outer one.
  const char* const data[] = {
      "[]",
      "null",
      R"({"requestId":1,"points":[[1,2]],"points":[[3,4],[5,-6.5]],"requestId":[{"b":1,"a":0}]})",
      R"({"points":[[1,2],[3]],"requestId":1})",
      R"({"points":[[1,2],["3",4]]})",
      R"({"points":[[1,2],[[3],4]]})",
      R"({"points":[[1,2],null]})",
      R"({"points":{"points":[[1,2]]}})",
      R"({"points":[]})",
      R"({"points":[[1e308,-1e308],[-0,0],[18446744073709551615,-9223372036854775808]]})",
      R"({"other":{"points":[[1,2]]},"points":[[0.1,0.2]]})",
  };
  // The returned reply is dropped on purpose, as the helper has already compared the two versions.
  for (const char* d : data) bounds_reply(d);
}

TEST(TesslHandlers, BatchReadFromTextAnswersAsTheTree) {
  // Keys may come in any order, so the text versions cannot settle a layer's shift when they first
  // meet it. With points (1,2) and (8,9) before alignRight and frameWidth 50, the shift is 50 - 8
  // = 42. Where frameHeight 7 is later replaced by [], it reads as 0 and alignBottom gives 0 - 2 =
  // -2, not 5.
  const char* const data[] = {
      "{}",
      "[]",
      "7",
      R"({"requestId":1})",
      R"({"requestId":1,"requests":null})",
      R"({"requestId":1,"requests":[]})",
      R"({"requestId":1,"requests":[null,true,"s",[],[1,2]]})",
      " {\n \"requestId\" : 1 , \"key\" : \"alignLeft\" , \"requests\" : [ { \"points\" : "
      "{ \"points\" : [ [ 1 , 2 ] , [ -3.5 , 4e1 ] ] } , \"layerIndex\" : 1 } ] } ",
      // The last of repeated keys wins, at every level.
      R"({"requestId":1,"requestId":2,"key":"alignLeft","key":"alignTop","frameHeight":9,"frameHeight":"9",)"
      R"("requests":[{"points":{"points":[[1,2]]}}],"requests":[{"points":{"points":[[5,6]]},"points":{"left":1,"right":2,"top":3,"bottom":4},"layerIndex":1,"layerIndex":[2]}]})",
      R"({"requestId":1,"key":"alignCenter","requests":[{"points":{"points":[[1,2]],"points":7},"combined":{"left":1,"left":"x","right":2,"top":3,"bottom":4},"center":[1,2],"center":{}}]})",
      // Settings or the id after the layers, or given again after them: the layers are
      // aligned by the last ones.
      R"({"key":"alignLeft","requests":[{"points":{"points":[[1,2]]},"layerIndex":1}],"requestId":3})",
      R"({"requestId":3,"requests":[{"points":{"points":[[1,2],[8,9]]}}],"key":"alignRight","frameWidth":50})",
      R"({"requestId":3,"key":"alignLeft","requests":[{"points":{"points":[[1,2]]}}],"requestId":"again"})",
      R"({"requestId":3,"key":"alignBottom","frameHeight":7,"requests":[{"points":{"points":[[1,2]]}}],"frameHeight":[]})",
      R"({"requestId":3,"key":"alignCenter","requests":[{"points":{"points":[[1,2]]}}],"requests":7})",
      // One bad point voids its list, wherever it stands.
      R"({"requestId":1,"key":"alignCenter","requests":[)"
      R"({"points":{"points":[[1,2],[3]]}},{"points":{"points":[[1,2],[3,4,5]]}},{"points":{"points":[["1",2]]}},)"
      R"({"points":{"points":[[1,2],null]}},{"points":{"points":[[1,2],[[3],4]]}},{"points":{"points":{}}},)"
      R"({"points":{"points":[]}},{"points":{"points":[[1e308,-1e308],[0,-0]]}}]})",
      // The four edges, or fewer of them, and edges that are not numbers.
      R"({"requestId":1,"key":"alignCenter","frameWidth":10.5,"frameHeight":-3,"requests":[)"
      R"({"points":{"left":1,"right":2,"top":3}},{"points":{"left":1,"right":2,"top":3,"points":[[4,5]]}},)"
      R"({"points":{"left":null,"right":"2","top":[],"bottom":{}}},{"points":{"left":1,"right":2,"top":3,"bottom":4,"points":[[9,9]]}}]})",
      // Integers beyond what a double holds exactly, and every kind of layer index.
      R"({"requestId":{"b":[1,{"c":null}],"a":"\u00e9\n"},"key":"alignRight","frameWidth":18446744073709551615,)"
      R"("requests":[{"points":{"points":[[-9223372036854775808,9007199254740993]]},"frameMarginX":1.5e300,"frameMarginY":-0.0,)"
      R"("layerIndex":-1},{"layerIndex":1.0},{"layerIndex":"x"},{"layerIndex":{"z":1,"a":2}},{"layerIndex":null},{"other":[{}]}]})",
  };
  // Every text goes to both batch operations, so the frame one also meets "combined" and "center"
  // and the selection one meets frame sizes and margins. Neither may be disturbed by keys that
  // belong to the other.
  for (const char* d : data) {
    frame_reply(d);
    selection_reply(d);
  }
}

TEST(TesslHandlers, ReadFromTextRefusesWhatTheReaderRefuses) {
  // The outer object, the requests list and the layer object already make 3 levels, so 124 more
  // brackets reach 127, the deepest nesting accepted. The next text has 125 and reaches 128.
  const std::string deep_index = std::string(R"({"requestId":1,"requests":[{"layerIndex":)") +
                                 std::string(124, '[') + std::string(124, ']') + "}]}";
  const std::string too_deep = std::string(R"({"requestId":1,"requests":[{"layerIndex":)") +
                               std::string(125, '[') + std::string(125, ']') + "}]}";
  // Here 5 levels are open before the extra brackets: the object, the requests list, the layer,
  // its points object and the inner list. That leaves room for 122 to reach the same 127, so the
  // limit must count the same way on the path that reads points.
  const std::string deep_points =
      std::string(R"({"requestId":1,"requests":[{"points":{"points":[)") + std::string(122, '[') +
      std::string(122, ']') + "]}}]}";
  const std::string too_deep_points =
      std::string(R"({"requestId":1,"requests":[{"points":{"points":[)") + std::string(123, '[') +
      std::string(123, ']') + "]}}]}";
  const struct {
    const char* name;
    std::string data;
    bool answered;
  } cases[] = {
      {"nested up to the limit", deep_index, true},
      {"nested one level too deep", too_deep, false},
      {"points nested up to the limit", deep_points, true},
      {"points nested one level too deep", too_deep_points, false},
      {"cut short", R"({"requestId":1,"requests":[{"points":{"points":[[1,2])", false},
      {"trailing comma in a pair", R"({"requestId":1,"requests":[{"points":{"points":[[1,2,]]}}]})",
       false},
      {"trailing comma in a layer", R"({"requestId":1,"requests":[{"layerIndex":1,}]})", false},
      {"key not a string", R"({"requestId":1,"requests":[{1:2}]})", false},
      {"bad literal in a skipped member", R"({"requestId":1,"requests":[{"x":nul}]})", false},
      {"bad escape in a key", R"({"requestId":1,"requests":[{"\q":1}]})", false},
  };
  for (const auto& c : cases) {
    // The tree parser is held to the same table, which shows that the text versions refuse exactly
    // those of these texts that it refuses.
    EXPECT_EQ(json::parse(c.data).ok(), c.answered) << c.name;
    // The bounds operation has no use for requests, yet it must refuse these texts as well: a
    // member that is skipped still has to be well formed, as with the literal "nul".
    for (TextHandlerFn handler :
         {get_bounds_from_text, frame_batch_from_text, selection_batch_from_text}) {
      json::TextReader r(c.data);
      // Every text in the table starts with a requestId. Without one the batch operations give no
      // reply even for valid text, and a missing reply would not prove a refusal.
      EXPECT_EQ(handler("t", "TESSL", r).has_value(), c.answered) << c.name;
    }
  }
}

}  // namespace
}  // namespace ostrel::handlers
