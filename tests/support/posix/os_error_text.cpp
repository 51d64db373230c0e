/*
 * Builds the text from strerror, so code 2 on Linux reads "No such file or directory (os error
 * 2)".
 */
#include "support/os_error_text.h"

#include <cstring>

namespace ostrel::test {

std::string os_error_text(int code) {
  return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

bool running_under_wine() { return false; }

}  // namespace ostrel::test
