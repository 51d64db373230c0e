/*
 * Turns one short request to the server's root into a plain value, folding a failed send into it.
 */
#include "account/health.h"

#include <chrono>

#include "account/server_call.h"

namespace ostrel::account {

ServerHealth check_server_health(std::string_view api_base_url) {
  net::Request request;
  request.url = base_url(api_base_url) + "/";
  request.timeout = std::chrono::seconds(5);
  request.head_only = true;  // the answer's body is never read
  auto response = net::send(request);
  if (!response) return {false, response.error().text()};
  // An unsuccessful answer still leaves `error` null; only a failed send sets it.
  return {response->success(), std::nullopt};
}

}  // namespace ostrel::account
