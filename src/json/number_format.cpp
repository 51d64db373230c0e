/*
 * Writes finite doubles as their shortest round-trip decimal text, in plain or exponent form
 * depending on size.
 */
#include "json/number_format.h"

#include <charconv>
#include <cmath>

namespace ostrel::json {

void append_double(std::string& out, double d) {
  if (d == 0.0) {
    out += std::signbit(d) ? "-0.0" : "0.0";
    return;
  }
  // Shortest digits and their exponent, then laid out like the reply format wants.
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  const char* p = buf;
  if (*p == '-') {
    out += '-';
    ++p;
  }
  char digits[20];
  int n = 0;
  const char* e = p;
  while (*e != 'e') {
    if (*e != '.') digits[n++] = *e;
    ++e;
  }
  int exp10 = 0;
  // from_chars accepts no leading plus sign, so it is stepped over.
  std::from_chars(e + 1 + (e[1] == '+'), res.ptr, exp10);
  // Value = 0.d1d2...dn * 10^kk
  const int kk = exp10 + 1;
  const int k = kk - n;
  // 1500 has digits 15 and kk = 4, giving 1500.0; 12.5 has 125 and kk = 2, so the point falls
  // inside the digits.
  if (k >= 0 && kk <= 16) {
    out.append(digits, n);
    out.append(static_cast<std::size_t>(kk - n), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out.append(digits, kk);
    out += '.';
    out.append(digits + kk, n - kk);
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out.append(digits, n);
  } else {
    // Outside the plain range: 1e16 has kk = 17 and prints as 1e16, while 1e-5 has kk = -4 and
    // still prints as 0.00001.
    out += digits[0];
    if (n > 1) {
      out += '.';
      out.append(digits + 1, n - 1);
    }
    out += 'e';
    char eb[8];
    auto er = std::to_chars(eb, eb + sizeof eb, kk - 1);
    out.append(eb, er.ptr);
  }
}

std::string format_double(double d) {
  std::string s;
  append_double(s, d);
  return s;
}

}  // namespace ostrel::json
