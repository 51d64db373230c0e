#include "handlers/tessl_text_handlers.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "handlers/tessl_geometry.h"
#include "json/number_format.h"
#include "json/writer.h"

namespace ostrel::handlers {

namespace {

// Every container is entered and left through the reader's own steps, and every value that is
// not needed is passed with the same checks, so the text passes or fails exactly as it would
// when parsed into a tree (nesting limit included).

bool at(json::TextReader& r, unsigned char c) {
  const auto p = r.skip_whitespace();
  return p && *p == c;
}

bool at_number(json::TextReader& r) {
  const auto p = r.skip_whitespace();
  return p && (*p == '-' || (*p >= '0' && *p <= '9'));
}

bool pass(json::TextReader& r) { return static_cast<bool>(r.pass_value()); }

bool read_value(json::TextReader& r, json::Value& out) {
  auto v = r.parse_value();
  if (!v) return false;
  out = std::move(v).value();
  return true;
}

// A number as a double; `numeric` false (and 0) for any other value.
bool read_number(json::TextReader& r, double& out, bool& numeric) {
  out = 0.0;
  numeric = at_number(r);
  if (!numeric) return pass(r);
  auto n = r.parse_number();
  if (!n) return false;
  out = n->to_double();
  return true;
}

bool read_number_or_zero(json::TextReader& r, double& out) {
  bool numeric = false;
  return read_number(r, out, numeric);
}

// The reader stands at '['; `element()` reads one element.
template <class F>
bool read_array(json::TextReader& r, F&& element) {
  if (!r.enter()) return false;
  bool first = true;
  bool ok = true;
  while (true) {
    auto more = r.next_element(first);
    if (!more || (*more && !element())) {
      ok = false;
      break;
    }
    if (!*more) break;
  }
  r.leave();
  return ok && static_cast<bool>(r.end_array());
}

// The reader stands at '{'; `member(key)` reads the value of one member. A key given twice is
// read twice, so the last one wins as in the tree.
template <class F>
bool read_object(json::TextReader& r, F&& member) {
  if (!r.enter()) return false;
  bool first = true;
  bool ok = true;
  while (true) {
    auto more = r.next_key(first);
    if (!more) {
      ok = false;
      break;
    }
    if (!*more) break;
    r.eat();  // opening quote
    std::string scratch;
    auto key = r.parse_string_view(scratch);
    if (!key || !r.parse_colon() || !member(*key)) {
      ok = false;
      break;
    }
  }
  r.leave();
  return ok && static_cast<bool>(r.end_object());
}

// A list of [x, y] pairs as `points_bounds` reads it: one bad point voids the whole list.
bool read_points(json::TextReader& r, Bounds& out) {
  out = empty_bounds();
  if (!at(r, '[')) return pass(r);
  Bounds b = empty_bounds();
  bool valid = true;
  const bool ok = read_array(r, [&] {
    if (!at(r, '[')) {
      valid = false;
      return pass(r);
    }
    double xy[2] = {0.0, 0.0};
    std::size_t n = 0;
    const bool pair_ok = read_array(r, [&] {
      double v = 0.0;
      bool numeric = false;
      if (!read_number(r, v, numeric)) return false;
      if (n < 2) xy[n] = v;
      if (!numeric) valid = false;
      ++n;
      return true;
    });
    if (n != 2) valid = false;
    if (valid) {
      b.left = std::fmin(b.left, xy[0]);
      b.right = std::fmax(b.right, xy[0]);
      b.top = std::fmin(b.top, xy[1]);
      b.bottom = std::fmax(b.bottom, xy[1]);
    }
    return pair_ok;
  });
  if (valid) out = b;
  return ok;
}

// A box as `source_bounds` reads it: the four edges when all are given, else the list under
// "points".
bool read_source(json::TextReader& r, Bounds& out) {
  if (!at(r, '{')) {
    // Only an object has keys: whatever else it is gives the empty box.
    out = empty_bounds();
    return pass(r);
  }
  double edge[4] = {0.0, 0.0, 0.0, 0.0};
  bool given[4] = {false, false, false, false};
  Bounds listed = empty_bounds();
  const bool ok = read_object(r, [&](std::string_view key) {
    static constexpr std::string_view kEdges[4] = {"left", "right", "top", "bottom"};
    if (key == "points") return read_points(r, listed);
    for (int i = 0; i < 4; ++i) {
      if (key == kEdges[i]) {
        given[i] = true;
        return read_number_or_zero(r, edge[i]);
      }
    }
    return pass(r);
  });
  if (!ok) return false;
  out = given[0] && given[1] && given[2] && given[3] ? Bounds{edge[0], edge[1], edge[2], edge[3]}
                                                     : listed;
  return true;
}

void append_number(std::string& out, double d) {
  if (std::isfinite(d)) {
    json::append_double(out, d);
  } else {
    out += "null";
  }
}

void append_value(std::string& out, const json::Value& v) { json::Writer(out).value(v); }

// ---- getBounds --------------------------------------------------------------------------------

}  // namespace

std::optional<std::string> get_bounds_from_text(std::string_view type, std::string_view prefix,
                                                json::TextReader& r) {
  Bounds b = empty_bounds();
  bool has_id = false;
  json::Value id;
  if (at(r, '{')) {
    const bool ok = read_object(r, [&](std::string_view key) {
      if (key == "points") return read_points(r, b);
      if (key == "requestId") {
        has_id = true;
        return read_value(r, id);
      }
      return pass(r);
    });
    if (!ok) return std::nullopt;
  } else if (!pass(r)) {
    return std::nullopt;
  }
  // {"bounds":{…},"prefix":…,"requestId":…,"type":…}, keys in byte order.
  std::string out;
  out.reserve(160 + prefix.size() + type.size());
  out += R"({"bounds":{"bottom":)";
  append_number(out, b.bottom);
  out += R"(,"left":)";
  append_number(out, b.left);
  out += R"(,"right":)";
  append_number(out, b.right);
  out += R"(,"top":)";
  append_number(out, b.top);
  out += R"(},"prefix":)";
  json::append_quoted(out, prefix);
  if (has_id) {
    out += R"(,"requestId":)";
    append_value(out, id);
  }
  out += R"(,"type":)";
  json::append_quoted(out, type);
  out += '}';
  return out;
}

namespace {

// ---- batches ----------------------------------------------------------------------------------

// What a frame batch's layers are aligned by.
struct FrameSettings {
  std::string mode;
  double width = 0.0;
  double height = 0.0;
};

struct SelectionSettings {
  std::string mode;
};

bool read_mode(json::TextReader& r, std::string& mode) {
  mode.clear();
  if (!at(r, '"')) return pass(r);
  r.eat();
  auto s = r.parse_string_body();
  if (!s) return false;
  mode = std::move(s).value();
  return true;
}

// Reads a batch setting; nullopt when `key` names none.
std::optional<bool> read_setting(json::TextReader& r, std::string_view key, FrameSettings& s) {
  if (key == "key") return read_mode(r, s.mode);
  if (key == "frameWidth") return read_number_or_zero(r, s.width);
  if (key == "frameHeight") return read_number_or_zero(r, s.height);
  return std::nullopt;
}

std::optional<bool> read_setting(json::TextReader& r, std::string_view key, SelectionSettings& s) {
  if (key == "key") return read_mode(r, s.mode);
  return std::nullopt;
}

// One layer that is not an object reads as an object without keys. `member(key)` reads the keys
// other than "points" and "layerIndex"; false from it means the text is at fault.
template <class F>
bool read_layer(json::TextReader& r, Bounds& box, json::Value& layer_index, F&& member) {
  box = empty_bounds();
  layer_index = json::Value();
  if (!at(r, '{')) return pass(r);
  return read_object(r, [&](std::string_view key) {
    if (key == "points") return read_source(r, box);
    if (key == "layerIndex") return read_value(r, layer_index);
    return member(key);
  });
}

void append_result(std::string& out, const Delta& d, const json::Value& layer_index) {
  out += R"({"delta":[)";
  append_number(out, d.dx);
  out += ',';
  append_number(out, d.dy);
  out += R"(],"layerIndex":)";
  append_value(out, layer_index);
  out += '}';
}

bool append_layer(json::TextReader& r, const FrameSettings& s, std::string& out) {
  Bounds box;
  json::Value layer_index;
  double margin_x = 0.0;
  double margin_y = 0.0;
  const bool ok = read_layer(r, box, layer_index, [&](std::string_view key) {
    if (key == "frameMarginX") return read_number_or_zero(r, margin_x);
    if (key == "frameMarginY") return read_number_or_zero(r, margin_y);
    return pass(r);
  });
  if (!ok) return false;
  append_result(out, align_delta_to_frame(s.mode, box, s.width, s.height, margin_x, margin_y),
                layer_index);
  return true;
}

bool append_layer(json::TextReader& r, const SelectionSettings& s, std::string& out) {
  Bounds box;
  json::Value layer_index;
  Bounds selection = empty_bounds();
  double center[2] = {0.0, 0.0};
  const bool ok = read_layer(r, box, layer_index, [&](std::string_view key) {
    if (key == "combined") return read_source(r, selection);
    if (key == "center") {
      center[0] = center[1] = 0.0;
      if (!at(r, '[')) return pass(r);
      double xy[2] = {0.0, 0.0};
      std::size_t n = 0;
      if (!read_array(r, [&] {
            double v = 0.0;
            if (!read_number_or_zero(r, v)) return false;
            if (n < 2) xy[n] = v;
            ++n;
            return true;
          })) {
        return false;
      }
      // Exactly two entries, or the centre counts as absent.
      if (n == 2) {
        center[0] = xy[0];
        center[1] = xy[1];
      }
      return true;
    }
    return pass(r);
  });
  if (!ok) return false;
  append_result(out, align_delta_to_selection(s.mode, box, selection, center[0], center[1]),
                layer_index);
  return true;
}

// Writes the reply's head and one result per layer of the "requests" value where `r` stands
// (none when it is not an array); the tail follows once the whole batch is read.
template <class Settings>
bool append_results(json::TextReader& r, const json::Value& request_id, const Settings& s,
                    std::string& out) {
  out += R"({"requestId":)";
  append_value(out, request_id);
  out += R"(,"results":[)";
  if (!at(r, '[')) return pass(r);
  bool first = true;
  return read_array(r, [&] {
    if (!std::exchange(first, false)) out += ',';
    return append_layer(r, s, out);
  });
}

// {"requestId":…,"results":[{"delta":[dx,dy],"layerIndex":…},…],"type":…}, keys in byte order.
//
// The results are written while the layers are read, with the settings read so far; the batch
// object keeps no layers. When the settings or the id turn out to come later, or come again
// (the last one wins), the layers are read a second time with the final ones.
template <class Settings>
std::optional<std::string> batch_from_text(std::string_view type, json::TextReader& r) {
  if (!at(r, '{')) return std::nullopt;  // no "requestId", so no reply
  std::string out;
  // Room for a typical reply (about half the request's text); pages are taken only as written.
  out.reserve(r.remaining() / 2 + 64);
  Settings settings;
  bool has_id = false;
  json::Value request_id;
  std::optional<json::TextReader> requests;  // the last "requests" value
  bool written = false;                      // `out` holds results for what has been read
  bool again = false;                        // they must be written anew at the end
  const bool ok = read_object(r, [&](std::string_view key) {
    if (key == "requestId") {
      has_id = true;
      again = again || written;
      return read_value(r, request_id);
    }
    if (key == "requests") {
      requests = r;
      if (written || !has_id) {
        again = true;
        return pass(r);
      }
      written = true;
      return append_results(r, request_id, settings, out);
    }
    if (auto read = read_setting(r, key, settings)) {
      again = again || written;
      return *read;
    }
    return pass(r);
  });
  if (!ok || !has_id) return std::nullopt;
  if (!written || again) {
    out.clear();
    if (requests) {
      json::TextReader layers = *requests;
      if (!append_results(layers, request_id, settings, out)) return std::nullopt;
    } else {
      out += R"({"requestId":)";
      append_value(out, request_id);
      out += R"(,"results":[)";
    }
  }
  out += R"(],"type":)";
  json::append_quoted(out, type);
  out += '}';
  return out;
}

}  // namespace

std::optional<std::string> frame_batch_from_text(std::string_view type, std::string_view,
                                                 json::TextReader& r) {
  return batch_from_text<FrameSettings>(type, r);
}

std::optional<std::string> selection_batch_from_text(std::string_view type, std::string_view,
                                                     json::TextReader& r) {
  return batch_from_text<SelectionSettings>(type, r);
}

}  // namespace ostrel::handlers
