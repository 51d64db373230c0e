/*
 * Starts one tool service on first use and gives each GathrService its own WebSocket connection to
 * it. A request built by ask goes through exchange as text, and an unchanged answer becomes null
 * rather than a parsed reply.
 */
#include "gathr_service.h"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

#include "json/text_reader.h"
#include "json/writer.h"
#include "support/ws_client.h"
#include "ws/ws_server.h"

namespace ostrel::test {
namespace {

// Initialization of the static runs once. If the start throws, the next call tries again.
ws::BackgroundService& background_service() {
  static const std::unique_ptr<ws::BackgroundService> service = [] {
    auto started = ws::BackgroundService::start(0);
    if (!started) throw std::runtime_error("tool service did not start: " + started.error());
    return std::move(started).value();
  }();
  return *service;
}

}  // namespace

struct GathrService::Impl {
  std::optional<WsClient> client;
};

GathrService::GathrService() : impl_(std::make_unique<Impl>()) {
  auto client = WsClient::connect(background_service().port());
  if (!client) throw std::runtime_error("cannot connect: " + client.error());
  impl_->client.emplace(std::move(client).value());
}

GathrService::~GathrService() = default;

std::string GathrService::exchange(const std::string& text) {
  auto answer = impl_->client->request(text);
  EXPECT_TRUE(answer.ok()) << answer.error();
  return answer ? *answer : std::string();
}

json::Value GathrService::ask(std::string_view type, const json::Value& data) {
  json::Object request{{"type", std::string(type)}, {"prefix", "GATHR"}, {"data", data}};
  const std::string text = json::to_string(request);
  const std::string answer = exchange(text);
  // Compared before parsing, because an echoed request is valid JSON and would otherwise be handed
  // to the caller as a reply.
  if (answer == text) return nullptr;
  auto parsed = json::parse(answer);
  EXPECT_TRUE(parsed.ok()) << answer;
  return parsed ? *parsed : json::Value();
}

}  // namespace ostrel::test
