/*
 * Converts C++ values to and from JSON through Codec specialisations picked at compile time by
 * type. A Codec reads either a parsed Value or a TextReader and writes to a Writer; optionals,
 * vectors and records hand their parts to the Codec of the inner type, so nested types compose. A
 * record's Codec walks the tuple of fields that json_record returns, and their Presence decides
 * what a missing one means. Text decoders that open a bracket keep one order: enter, read the
 * contents, leave, close, and only then report, because an error without a position takes the
 * reader's position at that moment.
 */
#pragma once
// Typed decoding and encoding. A record states its fields once:
//
//   struct InstallFromServerRequest { std::string prefix; };
//   inline constexpr auto json_record(json::Tag<InstallFromServerRequest>) {
//     return json::record<InstallFromServerRequest>("InstallFromServerRequest",
//                                                   json::field("prefix", &InstallFromServerRequest::prefix));
//   }
//
// and is then read from a parsed value (`from_value`) or straight from text (`from_text`, whose
// messages carry line and column) as an object, or as an array of its fields in declaration order,
// and written in declaration order (`write`, `to_json`).

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/result.h"
#include "json/error.h"
#include "json/found.h"
#include "json/text_reader.h"
#include "json/value.h"
#include "json/writer.h"

namespace ostrel::json {

// Empty carrier for a type. Passing Tag<T>{} to json_record makes argument-dependent lookup search
// the namespace of T, so a description declared beside the record is found.
template <class T>
struct Tag {};

// Declared without a body, so using a type that no specialisation covers is a compile error. A
// specialisation supplies from_value, from_text and write, which the entry points and the
// container codecs call by these names.
template <class T>
struct Codec;

// How a field that is not given is treated.
enum class Presence {
  Required,  // missing is an error
  Optional,  // missing from an object gives the empty value; an array must still hold it
  Default,   // missing from an object or from the end of an array gives the default value
};

// Lets field() tell std::optional members from the rest.
template <class T>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

// Ties a JSON name to a pointer to member, so generic code can reach the value as out.*(f.member).
// Type is kept for picking the Codec.
template <class R, class T>
struct Field {
  using Type = T;
  // A view, not a copy: the characters must outlive the descriptor, as those of a string literal
  // do.
  std::string_view name;
  T R::*member;
  Presence presence;
};

// Presence follows from the member's type: std::optional<int> becomes Optional, plain int becomes
// Required.
template <class R, class T>
constexpr Field<R, T> field(std::string_view name, T R::*member) {
  return {name, member, kIsOptional<T> ? Presence::Optional : Presence::Required};
}

// Overrides what the type would imply: even a std::optional member becomes Default, and so may
// also be missing from the end of an array.
template <class R, class T>
constexpr Field<R, T> field_or_default(std::string_view name, T R::*member) {
  return {name, member, Presence::Default};
}

// The tuple order is that of the arguments to record(), not of the members in R. It fixes the
// positions in the array form, so reordering the arguments changes which data is accepted.
template <class R, class... F>
struct RecordDesc {
  std::string_view name;
  std::tuple<F...> fields;
};

// R is given explicitly and the field types are deduced. It must stay constexpr because Codec<R>
// keeps the result as a static constexpr member.
template <class R, class... F>
constexpr RecordDesc<R, F...> record(std::string_view name, F... fields) {
  return {name, std::tuple<F...>(fields...)};
}

// Holds when json_record can be called with the type's tag, and thereby selects the record Codec
// below. Declare the description before the type is first decoded or encoded.
template <class T>
concept Record = requires { json_record(Tag<T>{}); };

// ---- scalars --------------------------------------------------------------------------------

namespace detail {
// Skips white space and returns the next byte without consuming it, so a decoder can choose by the
// first character and leave the byte to the reader.
inline Result<unsigned char, Error> peek_value(TextReader& r) {
  const auto p = r.skip_whitespace();
  if (!p) return Err(r.peek_error("EOF while parsing a value"));
  return *p;
}

// Integers: the value read decides between a range error and a type error, as for any reader.
template <class T>
Result<T, Error> integer_from_number(const Number& n, std::string_view expected) {
  // For a 32-bit unsigned T, 4294967295 passes, 4294967296 is a range error and 1.0 is a type
  // error, as it was read as Float. Int is compared with the lower bound alone, so it has to hold
  // negative values only; parse_number stores the others as UInt.
  switch (n.kind) {
    case Number::Kind::UInt:
      if (n.u <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
        return static_cast<T>(n.u);
      }
      return Err(invalid_value(found_uint(n.u), expected));
    case Number::Kind::Int:
      // For an unsigned T this test is not compiled, so an Int goes straight to the range error:
      // -1 for u32 is an invalid value, not an invalid type.
      if constexpr (std::is_signed_v<T>) {
        if (n.i >= static_cast<std::int64_t>(std::numeric_limits<T>::min())) {
          return static_cast<T>(n.i);
        }
      }
      return Err(invalid_value(found_int(n.i), expected));
    case Number::Kind::Float:
      break;
  }
  return Err(invalid_type(found_float(n.f), expected));
}

// Brings a Value into the form parse_number yields, so both input paths share integer_from_number.
// Call it for numbers only, since any kind but UInt and Int is read with as_float. The UInt branch
// sets just u and relies on a fresh Number having that kind.
inline Number number_of(const Value& v) {
  Number n;
  if (v.kind() == Kind::UInt) {
    n.u = v.as_uint();
  } else if (v.kind() == Kind::Int) {
    n.kind = Number::Kind::Int;
    n.i = v.as_int();
  } else {
    n.kind = Number::Kind::Float;
    n.f = v.as_float();
  }
  return n;
}
}  // namespace detail

template <>
struct Codec<std::string> {
  static constexpr std::string_view expected = "a string";
  static Result<std::string, Error> from_value(const Value& v) {
    if (v.is_string()) return v.as_string();
    return Err(invalid_type(found(v), expected));
  }
  static Result<std::string, Error> from_text(TextReader& r) {
    auto p = detail::peek_value(r);
    if (!p) return Err(std::move(p).error());
    // The quote is eaten only after this check, because invalid_type_here needs the cursor on the
    // first byte of the value, while parse_string_body starts behind the quote.
    if (*p != '"') return Err(r.invalid_type_here(expected));
    r.eat();
    return r.parse_string_body();
  }
  static void write(Writer& w, const std::string& s) { w.string(s); }
};

template <>
struct Codec<bool> {
  static constexpr std::string_view expected = "a boolean";
  static Result<bool, Error> from_value(const Value& v) {
    if (v.is_bool()) return v.as_bool();
    return Err(invalid_type(found(v), expected));
  }
  static Result<bool, Error> from_text(TextReader& r) {
    auto p = detail::peek_value(r);
    if (!p) return Err(std::move(p).error());
    // One letter is enough to choose: parse_value checks the rest, so tru ends as a syntax error,
    // and a success can only be a boolean.
    if (*p == 't' || *p == 'f') {
      auto v = r.parse_value();
      if (!v) return Err(std::move(v).error());
      return v->as_bool();
    }
    return Err(r.invalid_type_here(expected));
  }
  static void write(Writer& w, bool b) { w.boolean(b); }
};

template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct Codec<T> {
  // Wording for error messages; integral types other than these four share the general text.
  static constexpr std::string_view expected = std::is_same_v<T, std::uint32_t>   ? "u32"
                                               : std::is_same_v<T, std::uint64_t> ? "u64"
                                               : std::is_same_v<T, std::int32_t>  ? "i32"
                                               : std::is_same_v<T, std::int64_t>  ? "i64"
                                                                                  : "an integer";
  static Result<T, Error> from_value(const Value& v) {
    if (!v.is_number()) return Err(invalid_type(found(v), expected));
    return detail::integer_from_number<T>(detail::number_of(v), expected);
  }
  static Result<T, Error> from_text(TextReader& r) {
    auto p = detail::peek_value(r);
    if (!p) return Err(std::move(p).error());
    // Only a minus or a digit can start a JSON number, so +1 and .5 are refused here as well.
    if (*p != '-' && (*p < '0' || *p > '9')) return Err(r.invalid_type_here(expected));
    auto n = r.parse_number();
    if (!n) return Err(std::move(n).error());
    auto out = detail::integer_from_number<T>(*n, expected);
    // Range and type errors come without a position; fix gives them the one just behind the
    // number.
    if (!out) return Err(r.fix(std::move(out).error()));
    return out;
  }
  static void write(Writer& w, T v) {
    // Unsigned values take their own call, so that one above INT64_MAX, such as
    // 18446744073709551615, does not pass through a signed type.
    if constexpr (std::is_signed_v<T>) {
      w.integer(v);
    } else {
      w.uinteger(v);
    }
  }
};

template <>
struct Codec<double> {
  static constexpr std::string_view expected = "f64";
  static Result<double, Error> from_value(const Value& v) {
    // Integers are accepted too, so 3 reads as 3.0; beyond 2^53 the conversion may round.
    if (v.is_number()) return v.to_double();
    return Err(invalid_type(found(v), expected));
  }
  static Result<double, Error> from_text(TextReader& r) {
    auto p = detail::peek_value(r);
    if (!p) return Err(std::move(p).error());
    if (*p != '-' && (*p < '0' || *p > '9')) return Err(r.invalid_type_here(expected));
    auto n = r.parse_number();
    if (!n) return Err(std::move(n).error());
    return n->to_value().to_double();
  }
  static void write(Writer& w, double d) { w.number(d); }
};

// Lets a record hold a member of free form, whose JSON is kept as parsed.
template <>
struct Codec<Value> {
  static Result<Value, Error> from_value(const Value& v) { return v; }
  static Result<Value, Error> from_text(TextReader& r) { return r.parse_value(); }
  static void write(Writer& w, const Value& v) { w.value(v); }
};

// Null maps to the empty optional and everything else goes to the Codec of T. For optional<Value>
// this means that null reads as empty, not as a Value holding null.
template <class T>
struct Codec<std::optional<T>> {
  static Result<std::optional<T>, Error> from_value(const Value& v) {
    if (v.is_null()) return std::optional<T>();
    auto inner = Codec<T>::from_value(v);
    if (!inner) return Err(std::move(inner).error());
    return std::optional<T>(std::move(inner).value());
  }
  static Result<std::optional<T>, Error> from_text(TextReader& r) {
    auto p = detail::peek_value(r);
    if (!p) return Err(std::move(p).error());
    // Nothing is consumed before the choice, so Codec<T> can start on the value itself.
    if (*p == 'n') {
      auto v = r.parse_value();
      if (!v) return Err(std::move(v).error());
      return std::optional<T>();
    }
    auto inner = Codec<T>::from_text(r);
    if (!inner) return Err(std::move(inner).error());
    return std::optional<T>(std::move(inner).value());
  }
  static void write(Writer& w, const std::optional<T>& v) {
    if (v) {
      Codec<T>::write(w, *v);
    } else {
      w.null();
    }
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static constexpr std::string_view expected = "a sequence";
  static Result<std::vector<T>, Error> from_value(const Value& v) {
    if (!v.is_array()) return Err(invalid_type(found(v), expected));
    std::vector<T> out;
    out.reserve(v.as_array().size());
    for (const auto& e : v.as_array()) {
      auto item = Codec<T>::from_value(e);
      // The first bad element ends the decoding; no partial vector is returned.
      if (!item) return Err(std::move(item).error());
      out.push_back(std::move(item).value());
    }
    return out;
  }
  static Result<std::vector<T>, Error> from_text(TextReader& r) {
    auto p = detail::peek_value(r);
    if (!p) return Err(std::move(p).error());
    if (*p != '[') return Err(r.invalid_type_here(expected));
    // Takes one nesting level and consumes the bracket. Once it has succeeded, failures in the
    // loop must go through inner and break instead of returning, so that leave is reached.
    if (auto d = r.enter(); !d) return Err(std::move(d).error());
    std::vector<T> out;
    Result<void, Error> inner;
    bool first = true;
    while (true) {
      auto more = r.next_element(first);
      if (!more) {
        inner = Err(std::move(more).error());
        break;
      }
      if (!*more) break;
      auto item = Codec<T>::from_text(r);
      if (!item) {
        inner = Err(std::move(item).error());
        break;
      }
      out.push_back(std::move(item).value());
    }
    r.leave();
    // Called even after a failure, since it may step over the bracket and so settles where fix
    // places an error that has no position yet. The inner error is still the one reported first.
    auto closed = r.end_array();
    if (!inner) return Err(r.fix(std::move(inner).error()));
    if (!closed) return Err(std::move(closed).error());
    return out;
  }
  static void write(Writer& w, const std::vector<T>& v) {
    w.begin_array();
    for (const auto& e : v) Codec<T>::write(w, e);
    w.end_array();
  }
};

// ---- records --------------------------------------------------------------------------------

template <Record R>
struct Codec<R> {
  // Built at compile time; its tuple size gives kCount, which sizes the seen arrays.
  static constexpr auto desc = json_record(Tag<R>{});
  static constexpr std::size_t kCount = std::tuple_size_v<decltype(desc.fields)>;

  static std::string expected() { return "struct " + std::string(desc.name); }
  static std::string expected_length() {
    return expected() + " with " + std::to_string(kCount) + (kCount == 1 ? " element" : " elements");
  }

  // Decides what a field without input becomes. It assigns an empty Type{}, which replaces an
  // initializer written on the member in R: int x = 5 with field_or_default ends as 0. In an
  // array, index is the position of the first missing field and so equals the number of elements
  // given: one element for two required fields reports length 1 against an expected 2.
  template <class F>
  static Result<void, Error> absent(R& out, const F& f, std::size_t index, bool in_array) {
    if (f.presence == Presence::Default || (!in_array && f.presence == Presence::Optional)) {
      out.*(f.member) = typename F::Type{};
      return {};
    }
    if (in_array) return Err(invalid_length(index, expected_length()));
    return Err(missing_field(f.name));
  }

  static Result<R, Error> from_value(const Value& v) {
    R out{};
    if (v.is_array()) {
      const auto& items = v.as_array();
      Result<void, Error> res;
      std::size_t index = 0;
      auto one = [&](const auto& f) {
        // A fold over the tuple cannot be left early, so after an error the remaining fields are
        // passed over.
        if (res) {
          res = index < items.size() ? assign_from_value(out, f, items[index])
                                     : absent(out, f, index, true);
        }
        ++index;
      };
      std::apply([&](const auto&... f) { (one(f), ...); }, desc.fields);
      if (!res) return Err(std::move(res).error());
      // Tested after the fields, so a bad element is reported before a surplus of elements.
      if (items.size() > kCount) {
        return Err(invalid_length(items.size(), "fewer elements in array"));
      }
      return out;
    }
    if (v.is_object()) {
      std::array<bool, kCount> seen{};
      for (const auto& member : v.as_object()) {
        // Plain references: clang 14 cannot capture structured bindings in a lambda.
        const auto& key = member.first;
        const auto& item = member.second;
        Result<void, Error> res;
        std::size_t index = 0;
        auto one = [&](const auto& f) {
          // A key that matches no field changes nothing and is ignored.
          if (res && f.name == key) {
            seen[index] = true;
            res = assign_from_value(out, f, item);
          }
          ++index;
        };
        std::apply([&](const auto&... f) { (one(f), ...); }, desc.fields);
        if (!res) return Err(std::move(res).error());
      }
      if (auto res = fill_missing(out, seen); !res) return Err(std::move(res).error());
      return out;
    }
    return Err(invalid_type(found(v), expected()));
  }

  static Result<R, Error> from_text(TextReader& r) {
    auto p = detail::peek_value(r);
    if (!p) return Err(std::move(p).error());
    if (*p != '[' && *p != '{') return Err(r.invalid_type_here(expected()));
    const bool is_array = *p == '[';
    if (auto d = r.enter(); !d) return Err(std::move(d).error());
    R out{};
    auto inner = is_array ? fields_from_text_array(r, out) : fields_from_text_object(r, out);
    r.leave();
    auto closed = is_array ? r.end_array() : r.end_object();
    if (!inner) return Err(r.fix(std::move(inner).error()));
    if (!closed) return Err(std::move(closed).error());
    return out;
  }

  // Writes each field, so an empty optional appears as null and is not left out; read back, it is
  // empty again.
  static void write(Writer& w, const R& v) {
    w.begin_object();
    std::apply(
        [&](const auto&... f) {
          ((w.key(f.name), Codec<typename std::decay_t<decltype(f)>::Type>::write(w, v.*(f.member))),
           ...);
        },
        desc.fields);
    w.end_object();
  }

 private:
  template <class F>
  static Result<void, Error> assign_from_value(R& out, const F& f, const Value& item) {
    auto decoded = Codec<typename F::Type>::from_value(item);
    if (!decoded) return Err(std::move(decoded).error());
    // Reached only after a successful decoding, so a failed field leaves the member as it was.
    out.*(f.member) = std::move(decoded).value();
    return {};
  }

  template <class F>
  static Result<void, Error> assign_from_text(R& out, const F& f, TextReader& r) {
    auto decoded = Codec<typename F::Type>::from_text(r);
    if (!decoded) return Err(std::move(decoded).error());
    out.*(f.member) = std::move(decoded).value();
    return {};
  }

  static Result<void, Error> fill_missing(R& out, const std::array<bool, kCount>& seen) {
    Result<void, Error> res;
    std::size_t index = 0;
    auto one = [&](const auto& f) {
      // The first error stays, so of two missing required fields the one declared first is
      // reported.
      if (res && !seen[index]) res = absent(out, f, index, false);
      ++index;
    };
    std::apply([&](const auto&... f) { (one(f), ...); }, desc.fields);
    return res;
  }

  static Result<void, Error> fields_from_text_array(TextReader& r, R& out) {
    Result<void, Error> res;
    bool first = true;
    std::size_t index = 0;
    auto one = [&](const auto& f) {
      if (!res) return;
      // When the array is short this runs again for each remaining field; next_element stays on
      // the bracket and keeps returning false, so absent decides for each. Elements beyond the
      // last field are not read here: end_array meets their comma and fails.
      auto more = r.next_element(first);
      if (!more) {
        res = Err(std::move(more).error());
      } else if (!*more) {
        res = absent(out, f, index, true);
      } else {
        res = assign_from_text(out, f, r);
      }
      ++index;
    };
    std::apply([&](const auto&... f) { (one(f), ...); }, desc.fields);
    return res;
  }

  static Result<void, Error> fields_from_text_object(TextReader& r, R& out) {
    std::array<bool, kCount> seen{};
    bool first = true;
    while (true) {
      auto more = r.next_key(first);
      if (!more) return Err(std::move(more).error());
      if (!*more) break;
      r.eat();  // opening quote
      auto key = r.parse_string_body();
      if (!key) return Err(std::move(key).error());
      Result<void, Error> res;
      bool matched = false;
      std::size_t index = 0;
      auto one = [&](const auto& f) {
        if (!matched && f.name == *key) {
          matched = true;
          // A repeated known key is an error here, unlike in parse_value, where the later value
          // replaces the earlier one.
          if (seen[index]) {
            res = Err(duplicate_field(f.name));
          } else {
            seen[index] = true;
            res = r.parse_colon();
            if (res) res = assign_from_text(out, f, r);
          }
        }
        ++index;
      };
      std::apply([&](const auto&... f) { (one(f), ...); }, desc.fields);
      // Unknown keys are allowed, but their values must still be well-formed and have to be
      // consumed to reach the next key.
      if (!matched) {
        res = r.parse_colon();
        if (res) res = r.skip_value();
      }
      if (!res) return res;
    }
    return fill_missing(out, seen);
  }
};

// ---- entry points ---------------------------------------------------------------------------

template <class T>
Result<T, Error> from_value(const Value& v) {
  return Codec<T>::from_value(v);
}

// One whole text: the value, then nothing but white space.
template <class T>
Result<T, Error> from_text(std::string_view text) {
  TextReader r(text);
  auto v = Codec<T>::from_text(r);
  if (!v) return v;
  if (auto e = r.end(); !e) return Err(std::move(e).error());
  return v;
}

template <class T>
void write(Writer& w, const T& v) {
  Codec<T>::write(w, v);
}

template <class T>
std::string to_json(const T& v, Style style = Style::Compact) {
  std::string out;
  Writer w(out, style);
  Codec<T>::write(w, v);
  return out;
}

}  // namespace ostrel::json
