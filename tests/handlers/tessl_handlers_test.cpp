#include <gtest/gtest.h>

#include <string>

#include "handlers/tessl_handlers.h"
#include "json/text_reader.h"
#include "json/writer.h"

namespace ostrel::handlers {
namespace {

constexpr const char* kNone = "<no reply>";

using HandlerFn = std::optional<json::Value> (*)(std::string, std::string, json::Value);

std::string reply_of(HandlerFn handler, const char* type, std::string_view data) {
  auto v = json::parse(data);
  EXPECT_TRUE(v) << data;
  if (!v) return "bad fixture";
  auto reply = handler(type, "TESSL", std::move(v).value());
  return reply ? json::to_string(*reply) : kNone;
}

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
  for (const auto& c : cases)
    EXPECT_EQ(reply_of(handle_get_bounds, "getBounds", c.data), c.reply) << c.name;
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
  for (const auto& c : cases) {
    EXPECT_EQ(reply_of(handle_frame_batch, "calculateDeltaForFrameBatch", c.data), c.reply)
        << c.name;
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
  for (const auto& c : cases) {
    EXPECT_EQ(reply_of(handle_selection_batch, "calculateDeltaForSelectionBatch", c.data), c.reply)
        << c.name;
  }
}

}  // namespace
}  // namespace ostrel::handlers
