#pragma once
// Talks to the collect-files operations the way a panel does: over a WebSocket connection to the
// local tool service, one request text in, one text out.

#include <memory>
#include <string>
#include <string_view>

#include "json/value.h"

namespace ostrel::test {

class GathrService {
 public:
  // Connects to a service that runs in the background on a free port (one per test program).
  GathrService();
  ~GathrService();
  GathrService(const GathrService&) = delete;
  GathrService& operator=(const GathrService&) = delete;

  // Sends one text message and returns the one text message that comes back.
  std::string exchange(const std::string& text);

  // Sends {"type": type, "prefix": "GATHR", "data": data}. The reply parsed, or null when the
  // request came back unchanged (no handler answered it).
  json::Value ask(std::string_view type, const json::Value& data);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ostrel::test
