#pragma once
// Requests of the local tool service and the table that routes them to the tool handlers.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "json/record.h"
#include "json/text_reader.h"
#include "json/value.h"

namespace ostrel::ws {

// One request from a panel: a JSON object, or an array of these fields in this order.
struct GenericRequest {
  std::string type;
  std::string prefix;
  std::optional<json::Value> data;  // null counts as absent
};

inline constexpr auto json_record(json::Tag<GenericRequest>) {
  return json::record<GenericRequest>("GenericRequest", json::field("type", &GenericRequest::type),
                                      json::field("prefix", &GenericRequest::prefix),
                                      json::field_or_default("data", &GenericRequest::data));
}

// A handler owns its arguments; `data` is never null. No reply means the request is echoed.
using Handler = std::optional<json::Value> (*)(std::string type, std::string prefix,
                                               json::Value data);

// The same operation reading `data` straight from the text where the reader stands, for
// requests large enough that the generic tree would cost more than the work. It answers exactly
// as the route's `Handler` does for the parsed data (nullopt included), with the reply as compact
// JSON text; nullopt also when the data is not valid JSON or nests too deep.
using TextHandler = std::optional<std::string> (*)(std::string_view type, std::string_view prefix,
                                                   json::TextReader& data);

struct Route {
  std::string_view prefix;
  std::string_view type;
  Handler handler;
  TextHandler text = nullptr;
};

std::span<const Route> routes();

// The route for a prefix and type (whole, case-sensitive matches), or nullptr.
const Route* find_route(std::string_view prefix, std::string_view type);

// The answer to one text message: the handler's reply as compact JSON, or nullopt when the
// text is no request, has no data, matches no route or the handler does not answer; the caller
// then sends the text back unchanged. Data is read only for a request that a route takes.
std::optional<std::string> answer_text(std::string_view text);

// The same answer, always through the generic tree and the tree handlers: the reference that
// the text handlers are held to.
std::optional<std::string> answer_through_tree(std::string_view text);

}  // namespace ostrel::ws
