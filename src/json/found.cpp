/*
 * Builds the wording of JSON errors. The `found_*` functions describe an offending value, `found`
 * picks one of them by the value's kind, and the `invalid_*` functions join that description with
 * what was expected. The errors made here carry no position, so `Error::to_string` prints just
 * their message until a line is filled in.
 */
#include "json/found.h"

#include <charconv>
#include <cstdio>

#include "json/number_format.h"

namespace ostrel::json {

std::string found_null() { return "null"; }
std::string found_bool(bool b) { return b ? "boolean `true`" : "boolean `false`"; }
std::string found_int(std::int64_t i) { return "integer `" + std::to_string(i) + "`"; }
std::string found_uint(std::uint64_t u) { return "integer `" + std::to_string(u) + "`"; }
// Shares the number writer, so 5.0 reads as `5.0` and cannot be mistaken for the integer `5`.
std::string found_float(double d) { return "floating point `" + format_double(d) + "`"; }

std::string found_string(std::string_view s) {
  // The text as a debugging literal: quoted, with quotes, backslashes and controls escaped.
  std::string out = "string \"";
  for (char ch : s) {
    // The unsigned copy matters where char is signed: bytes from 0x80 up would be negative there
    // and fall under the control test. As it is, UTF-8 text passes through unchanged.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += ch;
        }
    }
  }
  out += '"';
  return out;
}

std::string found(const Value& v) {
  switch (v.kind()) {
    case Kind::Null: return found_null();
    case Kind::Bool: return found_bool(v.as_bool());
    case Kind::Int: return found_int(v.as_int());
    case Kind::UInt: return found_uint(v.as_uint());
    case Kind::Float: return found_float(v.as_float());
    case Kind::String: return found_string(v.as_string());
    case Kind::Array: return found_sequence();
    case Kind::Object: return found_map();
  }
  return {};
}

Error invalid_type(const std::string& found, std::string_view expected) {
  return {"invalid type: " + found + ", expected " + std::string(expected)};
}
Error invalid_value(const std::string& found, std::string_view expected) {
  return {"invalid value: " + found + ", expected " + std::string(expected)};
}
Error invalid_length(std::size_t n, std::string_view expected) {
  return {"invalid length " + std::to_string(n) + ", expected " + std::string(expected)};
}
Error missing_field(std::string_view field) {
  return {"missing field `" + std::string(field) + "`"};
}
Error duplicate_field(std::string_view field) {
  return {"duplicate field `" + std::string(field) + "`"};
}

std::string Error::to_string() const {
  if (line == 0) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace ostrel::json
