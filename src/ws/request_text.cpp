/*
 * Finds the reply to a request by walking its text, without building a tree for the envelope.
 * answer_request runs an EnvelopeReader, which collects type and prefix and asks the route check
 * as soon as both are known. Data met after that goes straight to the answer callback; data met
 * earlier is skipped, then read from a saved copy of the reader once the envelope has checked out.
 * A false from any step ends the reading and means an echo.
 */
#include "ws/request_text.h"

#include <utility>

namespace ostrel::ws {

namespace {

bool at(json::TextReader& r, unsigned char c) {
  const auto p = r.skip_whitespace();
  return p && *p == c;
}

class EnvelopeReader {
 public:
  EnvelopeReader(const RouteCheck& routed, const DataAnswer& answer)
      : routed_(routed), answer_(answer) {}

  // False once the text is known to be echoed.
  bool read(json::TextReader& r) {
    const auto p = r.skip_whitespace();
    if (!p || (*p != '{' && *p != '[') || !r.enter()) return false;
    const bool array = *p == '[';
    if (!(array ? read_array(r) : read_object(r))) return false;
    // A reply may already be set here; a bad ending or text after the request still discards it,
    // as answer_request looks at the reply only when read returns true.
    r.leave();
    if (!(array ? r.end_array() : r.end_object()) || !r.end()) return false;
    if (!type_ || !prefix_ || !has_data_) return false;
    // The data came before type and prefix.
    if (later_) return answer_now(*later_);
    return true;
  }

  std::optional<std::string> reply() && { return std::move(reply_); }

 private:
  // A string field, given once; with type and prefix both known, no route means an echo.
  bool read_string(json::TextReader& r, std::optional<std::string>& out) {
    if (out || !at(r, '"')) return false;
    r.eat();
    auto s = r.parse_string_body();
    if (!s) return false;
    out = std::move(s).value();
    // With type "copyFonts" and then prefix "TESSL", the first call passes because prefix is still
    // unknown; the second asks routed_, gets false and stops before any data that follows.
    return !type_ || !prefix_ || routed_(*prefix_, *type_);
  }

  bool answer_now(json::TextReader& data) {
    reply_ = answer_(*prefix_, *type_, data);
    return reply_.has_value();
  }

  // Null data counts as none, which is an echo.
  bool read_data(json::TextReader& r) {
    // The first byte is enough: null is the only JSON value that begins with n, and a misspelt one
    // is an echo too.
    if (has_data_ || !r.skip_whitespace() || at(r, 'n')) return false;
    has_data_ = true;
    if (type_ && prefix_) return answer_now(r);
    // The copy stays at the data, one level inside the request, while r skips ahead to find the
    // remaining fields.
    later_ = r;
    return static_cast<bool>(r.skip_value());
  }

  bool read_object(json::TextReader& r) {
    bool first = true;
    while (true) {
      auto more = r.next_key(first);
      if (!more) return false;
      if (!*more) return true;
      r.eat();  // opening quote
      std::string scratch;
      auto key = r.parse_string_view(scratch);
      if (!key || !r.parse_colon()) return false;
      bool ok = true;
      if (*key == "type") {
        ok = read_string(r, type_);
      } else if (*key == "prefix") {
        ok = read_string(r, prefix_);
      } else if (*key == "data") {
        ok = read_data(r);
      } else {
        ok = static_cast<bool>(r.skip_value());
      }
      if (!ok) return false;
    }
  }

  // [type, prefix] or [type, prefix, data]; without data it is an echo.
  bool read_array(json::TextReader& r) {
    bool first = true;
    for (auto* field : {&type_, &prefix_}) {
      auto more = r.next_element(first);
      if (!more || !*more || !read_string(r, *field)) return false;
    }
    // After the data, read expects the closing bracket, so a fourth element makes an echo.
    auto more = r.next_element(first);
    return more && *more && read_data(r);
  }

  const RouteCheck& routed_;
  const DataAnswer& answer_;
  std::optional<std::string> type_;
  std::optional<std::string> prefix_;
  bool has_data_ = false;
  std::optional<json::TextReader> later_;
  std::optional<std::string> reply_;
};

}  // namespace

std::optional<std::string> answer_request(std::string_view text, const RouteCheck& routed,
                                          const DataAnswer& answer) {
  json::TextReader r(text);
  EnvelopeReader envelope(routed, answer);
  if (!envelope.read(r)) return std::nullopt;
  return std::move(envelope).reply();
}

}  // namespace ostrel::ws
