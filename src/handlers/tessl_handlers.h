#pragma once
// The alignment tool's operations on the local tool service. Each takes the request's type,
// prefix and data (never null) and returns the reply object, or nothing when the request lacks
// what the operation needs (the service then echoes the request).

#include <optional>
#include <string>

#include "json/value.h"

namespace ostrel::handlers {

// "getBounds": the box of data's "points"; always answers.
std::optional<json::Value> handle_get_bounds(std::string type, std::string prefix,
                                             json::Value data);
// "calculateDeltaForFrameBatch": per layer, the offset that aligns it to the frame.
std::optional<json::Value> handle_frame_batch(std::string type, std::string prefix,
                                              json::Value data);
// "calculateDeltaForSelectionBatch": per layer, the offset that aligns it to the selection.
std::optional<json::Value> handle_selection_batch(std::string type, std::string prefix,
                                                  json::Value data);

}  // namespace ostrel::handlers
