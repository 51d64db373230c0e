#include "ws/request_text.h"

#include <utility>

namespace ostrel::ws {

namespace {

bool at(json::TextReader& r, unsigned char c) {
  const auto p = r.skip_whitespace();
  return p && *p == c;
}

// A string field, given once.
bool read_string(json::TextReader& r, std::optional<std::string>& out) {
  if (out || !at(r, '"')) return false;
  r.eat();
  auto s = r.parse_string_body();
  if (!s) return false;
  out = std::move(s).value();
  return true;
}

// Notes where the data stands and reads past it; null counts as no data.
bool read_data(json::TextReader& r, std::optional<json::TextReader>& out) {
  if (!r.skip_whitespace()) return false;
  const bool null = at(r, 'n');
  json::TextReader here = r;
  if (!r.skip_value()) return false;
  if (!null) out = std::move(here);
  return true;
}

bool read_object(json::TextReader& r, RequestText& out) {
  std::optional<std::string> type;
  std::optional<std::string> prefix;
  bool has_data = false;
  bool first = true;
  while (true) {
    auto more = r.next_key(first);
    if (!more) return false;
    if (!*more) break;
    r.eat();  // opening quote
    auto key = r.parse_string_body();
    if (!key || !r.parse_colon()) return false;
    if (*key == "type") {
      if (!read_string(r, type)) return false;
    } else if (*key == "prefix") {
      if (!read_string(r, prefix)) return false;
    } else if (*key == "data") {
      if (std::exchange(has_data, true) || !read_data(r, out.data)) return false;
    } else if (!r.skip_value()) {
      return false;
    }
  }
  if (!type || !prefix) return false;
  out.type = std::move(*type);
  out.prefix = std::move(*prefix);
  return true;
}

// [type, prefix] or [type, prefix, data].
bool read_array(json::TextReader& r, RequestText& out) {
  std::optional<std::string> type;
  std::optional<std::string> prefix;
  bool first = true;
  for (auto* field : {&type, &prefix}) {
    auto more = r.next_element(first);
    if (!more || !*more || !read_string(r, *field)) return false;
  }
  auto more = r.next_element(first);
  if (!more || (*more && !read_data(r, out.data))) return false;
  out.type = std::move(*type);
  out.prefix = std::move(*prefix);
  return true;
}

}  // namespace

std::optional<RequestText> read_request(std::string_view text) {
  json::TextReader r(text);
  const auto p = r.skip_whitespace();
  if (!p || (*p != '{' && *p != '[') || !r.enter()) return std::nullopt;
  const bool array = *p == '[';
  RequestText request;
  if (!(array ? read_array(r, request) : read_object(r, request))) return std::nullopt;
  r.leave();
  if (!(array ? r.end_array() : r.end_object()) || !r.end()) return std::nullopt;
  return request;
}

}  // namespace ostrel::ws
