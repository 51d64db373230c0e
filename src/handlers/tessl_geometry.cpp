/*
 * Computes boxes around JSON points and the dx, dy shift that lines a box up with a frame or a
 * selection. A box comes first, from `source_bounds` or `points_bounds`, and then goes with a mode
 * name to one of the two delta functions. Bad input raises no error: an unreadable list becomes
 * the empty box, whose infinite edges can turn a delta into infinity or NaN, and an unknown mode
 * gives a zero delta.
 */
#include "handlers/tessl_geometry.h"

#include <cmath>
#include <limits>

namespace ostrel::handlers {

namespace {

enum class Mode { None, Left, Right, Horizontally, Top, Bottom, Vertically, Center };

// Whole, case-sensitive names only.
Mode mode_of(std::string_view name) {
  if (name == "alignLeft") return Mode::Left;
  if (name == "alignRight") return Mode::Right;
  if (name == "alignHorizontally") return Mode::Horizontally;
  if (name == "alignTop") return Mode::Top;
  if (name == "alignBottom") return Mode::Bottom;
  if (name == "alignVertically") return Mode::Vertically;
  if (name == "alignCenter") return Mode::Center;
  return Mode::None;
}

}  // namespace

// The edges start inverted so that the first point replaces them through fmin and fmax; a list
// without points leaves them as they are.
Bounds empty_bounds() {
  constexpr double inf = std::numeric_limits<double>::infinity();
  return {inf, -inf, inf, -inf};
}

double number_or_zero(const json::Value* v) {
  if (v == nullptr || !v->is_number()) return 0.0;
  return v->to_double();
}

Bounds points_bounds(const json::Value& value) {
  const json::Value* list = value.find("points");
  if (list == nullptr || !list->is_array()) return empty_bounds();
  // The list counts only as a whole: one bad point discards it.
  for (const auto& point : list->as_array()) {
    if (!point.is_array()) return empty_bounds();
    const auto& xy = point.as_array();
    if (xy.size() != 2 || !xy[0].is_number() || !xy[1].is_number()) return empty_bounds();
  }
  Bounds b = empty_bounds();
  for (const auto& point : list->as_array()) {
    const double x = point.as_array()[0].to_double();
    const double y = point.as_array()[1].to_double();
    b.left = std::fmin(b.left, x);
    b.right = std::fmax(b.right, x);
    b.top = std::fmin(b.top, y);
    b.bottom = std::fmax(b.bottom, y);
  }
  return b;
}

Bounds source_bounds(const json::Value* source) {
  if (source == nullptr) return empty_bounds();
  const json::Value* left = source->find("left");
  const json::Value* right = source->find("right");
  const json::Value* top = source->find("top");
  const json::Value* bottom = source->find("bottom");
  // Presence decides, not kind: with all four keys there, a null `left` is read as 0 and "points"
  // is not consulted.
  if (left && right && top && bottom) {
    return {number_or_zero(left), number_or_zero(right), number_or_zero(top),
            number_or_zero(bottom)};
  }
  return points_bounds(*source);
}

// The margins act as the frame's origin: Left brings the box's left edge to mx, Right brings its
// right edge to mx + w.
Delta align_delta_to_frame(std::string_view mode, const Bounds& b, double w, double h, double mx,
                           double my) {
  // With w = 100, mx = 0 and a box from 10 to 30 this is (100 - 30 - 10) * 0.5 = 30, so the box
  // lands on 40 to 60, centred in the frame.
  const double centre_x = mx + (((w - b.right) - b.left) * 0.5);
  const double centre_y = my + (((h - b.bottom) - b.top) * 0.5);
  switch (mode_of(mode)) {
    case Mode::Left:
      return {mx - b.left, 0.0};
    case Mode::Right:
      return {mx + (w - b.right), 0.0};
    case Mode::Horizontally:
      return {centre_x, 0.0};
    case Mode::Top:
      return {0.0, my - b.top};
    case Mode::Bottom:
      return {0.0, my + (h - b.bottom)};
    case Mode::Vertically:
      return {0.0, centre_y};
    case Mode::Center:
      return {centre_x, centre_y};
    case Mode::None:
      break;
  }
  return {0.0, 0.0};
}

Delta align_delta_to_selection(std::string_view mode, const Bounds& b, const Bounds& c, double cx,
                               double cy) {
  switch (mode_of(mode)) {
    case Mode::Left:
      return {c.left - b.left, 0.0};
    case Mode::Right:
      return {c.right - b.right, 0.0};
    case Mode::Horizontally:
      return {(((c.left + c.right) - b.left) - b.right) * 0.5, 0.0};
    case Mode::Top:
      return {0.0, c.top - b.top};
    case Mode::Bottom:
      return {0.0, c.bottom - b.bottom};
    case Mode::Vertically:
      return {0.0, (((c.top + c.bottom) - b.top) - b.bottom) * 0.5};
    case Mode::Center:
      // Aims the box's midpoint at cx, cy and leaves `c` unused, unlike the single-axis modes: a
      // box from 10 to 30 with cx = 50 gives 50 - 20 = 30.
      return {cx - ((b.left + b.right) * 0.5), cy - ((b.top + b.bottom) * 0.5)};
    case Mode::None:
      break;
  }
  return {0.0, 0.0};
}

}  // namespace ostrel::handlers
