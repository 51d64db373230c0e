/*
 * Forms addresses, fetches the token and flattens client failures to plain text, so callers handle
 * one error type.
 */
#include "account/server_call.h"

namespace ostrel::account {

// "host//" becomes "host", so appending a path that starts with "/" does not double the slash.
std::string base_url(std::string_view api_base_url) {
  while (api_base_url.ends_with('/')) api_base_url.remove_suffix(1);
  return std::string(api_base_url);
}

std::string api_url(std::string_view api_base_url, std::string_view path) {
  return base_url(api_base_url) + "/api/v1" + std::string(path);
}

std::string bearer_token(const Context& context) {
  // Calling an empty std::function throws, so a context without this callback counts as having no
  // identity.
  if (!context.stored_token) return {};
  auto token = context.stored_token();
  return token ? std::move(token).value() : std::string();
}

net::Header authorization(std::string_view token) {
  return {"Authorization", "Bearer " + std::string(token)};
}

std::optional<std::string> status_error(int status) {
  if (status == 401) return "UNAUTHORIZED";
  if (status == 429) return "RATE_LIMITED";
  // 401 and 429 also match this range test, so they must be handled first.
  if (status < 200 || status > 299) return "SERVER_ERROR";
  return std::nullopt;
}

Result<net::Response> send_request(const net::Request& request) {
  auto response = net::send(request);
  if (!response) return Err(response.error().text());
  return std::move(response).value();
}

}  // namespace ostrel::account
