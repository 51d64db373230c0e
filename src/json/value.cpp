/*
 * Reads a value without the caller testing its kind first: a kind that doesn't fit yields 0.0 or
 * nullptr, where the as_ accessors would throw.
 */
#include "json/value.h"

namespace ostrel::json {

double Value::to_double() const {
  switch (kind()) {
    case Kind::Int:
      return static_cast<double>(as_int());
    case Kind::UInt:
      return static_cast<double>(as_uint());
    case Kind::Float:
      return as_float();
    default:
      return 0.0;
  }
}

const Value* Value::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  const auto& o = as_object();
  // The map's transparent comparator takes the view directly, with no temporary std::string.
  auto it = o.find(key);
  return it == o.end() ? nullptr : &it->second;
}

Value* Value::find(std::string_view key) {
  if (!is_object()) return nullptr;
  auto& o = as_object();
  auto it = o.find(key);
  return it == o.end() ? nullptr : &it->second;
}

}  // namespace ostrel::json
