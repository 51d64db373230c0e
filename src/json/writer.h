#pragma once
// JSON text out: compact (no white space) or pretty (two-blank indent), no line end after the value.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace ostrel::json {

enum class Style { Compact, Pretty };

// Appends `s` as a JSON string literal: quote, backslash and the control characters escaped,
// everything else (solidus and non-ASCII included) unchanged.
void append_quoted(std::string& out, std::string_view s);

// Streaming writer; records write their fields in declaration order through it.
class Writer {
 public:
  explicit Writer(std::string& out, Style style = Style::Compact) : out_(out), style_(style) {}

  void null();
  void boolean(bool b);
  void integer(std::int64_t i);
  void uinteger(std::uint64_t u);
  // A non-finite double is written as null.
  void number(double d);
  void string(std::string_view s);
  void begin_object();
  void key(std::string_view k);
  void end_object();
  void begin_array();
  void end_array();
  void value(const Value& v);

 private:
  void before_value();
  void newline_indent();
  void end_container(char close);

  std::string& out_;
  Style style_;
  // One entry per open container: whether it has an element yet.
  std::vector<bool> has_items_;
  bool after_key_ = false;
};

std::string to_string(const Value& v, Style style = Style::Compact);

}  // namespace ostrel::json
