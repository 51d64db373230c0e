#pragma once
// Geometry of the alignment tool: boxes of point lists and the per-layer alignment offsets.
// Every formula is evaluated in its written order (this code is built without FP contraction).

#include <string_view>

#include "json/value.h"

namespace ostrel::handlers {

struct Bounds {
  double left;
  double right;
  double top;
  double bottom;
};

// left/top at +infinity, right/bottom at -infinity: what a missing or unreadable list gives.
Bounds empty_bounds();

// Any JSON number as a double; an absent value (nullptr) or any other kind gives 0.
double number_or_zero(const json::Value* v);

// Box of the point list under `value`'s key "points"; empty bounds when there is no such list or
// any element is not a pair of numbers.
Bounds points_bounds(const json::Value& value);

// An object with all four keys left/right/top/bottom gives those edges; anything else is read
// with `points_bounds`; absent (nullptr) gives the empty bounds.
Bounds source_bounds(const json::Value* source);

struct Delta {
  double dx;
  double dy;
};

Delta align_delta_to_frame(std::string_view mode, const Bounds& b, double frame_width,
                           double frame_height, double margin_x, double margin_y);

Delta align_delta_to_selection(std::string_view mode, const Bounds& b, const Bounds& selection,
                               double center_x, double center_y);

}  // namespace ostrel::handlers
