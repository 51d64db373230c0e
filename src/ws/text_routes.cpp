#include "ws/text_routes.h"

#include <utility>

#include "handlers/tessl_batch_text.h"
#include "json/text_reader.h"

namespace ostrel::ws {

namespace {

// Reads `data` where the reader stands and returns the reply; nullopt as for `answer_straight`.
using TextHandler = std::optional<std::string> (*)(std::string_view type, json::TextReader& data);

struct TextRoute {
  std::string_view prefix;
  std::string_view type;
  TextHandler handler;
};

// Each row answers as the route of the same prefix and type does; only batches are large
// enough for this to matter.
constexpr TextRoute kTextRoutes[] = {
    {"TESSL", "calculateDeltaForFrameBatch", &handlers::frame_batch_from_text},
    {"TESSL", "calculateDeltaForSelectionBatch", &handlers::selection_batch_from_text},
};

bool has_type(std::string_view type) {
  for (const TextRoute& r : kTextRoutes) {
    if (r.type == type) return true;
  }
  return false;
}

TextHandler find_text_handler(std::string_view prefix, std::string_view type) {
  for (const TextRoute& r : kTextRoutes) {
    if (r.prefix == prefix && r.type == type) return r.handler;
  }
  return nullptr;
}

bool at(json::TextReader& r, unsigned char c) {
  const auto p = r.skip_whitespace();
  return p && *p == c;
}

bool read_string(json::TextReader& r, std::optional<std::string>& out) {
  if (out || !r.parse_colon() || !at(r, '"')) return false;  // given twice, or not a string
  r.eat();
  auto s = r.parse_string_body();
  if (!s) return false;
  out = std::move(s).value();
  return true;
}

}  // namespace

// Accepts the object form of the request only, each field once, as the request record reads it.
std::optional<std::string> answer_straight(std::string_view text) {
  json::TextReader r(text);
  if (!at(r, '{') || !r.enter()) return std::nullopt;
  std::optional<std::string> type;
  std::optional<std::string> prefix;
  bool has_data = false;
  std::optional<json::TextReader> data_later;  // data came before type and prefix
  std::optional<std::string> reply;
  bool first = true;
  while (true) {
    auto more = r.next_key(first);
    if (!more) return std::nullopt;
    if (!*more) break;
    r.eat();  // opening quote
    auto key = r.parse_string_body();
    if (!key) return std::nullopt;
    if (*key == "type") {
      if (!read_string(r, type) || !has_type(*type)) return std::nullopt;
    } else if (*key == "prefix") {
      if (!read_string(r, prefix)) return std::nullopt;
    } else if (*key == "data") {
      if (has_data || !r.parse_colon() || !r.skip_whitespace() || at(r, 'n')) return std::nullopt;
      has_data = true;
      if (type && prefix) {
        const TextHandler handler = find_text_handler(*prefix, *type);
        if (handler == nullptr) return std::nullopt;
        reply = handler(*type, r);
        if (!reply) return std::nullopt;
      } else {
        // The handler reads it later from here and checks it then.
        data_later = r;
        if (!r.skip_value()) return std::nullopt;
      }
    } else if (!r.parse_colon() || !r.skip_value()) {
      return std::nullopt;
    }
  }
  r.leave();
  if (!r.end_object() || !r.end() || !type || !prefix || !has_data) return std::nullopt;
  if (reply) return reply;
  const TextHandler handler = find_text_handler(*prefix, *type);
  if (handler == nullptr) return std::nullopt;
  return handler(*type, *data_later);
}

}  // namespace ostrel::ws
