/*
 * Looks up a request's handler by prefix and type in a constant table and returns its reply as
 * JSON text. answer_text leaves the envelope to answer_request, which uses the first lambda to
 * check the route and the second to answer. answer_through_tree parses the whole request before it
 * looks for a route, and calls only the tree handler.
 */
#include "ws/routing.h"

#include <utility>

#include "handlers/tessl_handlers.h"
#include "handlers/tessl_text_handlers.h"
#include "json/writer.h"
#include "operations/gathr_operations/gathr_operations.h"
#include "ws/request_text.h"

namespace ostrel::ws {

namespace {

// A row without a fourth entry has a null text handler, so answer_text parses its data into a
// value first.
constexpr Route kRoutes[] = {
    // Collect-files tool.
    {"GATHR", "copyFonts", &operations::handle_copy_fonts},
    {"GATHR", "copyAssets", &operations::handle_copy_assets},
    {"GATHR", "writeReport", &operations::handle_write_report},

    // Alignment tool: point lists and batches can be large, so they are read from the text.
    {"TESSL", "getBounds", &handlers::handle_get_bounds, &handlers::get_bounds_from_text},
    {"TESSL", "calculateDeltaForFrameBatch", &handlers::handle_frame_batch,
     &handlers::frame_batch_from_text},
    {"TESSL", "calculateDeltaForSelectionBatch", &handlers::handle_selection_batch,
     &handlers::selection_batch_from_text},
};

std::optional<std::string> written(std::optional<json::Value> reply) {
  if (!reply) return std::nullopt;
  return json::to_string(*reply);
}

}  // namespace

std::span<const Route> routes() { return kRoutes; }

const Route* find_route(std::string_view prefix, std::string_view type) {
  for (const Route& r : kRoutes) {
    // Points into the constant table, so the result stays valid for the life of the program.
    if (r.prefix == prefix && r.type == type) return &r;
  }
  return nullptr;
}

std::optional<std::string> answer_text(std::string_view text) {
  return answer_request(
      text,
      [](std::string_view prefix, std::string_view type) {
        return find_route(prefix, type) != nullptr;
      },
      [](std::string_view prefix, std::string_view type,
         json::TextReader& data) -> std::optional<std::string> {
        // Not null: answer_request gets here only after the lambda above has found a route for the
        // same prefix and type.
        const Route* route = find_route(prefix, type);
        if (route->text) return route->text(type, prefix, data);
        auto value = data.parse_value();
        if (!value) return std::nullopt;
        return written(
            route->handler(std::string(type), std::string(prefix), std::move(value).value()));
      });
}

std::optional<std::string> answer_through_tree(std::string_view text) {
  auto request = json::from_text<GenericRequest>(text);
  if (!request || !request->data) return std::nullopt;
  // Looked up before the call below moves both strings out of the request.
  const Route* route = find_route(request->prefix, request->type);
  if (route == nullptr) return std::nullopt;
  return written(route->handler(std::move(request->type), std::move(request->prefix),
                                std::move(*request->data)));
}

}  // namespace ostrel::ws
