#pragma once
// A call context aimed at a local test server, with or without a stored token.

#include <optional>
#include <string>

#include "account/context.h"
#include "support/http_server.h"

namespace ostrel::account::test_fixtures {

inline Context context_for(std::string base_url, std::optional<std::string> token) {
  Context c;
  c.api_base_url = std::move(base_url);
  c.stored_token = [token]() -> Result<std::string> {
    if (token) return *token;
    return Err("duvuv.json not found");
  };
  return c;
}

}  // namespace ostrel::account::test_fixtures
