#pragma once
// The two batch operations read straight from the request text. A batch can carry a hundred
// thousand layers; building the generic tree for it costs more than the work itself, so these
// keep only the numbers each layer needs and write the reply in one pass.
//
// For any valid JSON data they answer exactly as `handle_frame_batch` and
// `handle_selection_batch` do for the parsed value, nullopt included.

#include <optional>
#include <string>
#include <string_view>

#include "json/text_reader.h"

namespace ostrel::handlers {

// Both read one value, `data`, where the reader stands; the reader's nesting count goes on from
// where it is. The reply comes back as compact JSON text. nullopt also when the text is not
// valid JSON; the reader is then left somewhere inside the value.
std::optional<std::string> frame_batch_from_text(std::string_view type, json::TextReader& data);
std::optional<std::string> selection_batch_from_text(std::string_view type, json::TextReader& data);

}  // namespace ostrel::handlers
