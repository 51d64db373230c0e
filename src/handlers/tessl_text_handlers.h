#pragma once
// The alignment tool's operations read straight from the request text. A point list can hold a
// million points and a batch a hundred thousand layers; the generic tree for them costs many
// times the text and more time than the work itself, so these keep only the numbers they need
// and write the reply as they go.
//
// For any valid JSON data they answer exactly as `handle_get_bounds`, `handle_frame_batch` and
// `handle_selection_batch` do for the parsed value, nullopt included.

#include <optional>
#include <string>
#include <string_view>

#include "json/text_reader.h"

namespace ostrel::handlers {

// Each reads one value, `data`, where the reader stands; the reader's nesting count goes on from
// where it is. The reply comes back as compact JSON text. nullopt also when the data is not valid
// JSON (or nests too deep); the reader is then left somewhere inside the value.
std::optional<std::string> get_bounds_from_text(std::string_view type, std::string_view prefix,
                                                json::TextReader& data);
std::optional<std::string> frame_batch_from_text(std::string_view type, std::string_view prefix,
                                                 json::TextReader& data);
std::optional<std::string> selection_batch_from_text(std::string_view type, std::string_view prefix,
                                                     json::TextReader& data);

}  // namespace ostrel::handlers
