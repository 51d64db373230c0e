#pragma once
// What every call to the maker's server shares: how addresses are formed, the bearer token, the
// status-to-error mapping and the decoding of JSON answers.

#include <optional>
#include <string>
#include <string_view>

#include "account/context.h"
#include "base/result.h"
#include "json/record.h"
#include "net/http_client.h"

namespace ostrel::account {

// `api_base_url` without its trailing "/" characters.
std::string base_url(std::string_view api_base_url);
// base + "/api/v1" + `path`.
std::string api_url(std::string_view api_base_url, std::string_view path);

// The stored token, or the empty text when no identity can be read (which is no failure).
std::string bearer_token(const Context& context);
// "Authorization: Bearer <token>", sent even when the token is empty.
net::Header authorization(std::string_view token);
inline net::Header json_content_type() { return {"Content-Type", "application/json"}; }

// "UNAUTHORIZED" for 401, "RATE_LIMITED" for 429, "SERVER_ERROR" for any other status outside
// 200 to 299, nothing for a success.
std::optional<std::string> status_error(int status);

// The whole body as exactly one `T`, or the client's error text.
template <class T>
Result<T> decode_body(const net::Response& response) {
  if (response.body_error) return Err(response.body_error->text());
  auto decoded = json::from_text<T>(response.body);
  if (!decoded) return Err(net::decode_error_text(decoded.error().to_string()));
  return std::move(decoded).value();
}

// The status mapping first; the body is looked at only for a success.
template <class T>
Result<T> decode_success(const net::Response& response) {
  if (auto error = status_error(response.status)) return Err(std::move(*error));
  return decode_body<T>(response);
}

// Sends and gives the answer, or the client's error text.
Result<net::Response> send_request(const net::Request& request);

}  // namespace ostrel::account
