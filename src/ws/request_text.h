#pragma once
// The request envelope read straight from the text: type and prefix, and the data handed over
// where it stands, so that nothing of a request is built that no handler reads.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "json/text_reader.h"

namespace ostrel::ws {

// Whether some operation answers this prefix and type.
using RouteCheck = std::function<bool(std::string_view prefix, std::string_view type)>;

// Reads the data where the reader stands (one level inside the request) and returns the reply,
// or nullopt to echo the request (no reply, or data that is not valid JSON or nests too deep).
using DataAnswer = std::function<std::optional<std::string>(
    std::string_view prefix, std::string_view type, json::TextReader& data)>;

// The reply to the request in `text`, read as the request record reads it (object or array
// form), or nullopt when it is echoed: not a request, no data (absent or null), no route, or
// no reply. Stops reading as soon as the answer is an echo whatever follows; a reply counts
// only once the whole text has checked out.
std::optional<std::string> answer_request(std::string_view text, const RouteCheck& routed,
                                          const DataAnswer& answer);

}  // namespace ostrel::ws
