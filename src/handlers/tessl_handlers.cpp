/*
 * Answers bounds and alignment requests given as parsed JSON, leaving the arithmetic to the
 * geometry functions. A batch handler first secures the request id, then reads the settings shared
 * by the whole batch, and then turns each entry of "requests" into one result in the same order.
 * Layer indexes and ids are echoed without being interpreted. No state outlives a call.
 */
#include "handlers/tessl_handlers.h"

#include <utility>

#include "handlers/tessl_geometry.h"

namespace ostrel::handlers {

namespace {

// The handlers own their data, so echoed values are moved out rather than copied.
json::Value take(json::Value* v) { return v ? std::move(*v) : json::Value(); }

// An absent or non-string "key" yields an empty name, which matches no alignment mode, so the
// batch still gets a result per layer, each with a 0, 0 delta.
std::string mode_of(const json::Value& data) {
  const json::Value* key = data.find("key");
  return key && key->is_string() ? key->as_string() : std::string();
}

json::Value delta_result(const Delta& d, json::Value layer_index) {
  json::Object result;
  result.emplace("delta", json::Array{json::Value(d.dx), json::Value(d.dy)});
  result.emplace("layerIndex", std::move(layer_index));
  return json::Value(std::move(result));
}

json::Value delta_reply(std::string type, json::Value request_id, json::Array results) {
  json::Object reply;
  reply.emplace("requestId", std::move(request_id));
  reply.emplace("results", std::move(results));
  reply.emplace("type", std::move(type));
  return json::Value(std::move(reply));
}

// Elements that are not objects read as objects without keys.
json::Array* requests_of(json::Value& data) {
  // The pointer refers into `data` and is good only while that value lives. The batch handlers
  // take null as a batch without layers and reply with empty results.
  json::Value* requests = data.find("requests");
  return requests && requests->is_array() ? &requests->as_array() : nullptr;
}

}  // namespace

std::optional<json::Value> handle_get_bounds(std::string type, std::string prefix,
                                             json::Value data) {
  const Bounds b = points_bounds(data);
  json::Object bounds;
  bounds.emplace("left", b.left);
  bounds.emplace("right", b.right);
  bounds.emplace("top", b.top);
  bounds.emplace("bottom", b.bottom);
  json::Object reply;
  reply.emplace("type", std::move(type));
  reply.emplace("prefix", std::move(prefix));
  reply.emplace("bounds", std::move(bounds));
  // The id is optional here, unlike in the batches: without one the reply simply has no
  // "requestId".
  if (json::Value* id = data.find("requestId")) reply.emplace("requestId", std::move(*id));
  return json::Value(std::move(reply));
}

std::optional<json::Value> handle_frame_batch(std::string type, std::string /*prefix*/,
                                              json::Value data) {
  json::Value* id = data.find("requestId");
  if (id == nullptr) return std::nullopt;
  // Only the id's own value is moved from; `data` stays in place because the lookups below still
  // read it.
  json::Value request_id = std::move(*id);
  const std::string mode = mode_of(data);
  const double w = number_or_zero(data.find("frameWidth"));
  const double h = number_or_zero(data.find("frameHeight"));
  json::Array results;
  if (json::Array* requests = requests_of(data)) {
    results.reserve(requests->size());
    for (json::Value& e : *requests) {
      const Bounds b = source_bounds(e.find("points"));
      const double mx = number_or_zero(e.find("frameMarginX"));
      const double my = number_or_zero(e.find("frameMarginY"));
      json::Value layer = take(e.find("layerIndex"));
      // For "alignRight" with w = 100, a box whose right edge is 30 and mx = 5, the delta is 5 +
      // (100 - 30) = 75 across and 0 down. A layer without "layerIndex" gets a default value in
      // its place.
      results.push_back(
          delta_result(align_delta_to_frame(mode, b, w, h, mx, my), std::move(layer)));
    }
  }
  return delta_reply(std::move(type), std::move(request_id), std::move(results));
}

std::optional<json::Value> handle_selection_batch(std::string type, std::string /*prefix*/,
                                                  json::Value data) {
  json::Value* id = data.find("requestId");
  if (id == nullptr) return std::nullopt;
  json::Value request_id = std::move(*id);
  const std::string mode = mode_of(data);
  json::Array results;
  if (json::Array* requests = requests_of(data)) {
    results.reserve(requests->size());
    for (json::Value& e : *requests) {
      const Bounds b = source_bounds(e.find("points"));
      const Bounds c = source_bounds(e.find("combined"));
      double cx = 0.0;
      double cy = 0.0;
      // The centre needs exactly two entries, otherwise both coordinates stay 0. Within a pair
      // each entry stands alone: [5, null] gives cx = 5 and cy = 0.
      if (const json::Value* center = e.find("center");
          center && center->is_array() && center->as_array().size() == 2) {
        cx = number_or_zero(&center->as_array()[0]);
        cy = number_or_zero(&center->as_array()[1]);
      }
      json::Value layer = take(e.find("layerIndex"));
      results.push_back(
          delta_result(align_delta_to_selection(mode, b, c, cx, cy), std::move(layer)));
    }
  }
  return delta_reply(std::move(type), std::move(request_id), std::move(results));
}

}  // namespace ostrel::handlers
