/*
 * Parses JSON text by moving one cursor, i_, over the view s_. The scalar readers and the bracket
 * helpers (enter, next_element or next_key, leave, end_array or end_object) are shared by
 * parse_value, which builds a Value, by pass_value and skip_value, which only check syntax, and by
 * typed decoders outside. An error's line and column are worked out from the cursor when the error
 * is made, so where the cursor stands at that moment is part of the behaviour. Nesting is counted
 * in remaining_depth_, which a successful enter lowers and leave gives back.
 */
#include "json/text_reader.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

#include "json/found.h"

namespace ostrel::json {

namespace {

constexpr const char* kEofValue = "EOF while parsing a value";
constexpr const char* kEofList = "EOF while parsing a list";
constexpr const char* kEofObject = "EOF while parsing an object";
constexpr const char* kEofString = "EOF while parsing a string";

bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Returns -1 for a byte that is no hex digit; the caller must test this before shifting the value
// in.
int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Encodes a code point in one to four bytes: the leading byte shows the length, each later one
// carries six bits. U+20AC takes the three-byte branch and gives E2 82 AC. Surrogates and values
// above 0x10FFFF are not checked here; parse_escape passes none.
void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// A decimal number whose digits, read as an integer, stay within 2^53 and whose power of ten is
// at most 22 either way is that integer times or divided by an exact power of ten; one such
// operation rounds correctly, so this gives the very double the full conversion gives.
// nullopt for every other number.
std::optional<double> exact_decimal(std::string_view whole, std::string_view fraction,
                                    std::string_view exponent, bool negative_exponent) {
  // The table ends at 1e22 because that is the largest power of ten a double holds exactly.
  static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                       1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  constexpr std::uint64_t kExact = std::uint64_t{1} << 53;
  // Nineteen digits stay below 2^64, so m cannot wrap, and four exponent digits keep e well inside
  // an int. Leading zeros count as digits, which at worst sends a number to the full conversion.
  if (whole.size() + fraction.size() > 19 || exponent.size() > 4) return std::nullopt;
  std::uint64_t m = 0;
  for (char c : whole) m = m * 10 + static_cast<std::uint64_t>(c - '0');
  for (char c : fraction) m = m * 10 + static_cast<std::uint64_t>(c - '0');
  if (m > kExact) return std::nullopt;
  int e = 0;
  for (char c : exponent) e = e * 10 + (c - '0');
  // The fraction's digits were read as part of the integer, so their count is taken off the
  // exponent: 1.25 gives m = 125 and scale -2, hence 125 / 100, and 1.5e-7 gives m = 15 and scale
  // -8.
  const int scale = (negative_exponent ? -e : e) - static_cast<int>(fraction.size());
  if (scale < -22 || scale > 22) return std::nullopt;
  const double v = static_cast<double>(m);
  // A negative scale divides, because 0.01 and its like have no exact double and multiplying by
  // them would round twice.
  return scale >= 0 ? v * kPowers[scale] : v / kPowers[-scale];
}

// Length of the valid UTF-8 prefix of [p, end).
std::size_t valid_utf8_prefix(const unsigned char* p, const unsigned char* end) {
  const unsigned char* start = p;
  while (p < end) {
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    int n;
    std::uint32_t min;
    if ((c & 0xE0) == 0xC0) {
      n = 1;
      min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2;
      min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3;
      min = 0x10000;
    } else {
      break;
    }
    // A character needs n + 1 bytes. One cut off by the end counts as invalid, and the test keeps
    // the loop below inside the range.
    if (end - p <= n) break;
    // Keeps the payload bits of the leading byte: the mask is 0x1F, 0x0F or 0x07 for one, two or
    // three following bytes.
    std::uint32_t cp = c & (0x3F >> n);
    bool ok = true;
    for (int k = 1; k <= n; ++k) {
      if ((p[k] & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (p[k] & 0x3F);
    }
    // The lower limit catches overlong forms, such as C0 80 for zero, which would give one
    // character several encodings. UTF-8 excludes surrogates and values above 0x10FFFF as well.
    if (!ok || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) break;
    p += n + 1;
  }
  return static_cast<std::size_t>(p - start);
}

}  // namespace

Value Number::to_value() const {
  switch (kind) {
    case Kind::UInt:
      return Value(u);
    case Kind::Int:
      return Value(static_cast<long long>(i));
    case Kind::Float:
      return Value(f);
  }
  return {};
}

// Integers beyond 2^53 may be rounded.
double Number::to_double() const {
  switch (kind) {
    case Kind::UInt:
      return static_cast<double>(u);
    case Kind::Int:
      return static_cast<double>(i);
    case Kind::Float:
      return f;
  }
  return 0.0;
}

// Describes the number for the found part of a type error.
std::string Number::found() const {
  switch (kind) {
    case Kind::UInt:
      return found_uint(u);
    case Kind::Int:
      return found_int(i);
    case Kind::Float:
      return found_float(f);
  }
  return {};
}

// Returns the first byte that is not JSON white space without consuming it; nullopt means the text
// has ended.
std::optional<unsigned char> TextReader::skip_whitespace_run() {
  while (i_ < s_.size()) {
    const char c = s_[i_];
    if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return static_cast<unsigned char>(c);
    ++i_;
  }
  return std::nullopt;
}

Error TextReader::position_at(std::string message, std::size_t index) const {
  Error e{std::move(message)};
  e.line = 1;
  std::size_t line_start = 0;
  for (std::size_t k = 0; k < index; ++k) {
    if (s_[k] == '\n') {
      ++e.line;
      line_start = k + 1;
    }
  }
  e.column = index - line_start;
  return e;
}

// Since i_ equals the number of bytes consumed, the column points at the last of them.
Error TextReader::error(std::string message) const { return position_at(std::move(message), i_); }

// For a byte that was looked at but not consumed: counting it in makes the column point at it. At
// the end of the text there is no such byte, hence the limit.
Error TextReader::peek_error(std::string message) const {
  return position_at(std::move(message), std::min(i_ + 1, s_.size()));
}

Error TextReader::fix(Error e) const {
  if (e.line != 0) return e;
  return error(std::move(e.message));
}

// Expects the first letter to be consumed already, as the caller chose the word by it. What
// follows the word is not looked at: nullx passes here, and the x is left to the next check.
Result<void, Error> TextReader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    if (i_ >= s_.size()) return Err(error(kEofValue));
    const char c = s_[i_++];
    if (c != expected) return Err(error("expected ident"));
  }
  return {};
}

// Appends the bytes from from up to to as a whole or, if they are not valid UTF-8, not at all.
Result<void, Error> TextReader::append_checked(std::string& out, std::size_t from, std::size_t to) {
  const auto* p = reinterpret_cast<const unsigned char*>(s_.data());
  const std::size_t valid = valid_utf8_prefix(p + from, p + to);
  if (valid != to - from) {
    // Moves to the first bad byte and counts it in, so the error does not point at the end of the
    // run.
    i_ = from + valid + 1;
    return Err(error("invalid unicode code point"));
  }
  out.append(s_.data() + from, to - from);
  return {};
}

// Called with the backslash already consumed.
Result<void, Error> TextReader::parse_escape(std::string& out) {
  if (i_ >= s_.size()) return Err(error(kEofString));
  const char c = s_[i_++];
  switch (c) {
    case '"':
      out += '"';
      return {};
    case '\\':
      out += '\\';
      return {};
    case '/':
      out += '/';
      return {};
    case 'b':
      out += '\b';
      return {};
    case 'f':
      out += '\f';
      return {};
    case 'n':
      out += '\n';
      return {};
    case 'r':
      out += '\r';
      return {};
    case 't':
      out += '\t';
      return {};
    case 'u':
      break;
    default:
      return Err(error("invalid escape"));
  }
  auto hex4 = [this]() -> Result<std::uint32_t, Error> {
    // The cursor never passes the size, so the subtraction cannot wrap. With fewer than four
    // characters left the error is about the end of the text, whatever those characters are.
    if (s_.size() - i_ < 4) {
      i_ = s_.size();
      return Err(error(kEofString));
    }
    std::uint32_t v = 0;
    for (int k = 0; k < 4; ++k) {
      const int h = hex_value(static_cast<unsigned char>(s_[i_++]));
      if (h < 0) return Err(error("invalid escape"));
      v = (v << 4) | static_cast<std::uint32_t>(h);
    }
    return v;
  };
  auto first = hex4();
  if (!first) return Err(std::move(first).error());
  std::uint32_t cp = *first;
  // A low surrogate is valid only as the second half of a pair, and that half is read further
  // down.
  if (cp >= 0xDC00 && cp <= 0xDFFF) return Err(error("lone leading surrogate in hex escape"));
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    // Characters above U+FFFF are escaped as two UTF-16 units, so a high surrogate must be
    // followed directly by another u escape.
    if (s_.size() - i_ < 2 || s_[i_] != '\\' || s_[i_ + 1] != 'u') {
      if (i_ < s_.size()) ++i_;
      return Err(error("unexpected end of hex escape"));
    }
    i_ += 2;
    auto second = hex4();
    if (!second) return Err(std::move(second).error());
    if (*second < 0xDC00 || *second > 0xDFFF) {
      return Err(error("lone leading surrogate in hex escape"));
    }
    // Each half brings ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
    cp = 0x10000 + ((cp - 0xD800) << 10) + (*second - 0xDC00);
  }
  append_utf8(out, cp);
  return {};
}

// Starts behind the opening quote and consumes the closing one.
Result<std::string, Error> TextReader::parse_string_body() {
  std::string out;
  std::size_t start = i_;
  while (true) {
    // The bytes that end a run are ASCII and cannot occur inside a multi-byte UTF-8 character, so
    // each run can be checked and copied by itself.
    while (i_ < s_.size()) {
      const auto c = static_cast<unsigned char>(s_[i_]);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++i_;
    }
    // Comes before the UTF-8 check, so a string that never closes is reported as such whatever its
    // last run holds.
    if (i_ >= s_.size()) return Err(error(kEofString));
    const auto c = static_cast<unsigned char>(s_[i_]);
    if (auto r = append_checked(out, start, i_); !r) return Err(std::move(r).error());
    if (c == '"') {
      ++i_;
      return out;
    }
    if (c == '\\') {
      ++i_;
      if (auto r = parse_escape(out); !r) return Err(std::move(r).error());
      // The escape's decoded form is already in out, so the next run starts behind it.
      start = i_;
      continue;
    }
    ++i_;
    return Err(error("control character (\\u0000-\\u001F) found while parsing a string"));
  }
}

// Accepts the same strings as parse_string_body, but returns one without escapes as a view into
// the text, with no copy. Otherwise the view points into scratch and holds only until scratch is
// changed or destroyed.
Result<std::string_view, Error> TextReader::parse_string_view(std::string& scratch) {
  const std::size_t start = i_;
  // Searches with a local index and leaves i_ alone, so that parse_string_body can still read the
  // string from its beginning.
  std::size_t end = start;
  while (end < s_.size()) {
    const auto c = static_cast<unsigned char>(s_[end]);
    if (c == '"' || c == '\\' || c < 0x20) break;
    ++end;
  }
  if (end < s_.size() && s_[end] == '"') {
    const auto* p = reinterpret_cast<const unsigned char*>(s_.data());
    const std::size_t valid = valid_utf8_prefix(p + start, p + end);
    if (valid != end - start) {
      i_ = start + valid + 1;
      return Err(error("invalid unicode code point"));
    }
    i_ = end + 1;
    return s_.substr(start, end - start);
  }
  // An escape, a control character or the end of the text: the full reading decides.
  auto decoded = parse_string_body();
  if (!decoded) return Err(std::move(decoded).error());
  scratch = std::move(decoded).value();
  return std::string_view(scratch);
}

// Expects the cursor on the minus or the first digit and stops behind the number: 12x reads as 12
// and the x is left to the caller. Without fraction or exponent the result is UInt or Int if it
// fits, so 1 and 1.0 differ in kind.
Result<Number, Error> TextReader::parse_number() {
  const std::size_t size = s_.size();
  auto digit_at = [&](std::size_t k) {
    return k < size && is_digit(static_cast<unsigned char>(s_[k]));
  };
  auto digits_end = [&](std::size_t k) {
    while (digit_at(k)) ++k;
    return k;
  };
  const std::size_t start = i_;
  const bool negative = i_ < size && s_[i_] == '-';
  if (negative) ++i_;
  // Integer part.
  if (i_ >= size) return Err(error("invalid number"));
  const std::size_t int_begin = i_;
  const auto first = static_cast<unsigned char>(s_[i_++]);
  if (first == '0') {
    // JSON allows no leading zeros, so 01 is an error and not 1.
    if (digit_at(i_)) return Err(peek_error("invalid number"));
  } else if (is_digit(first)) {
    i_ = digits_end(i_);
  } else {
    return Err(error("invalid number"));
  }
  const std::size_t int_end = i_;
  std::string_view fraction;
  std::string_view exponent;
  bool is_float = false;
  bool negative_exponent = false;
  if (i_ < size && s_[i_] == '.') {
    is_float = true;
    const std::size_t frac_begin = ++i_;
    i_ = digits_end(i_);
    // At least one digit must follow the point; 1. at the end of the text gets another message
    // than 1.x.
    if (i_ == frac_begin) return Err(peek_error(i_ < size ? "invalid number" : kEofValue));
    fraction = s_.substr(frac_begin, i_ - frac_begin);
  }
  if (i_ < size && (s_[i_] == 'e' || s_[i_] == 'E')) {
    is_float = true;
    ++i_;
    if (i_ < size && (s_[i_] == '+' || s_[i_] == '-')) {
      negative_exponent = s_[i_] == '-';
      ++i_;
    }
    if (!digit_at(i_)) {
      // Steps over the wrong character so that the position includes it.
      if (i_ < size) ++i_;
      return Err(error("invalid number"));
    }
    const std::size_t exp_begin = i_;
    i_ = digits_end(i_);
    exponent = s_.substr(exp_begin, i_ - exp_begin);
  }
  const std::string_view whole = s_.substr(int_begin, int_end - int_begin);
  Number n;
  if (!is_float) {
    // Up to 19 digits cannot overflow 64 bits; longer ones may.
    std::uint64_t u = 0;
    bool fits = true;
    if (whole.size() <= 19) {
      for (char c : whole) u = u * 10 + static_cast<std::uint64_t>(c - '0');
    } else {
      // Here from_chars detects the overflow: 18446744073709551615 has 20 digits and fits, the
      // next integer does not.
      fits = std::from_chars(whole.data(), whole.data() + whole.size(), u).ec == std::errc();
    }
    if (fits) {
      if (!negative) {
        n.kind = Number::Kind::UInt;
        n.u = u;
        return n;
      }
      // The int64 range reaches one further below zero than above, so -9223372036854775808 is
      // still an Int. Zero is left out because an integer cannot keep the sign of -0.
      if (u != 0 && u <= static_cast<std::uint64_t>(INT64_MAX) + 1) {
        n.kind = Number::Kind::Int;
        // Negating in unsigned arithmetic has no overflow, even for 2^63. For u = 5 the wrapped
        // value 2^64 - 5 converts to -5.
        n.i = static_cast<std::int64_t>(0 - u);
        return n;
      }
    }
    // Too large for 64 bits, or minus zero: a float.
  }
  n.kind = Number::Kind::Float;
  if (auto exact = exact_decimal(whole, fraction, exponent, negative_exponent)) {
    // exact_decimal sees no sign, so it is applied here; -0 becomes -0.0.
    n.f = negative ? -*exact : *exact;
    return n;
  }
  double d = 0.0;
  // Reads from start, minus included, so d already has its sign.
  auto r = std::from_chars(s_.data() + start, s_.data() + i_, d);
  if (r.ec == std::errc::result_out_of_range) {
    if (!negative_exponent) return Err(error("number out of range"));
    d = negative ? -0.0 : 0.0;
  }
  n.f = d;
  return n;
}

// Expects the cursor on the first byte of the value. Scalars are read to their end first: the
// message can then name the value, and a syntax error inside it takes precedence over the type
// error.
Error TextReader::invalid_type_here(std::string_view expected) {
  const auto p = peek();
  std::string what;
  switch (p.value_or(0)) {
    case 'n':
      ++i_;
      if (auto r = parse_ident("ull"); !r) return std::move(r).error();
      what = found_null();
      break;
    case 't':
      ++i_;
      if (auto r = parse_ident("rue"); !r) return std::move(r).error();
      what = found_bool(true);
      break;
    case 'f':
      ++i_;
      if (auto r = parse_ident("alse"); !r) return std::move(r).error();
      what = found_bool(false);
      break;
    case '-':
    case '0':
    case '1':
    case '2':
    case '3':
    case '4':
    case '5':
    case '6':
    case '7':
    case '8':
    case '9': {
      auto n = parse_number();
      if (!n) return std::move(n).error();
      what = n->found();
      break;
    }
    case '"': {
      ++i_;
      auto s = parse_string_body();
      if (!s) return std::move(s).error();
      what = found_string(*s);
      break;
    }
    // Containers are named by kind only, so their contents stay unread and the cursor remains on
    // the bracket.
    case '[':
      what = found_sequence();
      break;
    case '{':
      what = found_map();
      break;
    default:
      return peek_error("expected value");
  }
  return fix(invalid_type(what, expected));
}

// With remaining_depth_ at 2, one container opens and a second one inside it is refused. The
// failing path restores the count, so leave must be called only after a success.
Result<void, Error> TextReader::enter() {
  if (--remaining_depth_ == 0) {
    ++remaining_depth_;
    return Err(peek_error("recursion limit exceeded"));
  }
  ++i_;
  return {};
}

// Moves to the next element and tells whether there is one; the closing bracket is left to
// end_array. The caller starts with first as true, and it is cleared here because only later
// elements need a comma before them.
Result<bool, Error> TextReader::next_element(bool& first) {
  const auto p = skip_whitespace();
  if (!p) return Err(peek_error(kEofList));
  // Tested before first, so a further call after false returns false again. Reading a record from
  // a short array relies on this.
  if (*p == ']') return false;
  if (first) {
    first = false;
    return true;
  }
  if (*p != ',') return Err(peek_error("expected `,` or `]`"));
  ++i_;
  const auto q = skip_whitespace();
  if (!q) return Err(peek_error(kEofValue));
  // Only a bracket right after the comma is caught here; whether another byte can start a value is
  // decided by the reader of that value.
  if (*q == ']') return Err(peek_error("trailing comma"));
  return true;
}

// Works like next_element, but on true the cursor stands on the key's opening quote, which the
// caller has to step over before reading the key.
Result<bool, Error> TextReader::next_key(bool& first) {
  const auto p = skip_whitespace();
  if (!p) return Err(peek_error(kEofObject));
  if (*p == '}') return false;
  if (first) {
    first = false;
    if (*p != '"') return Err(peek_error("key must be a string"));
    return true;
  }
  if (*p != ',') return Err(peek_error("expected `,` or `}`"));
  ++i_;
  const auto q = skip_whitespace();
  if (!q) return Err(peek_error(kEofValue));
  if (*q == '"') return true;
  if (*q == '}') return Err(peek_error("trailing comma"));
  return Err(peek_error("key must be a string"));
}

Result<void, Error> TextReader::parse_colon() {
  const auto p = skip_whitespace();
  if (!p) return Err(peek_error(kEofObject));
  if (*p != ':') return Err(peek_error("expected `:`"));
  ++i_;
  return {};
}

// After a loop ended by next_element the bracket is known to be next. The comma branch serves
// readers that take a fixed number of elements: for a record of one field, [1,2] gives trailing
// characters and [1,] gives trailing comma.
Result<void, Error> TextReader::end_array() {
  const auto p = skip_whitespace();
  if (!p) return Err(peek_error(kEofList));
  if (*p == ']') {
    ++i_;
    return {};
  }
  if (*p == ',') {
    ++i_;
    if (skip_whitespace() == ']') return Err(peek_error("trailing comma"));
  }
  return Err(peek_error("trailing characters"));
}

// A loop ended by next_key stands on the brace. The other branches are met when reading inside the
// object failed, and then the callers here return the inner error instead.
Result<void, Error> TextReader::end_object() {
  const auto p = skip_whitespace();
  if (!p) return Err(peek_error(kEofObject));
  if (*p == '}') {
    ++i_;
    return {};
  }
  if (*p == ',') return Err(peek_error("trailing comma"));
  return Err(peek_error("trailing characters"));
}

// Recurses for arrays and objects; enter bounds the depth and with it the use of the call stack.
Result<Value, Error> TextReader::parse_value() {
  const auto p = skip_whitespace();
  if (!p) return Err(peek_error(kEofValue));
  switch (*p) {
    case 'n':
      ++i_;
      if (auto r = parse_ident("ull"); !r) return Err(std::move(r).error());
      return Value();
    case 't':
      ++i_;
      if (auto r = parse_ident("rue"); !r) return Err(std::move(r).error());
      return Value(true);
    case 'f':
      ++i_;
      if (auto r = parse_ident("alse"); !r) return Err(std::move(r).error());
      return Value(false);
    case '"': {
      ++i_;
      auto s = parse_string_body();
      if (!s) return Err(std::move(s).error());
      return Value(std::move(s).value());
    }
    case '[': {
      if (auto r = enter(); !r) return Err(std::move(r).error());
      // Elements wait on a shared stack so that each array is allocated once, at its final size.
      const std::size_t base = pending_.size();
      bool first = true;
      Result<void, Error> inner;
      // For [1,[2,3]] the outer array has base 0 and pushes 1. The inner one has base 1, pushes 2
      // and 3, takes them off again and is itself pushed at index 1.
      while (true) {
        auto more = next_element(first);
        if (!more) {
          inner = Err(std::move(more).error());
          break;
        }
        if (!*more) break;
        auto v = parse_value();
        if (!v) {
          inner = Err(std::move(v).error());
          break;
        }
        pending_.push_back(std::move(v).value());
      }
      leave();
      // Runs even when an element failed, as it may consume the bracket and so settles the
      // position that fix gives to an error without one.
      auto closed = end_array();
      if (!inner || !closed) {
        // Drops the elements of the failed array, so the stack is back at the height it had on
        // entry.
        pending_.resize(base);
        if (!inner) return Err(fix(std::move(inner).error()));
        return Err(std::move(closed).error());
      }
      // Made from the index only now, because the pushes above may have moved the storage and left
      // an earlier iterator dangling.
      const auto from = pending_.begin() + static_cast<std::ptrdiff_t>(base);
      Array items(std::make_move_iterator(from), std::make_move_iterator(pending_.end()));
      pending_.erase(from, pending_.end());
      return Value(std::move(items));
    }
    case '{': {
      if (auto r = enter(); !r) return Err(std::move(r).error());
      Object members;
      bool first = true;
      Result<void, Error> inner;
      while (true) {
        auto more = next_key(first);
        if (!more) {
          inner = Err(std::move(more).error());
          break;
        }
        if (!*more) break;
        ++i_;  // opening quote
        auto k = parse_string_body();
        if (!k) {
          inner = Err(std::move(k).error());
          break;
        }
        if (auto c = parse_colon(); !c) {
          inner = Err(std::move(c).error());
          break;
        }
        auto v = parse_value();
        if (!v) {
          inner = Err(std::move(v).error());
          break;
        }
        // A repeated key replaces the earlier value, so the last one counts.
        members.insert_or_assign(std::move(k).value(), std::move(v).value());
      }
      leave();
      auto closed = end_object();
      if (!inner) return Err(fix(std::move(inner).error()));
      if (!closed) return Err(std::move(closed).error());
      return Value(std::move(members));
    }
    default:
      if (*p == '-' || is_digit(*p)) {
        auto n = parse_number();
        if (!n) return Err(std::move(n).error());
        return n->to_value();
      }
      return Err(peek_error("expected value"));
  }
}

// Checks one value and moves past it without building arrays or objects. It recurses through
// enter, so unlike skip_value it fails on nesting beyond the limit.
Result<void, Error> TextReader::pass_value() {
  std::string scratch;  // holds a string only when it has escapes
  const auto p = skip_whitespace();
  if (!p) return Err(peek_error(kEofValue));
  if (*p != '[' && *p != '{') {
    if (*p == '"') {
      ++i_;
      if (auto s = parse_string_view(scratch); !s) return Err(std::move(s).error());
      return {};
    }
    if (*p == '-' || is_digit(*p)) {
      if (auto n = parse_number(); !n) return Err(std::move(n).error());
      return {};
    }
    // Only null, true, false and wrong characters get here, so no container is built and
    // parse_value supplies the errors.
    if (auto v = parse_value(); !v) return Err(std::move(v).error());
    return {};
  }
  const bool array = *p == '[';
  if (auto r = enter(); !r) return r;
  bool first = true;
  Result<void, Error> inner;
  while (true) {
    auto more = array ? next_element(first) : next_key(first);
    if (!more) {
      inner = Err(std::move(more).error());
      break;
    }
    if (!*more) break;
    if (!array) {
      ++i_;  // opening quote
      if (auto k = parse_string_view(scratch); !k) {
        inner = Err(std::move(k).error());
        break;
      }
      // The error is kept in inner and the loop left with break, so that leave still runs.
      if (inner = parse_colon(); !inner) break;
    }
    if (inner = pass_value(); !inner) break;
  }
  leave();
  auto closed = array ? end_array() : end_object();
  if (!inner) return Err(fix(std::move(inner).error()));
  return closed;
}

Result<void, Error> TextReader::skip_value() {
  // Iterative, so that skipped values are not bound by the nesting limit.
  std::string nest;
  std::string scratch;  // holds a string only when it has escapes
  while (true) {
    const auto p = skip_whitespace();
    if (!p) return Err(peek_error(kEofValue));
    // In this switch break means that a value is complete, while continue goes back to read the
    // first value inside a container just opened.
    switch (*p) {
      case 'n':
        ++i_;
        if (auto r = parse_ident("ull"); !r) return r;
        break;
      case 't':
        ++i_;
        if (auto r = parse_ident("rue"); !r) return r;
        break;
      case 'f':
        ++i_;
        if (auto r = parse_ident("alse"); !r) return r;
        break;
      case '"': {
        ++i_;
        auto s = parse_string_view(scratch);
        if (!s) return Err(std::move(s).error());
        break;
      }
      case '[':
        ++i_;
        if (skip_whitespace() == ']') {
          ++i_;
          break;
        }
        // One character per open container, innermost last: {"a":[1,2]} grows nest to {[ and each
        // closing bracket takes one off. Empty containers are complete at once and are not pushed.
        nest += '[';
        continue;
      case '{': {
        ++i_;
        auto q = skip_whitespace();
        if (q == '}') {
          ++i_;
          break;
        }
        if (!q) return Err(peek_error(kEofObject));
        if (*q != '"') return Err(peek_error("key must be a string"));
        ++i_;
        // The first key and its colon are read here and later ones after each comma below, so the
        // top of the outer loop expects a value in either kind of container.
        if (auto k = parse_string_view(scratch); !k) return Err(std::move(k).error());
        if (auto c = parse_colon(); !c) return c;
        nest += '{';
        continue;
      }
      default:
        if (*p == '-' || is_digit(*p)) {
          if (auto n = parse_number(); !n) return Err(std::move(n).error());
          break;
        }
        return Err(peek_error("expected value"));
    }
    // A value is complete: close containers or move to the next element.
    while (true) {
      // The outermost value is finished, and the cursor stands right behind it.
      if (nest.empty()) return {};
      const auto q = skip_whitespace();
      if (nest.back() == '[') {
        if (!q) return Err(peek_error(kEofList));
        if (*q == ']') {
          ++i_;
          nest.pop_back();
          continue;
        }
        if (*q != ',') return Err(peek_error("expected `,` or `]`"));
        ++i_;
        // Otherwise the next element follows, or the text has ended, which the top of the outer
        // loop reports.
        if (skip_whitespace() == ']') return Err(peek_error("trailing comma"));
        break;
      }
      if (!q) return Err(peek_error(kEofObject));
      if (*q == '}') {
        ++i_;
        nest.pop_back();
        continue;
      }
      if (*q != ',') return Err(peek_error("expected `,` or `}`"));
      ++i_;
      const auto k = skip_whitespace();
      if (k == '}') return Err(peek_error("trailing comma"));
      if (!k) return Err(peek_error(kEofValue));
      if (*k != '"') return Err(peek_error("key must be a string"));
      ++i_;
      if (auto s = parse_string_view(scratch); !s) return Err(std::move(s).error());
      if (auto c = parse_colon(); !c) return c;
      break;
    }
  }
}

// Call it after the last value; the cursor may have only white space left before it.
Result<void, Error> TextReader::end() {
  if (skip_whitespace()) return Err(peek_error("trailing characters"));
  return {};
}

// Reads the text as a single value; through end, the text 1 2 is an error and not 1.
Result<Value, Error> parse(std::string_view text) {
  TextReader r(text);
  auto v = r.parse_value();
  if (!v) return v;
  if (auto e = r.end(); !e) return Err(std::move(e).error());
  return v;
}

}  // namespace ostrel::json
