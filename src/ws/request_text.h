#pragma once
// A request's envelope read from its text without building its data: the data is looked at only
// once the request is known to reach a handler, and then by that handler's own reader.

#include <optional>
#include <string>
#include <string_view>

#include "json/text_reader.h"

namespace ostrel::ws {

struct RequestText {
  std::string type;
  std::string prefix;
  // A reader standing at the data, one level inside the request; nullopt when the data is
  // absent or null.
  std::optional<json::TextReader> data;
};

// The envelope as the request record reads it (object or array form), or nullopt when the text
// is no request. Everything but the data's nesting depth is checked here; whoever reads the data
// checks that, with the reader's own limit.
std::optional<RequestText> read_request(std::string_view text);

}  // namespace ostrel::ws
