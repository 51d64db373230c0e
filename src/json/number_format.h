#pragma once
// Shortest round-trip text of a double, always with a fraction or an exponent: 3.0, 1e21, 1.5e-7.

#include <string>

namespace ostrel::json {

// Appends the finite value `d`; the caller writes non-finite values as null.
void append_double(std::string& out, double d);
std::string format_double(double d);

}  // namespace ostrel::json
