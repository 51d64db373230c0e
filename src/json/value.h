#pragma once
// The JSON value: integers stay apart from floats, object keys are kept in byte order.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ostrel::json {

class Value;
using Array = std::vector<Value>;
// std::less<std::string> compares as unsigned bytes, which is the order replies need.
using Object = std::map<std::string, Value, std::less<>>;

enum class Kind { Null, Bool, Int, UInt, Float, String, Array, Object };

class Value {
 public:
  Value() = default;
  Value(std::nullptr_t) {}  // NOLINT(implicit)
  Value(bool b) : v_(b) {}  // NOLINT(implicit)
  // Non-negative integers are always held unsigned, negative ones signed, so equal numbers
  // compare equal however they were made.
  Value(int i) { set_signed(i); }        // NOLINT(implicit)
  Value(long i) { set_signed(i); }       // NOLINT(implicit)
  Value(long long i) { set_signed(i); }  // NOLINT(implicit)
  Value(unsigned u) : v_(static_cast<std::uint64_t>(u)) {}       // NOLINT(implicit)
  Value(unsigned long u) : v_(static_cast<std::uint64_t>(u)) {}  // NOLINT(implicit)
  Value(unsigned long long u) : v_(static_cast<std::uint64_t>(u)) {}  // NOLINT(implicit)
  Value(double d) : v_(d) {}                                     // NOLINT(implicit)
  Value(std::string s) : v_(std::move(s)) {}                     // NOLINT(implicit)
  Value(std::string_view s) : v_(std::string(s)) {}              // NOLINT(implicit)
  Value(const char* s) : v_(std::string(s)) {}                   // NOLINT(implicit)
  Value(Array a) : v_(std::move(a)) {}                           // NOLINT(implicit)
  Value(Object o) : v_(std::move(o)) {}                          // NOLINT(implicit)

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_bool() const { return kind() == Kind::Bool; }
  bool is_integer() const { return kind() == Kind::Int || kind() == Kind::UInt; }
  bool is_number() const { return is_integer() || kind() == Kind::Float; }
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_object() const { return kind() == Kind::Object; }

  bool as_bool() const { return std::get<bool>(v_); }
  std::int64_t as_int() const { return std::get<std::int64_t>(v_); }
  std::uint64_t as_uint() const { return std::get<std::uint64_t>(v_); }
  double as_float() const { return std::get<double>(v_); }
  const std::string& as_string() const { return std::get<std::string>(v_); }
  std::string& as_string() { return std::get<std::string>(v_); }
  const Array& as_array() const { return std::get<Array>(v_); }
  Array& as_array() { return std::get<Array>(v_); }
  const Object& as_object() const { return std::get<Object>(v_); }
  Object& as_object() { return std::get<Object>(v_); }

  // Any number as a double: floats unchanged, integers to the nearest double.
  double to_double() const;

  // Member lookup; nullptr when this is not an object or has no such key.
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);

  friend bool operator==(const Value&, const Value&) = default;

 private:
  void set_signed(long long i) {
    if (i >= 0) {
      v_ = static_cast<std::uint64_t>(i);
    } else {
      v_ = static_cast<std::int64_t>(i);
    }
  }

  std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, std::string, Array,
               Object>
      v_;
};

}  // namespace ostrel::json
