/*
 * Appends JSON text straight to the caller's string as the calls come in. Values pass through
 * before_value, which writes the comma and line break due inside an array; key does that for
 * object members and sets after_key_, so that the next value follows its colon directly. The
 * has_items_ stack drives both the commas and the indent depth. Calls must therefore nest
 * properly, with a key before each object value, and nothing here checks that they do.
 */
#include "json/writer.h"

#include <charconv>
#include <cmath>

#include "json/number_format.h"

namespace ostrel::json {

void append_quoted(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;  // start of the pending unescaped run
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    // Flushes the plain bytes before this one in a single append: for a"b the quote at i = 1
    // flushes a, and the next run starts at 2.
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xf];
    }
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

void Writer::newline_indent() {
  out_ += '\n';
  out_.append(has_items_.size() * 2, ' ');
}

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  // A top-level value has no container, so it gets no separator.
  if (has_items_.empty()) return;
  if (has_items_.back()) out_ += ',';
  has_items_.back() = true;
  if (style_ == Style::Pretty) newline_indent();
}

void Writer::null() {
  before_value();
  out_ += "null";
}

void Writer::boolean(bool b) {
  before_value();
  out_ += b ? "true" : "false";
}

void Writer::integer(std::int64_t i) {
  before_value();
  // A 64-bit integer takes at most 20 characters, sign included, so to_chars can't run out of
  // room.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, i);
  out_.append(buf, r.ptr);
}

void Writer::uinteger(std::uint64_t u) {
  before_value();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, u);
  out_.append(buf, r.ptr);
}

void Writer::number(double d) {
  before_value();
  if (!std::isfinite(d)) {
    out_ += "null";
    return;
  }
  append_double(out_, d);
}

void Writer::string(std::string_view s) {
  before_value();
  append_quoted(out_, s);
}

void Writer::begin_object() {
  before_value();
  out_ += '{';
  has_items_.push_back(false);
}

void Writer::key(std::string_view k) {
  // Needs an open container: back() on an empty stack is undefined.
  if (has_items_.back()) out_ += ',';
  has_items_.back() = true;
  if (style_ == Style::Pretty) newline_indent();
  append_quoted(out_, k);
  out_ += style_ == Style::Pretty ? ": " : ":";
  after_key_ = true;
}

void Writer::end_container(char close) {
  const bool had = has_items_.back();
  // Popped before the indent, so the bracket lines up with the line that opened the container. An
  // empty one stays [] or {} in pretty style too.
  has_items_.pop_back();
  if (style_ == Style::Pretty && had) newline_indent();
  out_ += close;
}

void Writer::end_object() { end_container('}'); }

void Writer::begin_array() {
  before_value();
  out_ += '[';
  has_items_.push_back(false);
}

void Writer::end_array() { end_container(']'); }

void Writer::value(const Value& v) {
  switch (v.kind()) {
    case Kind::Null: null(); break;
    case Kind::Bool: boolean(v.as_bool()); break;
    case Kind::Int: integer(v.as_int()); break;
    case Kind::UInt: uinteger(v.as_uint()); break;
    case Kind::Float: number(v.as_float()); break;
    case Kind::String: string(v.as_string()); break;
    case Kind::Array:
      begin_array();
      for (const auto& e : v.as_array()) value(e);
      end_array();
      break;
    case Kind::Object:
      begin_object();
      for (const auto& [k, e] : v.as_object()) {
        key(k);
        value(e);
      }
      end_object();
      break;
  }
}

std::string to_string(const Value& v, Style style) {
  std::string out;
  Writer w(out, style);
  w.value(v);
  return out;
}

}  // namespace ostrel::json
