#pragma once
// The loyalty-discount request: order details to the server, its verdict back to the page.

#include <optional>
#include <string>
#include <string_view>

#include "account/context.h"
#include "base/result.h"
#include "json/record.h"
#include "json/value.h"

namespace ostrel::account {

struct SubmitLoyaltyResponse {
  json::Value data;  // null when absent
  // Null when the server accepted the request, otherwise its code (NOT_FOUND, ...).
  std::optional<std::string> error;
};
constexpr auto json_record(json::Tag<SubmitLoyaltyResponse>) {
  using R = SubmitLoyaltyResponse;
  return json::record<R>("SubmitLoyaltyResponse",
                         json::Field<R, json::Value>{"data", &R::data, json::Presence::Optional},
                         json::field("error", &R::error));
}

// POST base + "/api/v1/loyalty" with the bearer token and {"email", "orderName", "orderNumber"}.
// A 2xx answer is a success whatever its `error` says.
Result<SubmitLoyaltyResponse> submit_loyalty(const Context& context, std::string_view order_number,
                                             std::string_view order_name, std::string_view email);

}  // namespace ostrel::account
