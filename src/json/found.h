/*
 * Declares the pieces of a JSON error message: describe the value with a `found` function, then
 * pass that text to `invalid_type` or `invalid_value`.
 */
#pragma once
// How the reader names a value it did not expect: "integer `5`", "string \"a\"", "map", ...

#include <cstdint>
#include <string>
#include <string_view>

#include "json/error.h"
#include "json/value.h"

namespace ostrel::json {

std::string found_null();
std::string found_bool(bool b);
std::string found_int(std::int64_t i);
std::string found_uint(std::uint64_t u);
std::string found_float(double d);
std::string found_string(std::string_view s);
inline std::string found_sequence() { return "sequence"; }
inline std::string found_map() { return "map"; }
std::string found(const Value& v);

// `expected` completes the sentence after "expected ", so it should be a phrase such as "a
// string".
Error invalid_type(const std::string& found, std::string_view expected);
Error invalid_value(const std::string& found, std::string_view expected);
Error invalid_length(std::size_t n, std::string_view expected);
Error missing_field(std::string_view field);
Error duplicate_field(std::string_view field);

}  // namespace ostrel::json
