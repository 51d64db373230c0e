/*
 * Checks the arithmetic that turns layer shapes into bounds and bounds into the shift that aligns
 * a layer with a frame or a selection. JSON fragments are parsed and passed to the bounds
 * functions, while the delta functions get their boxes directly. Results are turned into text
 * before comparing, which lets one table hold ordinary numbers, infinities and nan. The last test
 * guards the rounding of single operations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "handlers/tessl_geometry.h"
#include "json/text_reader.h"
#include "json/writer.h"

namespace ostrel::handlers {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

// A fragment that does not parse is reported and replaced by a null value, so the remaining cases
// of the table still run.
json::Value parse(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? std::move(v).value() : json::Value();
}

// Doubles written the way replies write them, so that NaN, infinities and -0.0 compare exactly.
std::string show(double d) {
  // These are named before the writer sees them, so that a failed case tells nan, inf and -inf
  // apart. It also allows nan to be compared at all, since nan is not equal to itself as a number.
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
  std::string s;
  json::Writer(s).number(d);
  return s;
}
std::string show(const Bounds& b) {
  return show(b.left) + " " + show(b.right) + " " + show(b.top) + " " + show(b.bottom);
}
std::string show(const Delta& d) { return show(d.dx) + " " + show(d.dy); }

// Empty bounds are turned inside out, with left and top at inf and right at -inf, as the "none"
// cases of DeltaToFrame show.
const std::string kEmpty = show(empty_bounds());

TEST(Geometry, NumberOrZero) {
  const std::pair<const char*, double> cases[] = {
      {"2.5", 2.5},    {"-3", -3.0},  {"18446744073709551615", 18446744073709551615.0},
      {"\"12\"", 0.0}, {"true", 0.0}, {"null", 0.0},
      {"[1]", 0.0},    {"{}", 0.0},
  };
  for (const auto& [text, expected] : cases) {
    // There is no conversion between kinds: the text "12" and true both read as 0. The largest
    // 64-bit integer is accepted and rounded to the nearest double.
    const json::Value v = parse(text);
    EXPECT_EQ(number_or_zero(&v), expected) << text;
  }
  EXPECT_EQ(number_or_zero(nullptr), 0.0);
}

TEST(Geometry, PointsBounds) {
  const std::pair<const char*, std::string> cases[] = {
      {R"({"points":[[10,20],[30,5]]})", "10.0 30.0 5.0 20.0"},
      {R"({"points":[[10.0,20.0],[30.0,5.0]]})", "10.0 30.0 5.0 20.0"},
      {R"({"points":[[7,-1]]})", "7.0 7.0 -1.0 -1.0"},
      {R"({"points":[[1,2],[3,4],[1,2,3]]})", kEmpty},
      {R"({"points":[[1,2],[1]]})", kEmpty},
      {R"({"points":[[1,2],["1",2]]})", kEmpty},
      {R"({"points":[[1,2],{"x":1,"y":2}]})", kEmpty},
      {R"({"points":[[1,2],5]})", kEmpty},
      {R"({"points":[]})", kEmpty},
      {R"({"points":{"0":[1,2]}})", kEmpty},
      {R"({"points":"[[1,2]]"})", kEmpty},
      {R"({"points":null})", kEmpty},
      {R"({"left":0,"right":1,"top":0,"bottom":1})", kEmpty},
      {R"([[1,2]])", kEmpty},
      {"{}", kEmpty},
  };
  // One bad entry empties the whole result instead of being skipped. For [[10,20],[30,5]] the
  // edges are the smallest and largest of each coordinate, so left and right are 10 and 30, top
  // and bottom 5 and 20.
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(show(points_bounds(parse(text))), expected) << text;
  }
}

TEST(Geometry, SourceBounds) {
  const std::pair<const char*, std::string> cases[] = {
      {R"({"left":1,"right":2.5,"top":-3,"bottom":4})", "1.0 2.5 -3.0 4.0"},
      {R"({"left":"a","right":2,"top":null,"bottom":4})", "0.0 2.0 0.0 4.0"},
      {R"({"left":1,"right":2,"top":3,"bottom":4,"points":[[9,9]]})", "1.0 2.0 3.0 4.0"},
      {R"({"left":1,"right":2,"top":3,"points":[[9,8]]})", "9.0 9.0 8.0 8.0"},
      {R"({"left":1,"right":2,"top":3})", kEmpty},
      {R"({"points":[[0,1],[2,3]]})", "0.0 2.0 1.0 3.0"},
      {R"([[0,1],[2,3]])", kEmpty},
      {"5", kEmpty},
  };
  // The four edges count only if all four keys are there, and then they win over points. A present
  // edge of the wrong kind reads as 0, but with "bottom" missing the other three are ignored and
  // the points [[9,8]] give 9 9 8 8.
  for (const auto& [text, expected] : cases) {
    const json::Value v = parse(text);
    EXPECT_EQ(show(source_bounds(&v)), expected) << text;
  }
  EXPECT_EQ(show(source_bounds(nullptr)), kEmpty);
}

TEST(Geometry, DeltaToFrame) {
  const Bounds box{10, 30, 0, 20};
  const Bounds none = empty_bounds();
  const struct {
    const char* mode;
    Bounds b;
    double w, h, mx, my;
    std::string expected;
  } cases[] = {
      {"alignLeft", {40, 60, 0, 0}, 0, 0, 10, 0, "-30.0 0.0"},
      {"alignRight", {0, 480, 0, 0}, 500, 0, -10, 0, "10.0 0.0"},
      {"alignHorizontally", box, 100, 50, 1, 2, "31.0 0.0"},
      {"alignTop", box, 100, 50, 1, 2, "0.0 2.0"},
      {"alignBottom", box, 100, 50, 1, 2, "0.0 32.0"},
      {"alignVertically", box, 100, 50, 1, 2, "0.0 17.0"},
      {"alignCenter", box, 100, 50, 0, 0, "30.0 15.0"},
      {"aligntop", box, 100, 50, 1, 2, "0.0 0.0"},
      {"alignTop ", box, 100, 50, 1, 2, "0.0 0.0"},
      {"", box, 100, 50, 1, 2, "0.0 0.0"},
      {"alignLeft", none, 100, 50, 0, 0, "-inf 0.0"},
      {"alignRight", none, 100, 50, 0, 0, "inf 0.0"},
      {"alignHorizontally", none, 100, 50, 0, 0, "nan 0.0"},
      {"alignCenter", none, 100, 50, 0, 0, "nan nan"},
      {"alignTop", none, 100, 50, 0, 0, "0.0 -inf"},
  };
  // With box 10 to 30, width 100 and margin 1, alignHorizontally gives 1 + 50 - 20 = 31, and
  // alignRight is width plus margin minus the right edge. Modes must match exactly, so "aligntop"
  // and "alignTop " move nothing. For empty bounds, centring adds inf and -inf, which gives nan.
  for (const auto& c : cases) {
    EXPECT_EQ(show(align_delta_to_frame(c.mode, c.b, c.w, c.h, c.mx, c.my)), c.expected)
        << "'" << c.mode << "'";
  }
}

TEST(Geometry, DeltaToSelection) {
  const Bounds box{10, 30, 0, 20};
  const Bounds sel{0, 100, -10, 50};
  const struct {
    const char* mode;
    Bounds c;
    double cx, cy;
    std::string expected;
  } cases[] = {
      {"alignLeft", sel, 0, 0, "-10.0 0.0"},
      {"alignRight", sel, 0, 0, "70.0 0.0"},
      {"alignHorizontally", sel, 0, 0, "30.0 0.0"},
      {"alignTop", sel, 0, 0, "0.0 -10.0"},
      {"alignBottom", sel, 0, 0, "0.0 30.0"},
      {"alignVertically", sel, 0, 0, "0.0 10.0"},
      {"alignCenter", sel, 50, 50, "30.0 40.0"},
      {"alignCenter", empty_bounds(), 50, 50, "30.0 40.0"},
      {"aligntop", sel, 50, 50, "0.0 0.0"},
      {"alignTop ", sel, 50, 50, "0.0 0.0"},
      {"", sel, 50, 50, "0.0 0.0"},
  };
  // alignCenter uses the separate centre point, not the selection box: 50 - 20 = 30 and 50 - 10 =
  // 40, the same with empty bounds in place of sel. alignHorizontally uses the middle of the box,
  // again 50 - 20 = 30.
  for (const auto& c : cases) {
    EXPECT_EQ(show(align_delta_to_selection(c.mode, box, c.c, c.cx, c.cy)), c.expected)
        << "'" << c.mode << "'";
  }
}

// mX + (x * 0.5) where x is the smallest subnormal: the product rounds to 0 and the sum stays mX.
// A fused multiply-add would round the exact 1.5 ulp to 2 ulp instead.
TEST(Geometry, NoFusedMultiplyAdd) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  const Bounds origin{0, 0, 0, 0};
  // The box centre is 0, so each axis comes down to margin + size * 0.5 with both values tiny.
  const Delta frame = align_delta_to_frame("alignCenter", origin, tiny, tiny, tiny, tiny);
  EXPECT_EQ(frame.dx, tiny);
  EXPECT_EQ(frame.dy, tiny);
  // Left plus right is -tiny, so halving it rounds to -0.0 and nothing is left to add to the
  // centre.
  const Bounds b{-tiny, 0, -tiny, 0};
  const Delta sel = align_delta_to_selection("alignCenter", b, origin, tiny, tiny);
  // cx - ((left + right) * 0.5) = tiny - (-0.0) = tiny; fused it would be 2 * tiny.
  EXPECT_EQ(sel.dx, tiny);
  EXPECT_EQ(sel.dy, tiny);
}

}  // namespace
}  // namespace ostrel::handlers
