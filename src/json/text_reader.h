#pragma once
// Strict JSON text reader. It is a pull reader, so typed records can be decoded straight from the
// text and report the first fault in reading order with the line and column where reading stopped
// (lines from 1, columns counted in bytes from 0 at a line start).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "json/error.h"
#include "json/value.h"

namespace ostrel::json {

struct Number {
  enum class Kind { UInt, Int, Float } kind = Kind::UInt;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0.0;
  Value to_value() const;
  // As `to_value().to_double()`: integers to the nearest double.
  double to_double() const;
  std::string found() const;
};

class TextReader {
 public:
  // Arrays and objects may nest this deep; one more level is an error.
  static constexpr int kMaxDepth = 127;

  // The reader views the text, which must outlive it.
  explicit TextReader(std::string_view text) : s_(text) {}

  // Next byte without consuming it; nullopt at the end.
  std::optional<unsigned char> peek() const {
    if (i_ < s_.size()) return static_cast<unsigned char>(s_[i_]);
    return std::nullopt;
  }
  void eat() { ++i_; }
  // Bytes not read yet.
  std::size_t remaining() const { return s_.size() - i_; }
  // Skips blanks, tabs, line feeds and carriage returns; returns the next byte. Compact text has
  // none, so that case stays inline.
  std::optional<unsigned char> skip_whitespace() {
    if (i_ < s_.size()) {
      const auto c = static_cast<unsigned char>(s_[i_]);
      if (c > ' ') return c;
    }
    return skip_whitespace_run();
  }

  // An error placed after what has been consumed, or at the byte looked at.
  Error error(std::string message) const;
  Error peek_error(std::string message) const;
  // Places an error without a position (a decoding failure) where reading stands now.
  Error fix(Error e) const;

  // Values. `parse_value` builds any value; object keys named twice keep the last value.
  Result<Value, Error> parse_value();
  // Reads past one value that `parse_value` would accept, without building it.
  Result<void, Error> pass_value();
  // Reads past one value; unlike the two above, any nesting depth is accepted.
  Result<void, Error> skip_value();
  // The remaining text must be white space: "trailing characters" otherwise.
  Result<void, Error> end();

  // Building blocks for typed decoding.
  Result<std::string, Error> parse_string_body();  // opening quote already consumed
  // The same string as a view: of the text itself when it holds no escape, else of `scratch`,
  // into which it is decoded. Accepts and refuses exactly what `parse_string_body` does.
  Result<std::string_view, Error> parse_string_view(std::string& scratch);
  Result<Number, Error> parse_number();  // at '-' or a digit
  // Consumes a scalar that is not what `expected` names and says what it was.
  Error invalid_type_here(std::string_view expected);
  Result<void, Error> enter();  // one level deeper; the byte at hand is '[' or '{' (consumed)
  void leave() { ++remaining_depth_; }
  Result<bool, Error> next_element(bool& first);
  Result<bool, Error> next_key(bool& first);
  Result<void, Error> parse_colon();
  Result<void, Error> end_array();
  Result<void, Error> end_object();

 private:
  std::optional<unsigned char> skip_whitespace_run();
  Result<void, Error> parse_ident(std::string_view rest);
  Result<void, Error> parse_escape(std::string& out);
  Result<void, Error> append_checked(std::string& out, std::size_t from, std::size_t to);
  Error position_at(std::string message, std::size_t index) const;

  std::string_view s_;
  std::size_t i_ = 0;
  int remaining_depth_ = kMaxDepth + 1;
  // Elements of the arrays being read, innermost last.
  std::vector<Value> pending_;
};

// Parses one whole JSON text into a value.
Result<Value, Error> parse(std::string_view text);

}  // namespace ostrel::json
