#include "ws/routing.h"

#include <utility>

#include "handlers/tessl_handlers.h"
#include "json/writer.h"
#include "operations/gathr_operations/gathr_operations.h"
#include "ws/text_routes.h"

namespace ostrel::ws {

namespace {

constexpr Route kRoutes[] = {
    // Collect-files tool.
    {"GATHR", "copyFonts", &operations::handle_copy_fonts},
    {"GATHR", "copyAssets", &operations::handle_copy_assets},
    {"GATHR", "writeReport", &operations::handle_write_report},

    // Alignment tool.
    {"TESSL", "getBounds", &handlers::handle_get_bounds},
    {"TESSL", "calculateDeltaForFrameBatch", &handlers::handle_frame_batch},
    {"TESSL", "calculateDeltaForSelectionBatch", &handlers::handle_selection_batch},
};

}  // namespace

std::span<const Route> routes() { return kRoutes; }

Handler find_handler(std::string_view prefix, std::string_view type) {
  for (const Route& r : kRoutes) {
    if (r.prefix == prefix && r.type == type) return r.handler;
  }
  return nullptr;
}

std::optional<std::string> answer_text(std::string_view text) {
  if (auto reply = answer_straight(text)) return reply;
  auto request = json::from_text<GenericRequest>(text);
  if (!request || !request->data) return std::nullopt;
  const Handler handler = find_handler(request->prefix, request->type);
  if (handler == nullptr) return std::nullopt;
  auto reply =
      handler(std::move(request->type), std::move(request->prefix), std::move(*request->data));
  if (!reply) return std::nullopt;
  return json::to_string(*reply);
}

}  // namespace ostrel::ws
