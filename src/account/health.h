#pragma once
// Whether the maker's server answers at its root address.

#include <optional>
#include <string>
#include <string_view>

#include "json/record.h"

namespace ostrel::account {

struct ServerHealth {
  bool serverUp = false;
  // The client's error text when no answer came; null when one came, whatever its status.
  std::optional<std::string> error;
};
constexpr auto json_record(json::Tag<ServerHealth>) {
  using R = ServerHealth;
  return json::record<R>("ServerHealth", json::field("serverUp", &R::serverUp),
                         json::field("error", &R::error));
}

// GET base + "/" within 5 seconds. Never fails: every outcome is a result.
ServerHealth check_server_health(std::string_view api_base_url);

}  // namespace ostrel::account
