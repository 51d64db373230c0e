#pragma once
// A reading or decoding failure: the reader's message and, for text, where it stopped.

#include <cstddef>
#include <string>

namespace ostrel::json {

struct Error {
  std::string message;
  // 0 when the failure was not found in text (decoding an already parsed value).
  std::size_t line = 0;
  std::size_t column = 0;

  // "message at line L column C" for text, the bare message otherwise.
  std::string to_string() const;
};

}  // namespace ostrel::json
