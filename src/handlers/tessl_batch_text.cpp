#include "handlers/tessl_batch_text.h"

#include <cmath>
#include <utility>
#include <vector>

#include "handlers/tessl_geometry.h"
#include "json/writer.h"

namespace ostrel::handlers {

namespace {

// Every container is entered and left through the reader's own steps, so the text passes or
// fails exactly as it would when parsed into a tree (nesting limit included). Anything off the
// common shape is parsed into a value and read by the same functions the tree handlers use.

bool at(json::TextReader& r, unsigned char c) {
  const auto p = r.skip_whitespace();
  return p && *p == c;
}

bool read_value(json::TextReader& r, json::Value& out) {
  auto v = r.parse_value();
  if (!v) return false;
  out = std::move(v).value();
  return true;
}

bool skip(json::TextReader& r) {
  json::Value ignored;
  return read_value(r, ignored);
}

bool read_number_or_zero(json::TextReader& r, double& out) {
  json::Value v;
  if (!read_value(r, v)) return false;
  out = number_or_zero(&v);
  return true;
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
    auto key = r.parse_string_body();
    if (!key || !r.parse_colon() || !member(std::string_view(*key))) {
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
  if (!at(r, '[')) return skip(r);
  Bounds b = empty_bounds();
  bool valid = true;
  const bool ok = read_array(r, [&] {
    if (!at(r, '[')) {
      valid = false;
      return skip(r);
    }
    double xy[2] = {0.0, 0.0};
    std::size_t n = 0;
    bool numbers = true;
    const bool pair_ok = read_array(r, [&] {
      json::Value v;
      if (!read_value(r, v)) return false;
      if (n < 2) {
        if (v.is_number()) {
          xy[n] = v.to_double();
        } else {
          numbers = false;
        }
      }
      ++n;
      return true;
    });
    if (n != 2 || !numbers) valid = false;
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

// A layer's box as `source_bounds` reads it: the four edges when all are given, else the list
// under "points".
bool read_source(json::TextReader& r, Bounds& out) {
  if (!at(r, '{')) {
    json::Value v;
    if (!read_value(r, v)) return false;
    out = source_bounds(&v);
    return true;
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
    return skip(r);
  });
  if (!ok) return false;
  out = given[0] && given[1] && given[2] && given[3] ? Bounds{edge[0], edge[1], edge[2], edge[3]}
                                                     : listed;
  return true;
}

struct FrameLayer {
  Bounds box = empty_bounds();
  double margin_x = 0.0;
  double margin_y = 0.0;
  json::Value layer_index;
};

struct SelectionLayer {
  Bounds box = empty_bounds();
  Bounds selection = empty_bounds();
  double center_x = 0.0;
  double center_y = 0.0;
  json::Value layer_index;
};

// A layer that is not an object reads as an object without keys.
template <class Layer, class F>
bool read_layer(json::TextReader& r, Layer& layer, F&& member) {
  if (!at(r, '{')) return skip(r);
  return read_object(r, [&](std::string_view key) {
    if (key == "points") return read_source(r, layer.box);
    if (key == "layerIndex") return read_value(r, layer.layer_index);
    return member(key);
  });
}

bool read_frame_layer(json::TextReader& r, FrameLayer& layer) {
  return read_layer(r, layer, [&](std::string_view key) {
    if (key == "frameMarginX") return read_number_or_zero(r, layer.margin_x);
    if (key == "frameMarginY") return read_number_or_zero(r, layer.margin_y);
    return skip(r);
  });
}

bool read_selection_layer(json::TextReader& r, SelectionLayer& layer) {
  return read_layer(r, layer, [&](std::string_view key) {
    if (key == "combined") return read_source(r, layer.selection);
    if (key == "center") {
      json::Value v;
      if (!read_value(r, v)) return false;
      layer.center_x = 0.0;
      layer.center_y = 0.0;
      if (v.is_array() && v.as_array().size() == 2) {
        layer.center_x = number_or_zero(&v.as_array()[0]);
        layer.center_y = number_or_zero(&v.as_array()[1]);
      }
      return true;
    }
    return skip(r);
  });
}

template <class Layer>
struct Batch {
  bool has_id = false;
  json::Value request_id;
  std::string mode;
  std::vector<Layer> layers;
};

// The members both batches read; `member(key)` reads the others.
template <class Layer, class ReadLayer, class F>
bool read_batch(json::TextReader& r, Batch<Layer>& batch, ReadLayer read_one, F&& member) {
  if (!at(r, '{')) return false;  // no "requestId", so no reply
  return read_object(r, [&](std::string_view key) {
    if (key == "requestId") {
      batch.has_id = true;
      return read_value(r, batch.request_id);
    }
    if (key == "key") {
      json::Value v;
      if (!read_value(r, v)) return false;
      batch.mode = v.is_string() ? std::move(v.as_string()) : std::string();
      return true;
    }
    if (key == "requests") {
      batch.layers.clear();
      if (!at(r, '[')) return skip(r);
      return read_array(r, [&] { return read_one(r, batch.layers.emplace_back()); });
    }
    return member(key);
  });
}

// {"requestId":…,"results":[{"delta":[dx,dy],"layerIndex":…},…],"type":…}, keys in byte order.
template <class Layer, class DeltaOf>
std::string write_reply(std::string_view type, const Batch<Layer>& batch, DeltaOf delta_of) {
  std::string out;
  out.reserve(64 * batch.layers.size() + type.size() + 64);
  json::Writer w(out);
  w.begin_object();
  w.key("requestId");
  w.value(batch.request_id);
  w.key("results");
  w.begin_array();
  for (const Layer& layer : batch.layers) {
    const Delta d = delta_of(layer);
    w.begin_object();
    w.key("delta");
    w.begin_array();
    w.number(d.dx);
    w.number(d.dy);
    w.end_array();
    w.key("layerIndex");
    w.value(layer.layer_index);
    w.end_object();
  }
  w.end_array();
  w.key("type");
  w.string(type);
  w.end_object();
  return out;
}

}  // namespace

std::optional<std::string> frame_batch_from_text(std::string_view type, json::TextReader& r) {
  Batch<FrameLayer> batch;
  double width = 0.0;
  double height = 0.0;
  const bool ok = read_batch(r, batch, read_frame_layer, [&](std::string_view key) {
    if (key == "frameWidth") return read_number_or_zero(r, width);
    if (key == "frameHeight") return read_number_or_zero(r, height);
    return skip(r);
  });
  if (!ok || !batch.has_id) return std::nullopt;
  return write_reply(type, batch, [&](const FrameLayer& l) {
    return align_delta_to_frame(batch.mode, l.box, width, height, l.margin_x, l.margin_y);
  });
}

std::optional<std::string> selection_batch_from_text(std::string_view type, json::TextReader& r) {
  Batch<SelectionLayer> batch;
  const bool ok =
      read_batch(r, batch, read_selection_layer, [&](std::string_view) { return skip(r); });
  if (!ok || !batch.has_id) return std::nullopt;
  return write_reply(type, batch, [&](const SelectionLayer& l) {
    return align_delta_to_selection(batch.mode, l.box, l.selection, l.center_x, l.center_y);
  });
}

}  // namespace ostrel::handlers
