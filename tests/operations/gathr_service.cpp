#include "gathr_service.h"

#include <gtest/gtest.h>

#include "json/text_reader.h"
#include "json/writer.h"
#include "operations/gathr_operations/gathr_operations.h"

namespace ostrel::test {

struct GathrService::Impl {};

GathrService::GathrService() : impl_(nullptr) {}
GathrService::~GathrService() = default;

std::string GathrService::exchange(const std::string& text) {
  auto v = json::parse(text);
  if (!v || !v->is_object()) return text;
  const auto* type = v->find("type");
  const auto* data = v->find("data");
  if (!type || !type->is_string() || !data || data->is_null()) return text;
  std::optional<json::Value> reply;
  const std::string& t = type->as_string();
  if (t == "copyFonts") reply = operations::handle_copy_fonts(t, "GATHR", *data);
  if (t == "copyAssets") reply = operations::handle_copy_assets(t, "GATHR", *data);
  if (t == "writeReport") reply = operations::handle_write_report(t, "GATHR", *data);
  return reply ? json::to_string(*reply) : text;
}

json::Value GathrService::ask(std::string_view type, const json::Value& data) {
  json::Object request{{"type", std::string(type)}, {"prefix", "GATHR"}, {"data", data}};
  const std::string text = json::to_string(request);
  const std::string answer = exchange(text);
  if (answer == text) return nullptr;
  auto parsed = json::parse(answer);
  EXPECT_TRUE(parsed.ok()) << answer;
  return parsed ? *parsed : json::Value();
}

}  // namespace ostrel::test
