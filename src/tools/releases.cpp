#include "tools/releases.h"

#include "account/server_call.h"
#include "net/url_encode.h"

namespace ostrel::tools {

Result<ReleasesResponse> get_releases(const account::Context& context, std::string_view prefix) {
  net::Request request;
  // Encoded so that a prefix can never add or change query parameters.
  request.url = account::api_url(context.api_base_url,
                                 "/tools/releases?prefix=" + net::percent_encode(prefix));
  const std::string token = account::bearer_token(context);
  request.headers = {account::authorization(token)};
  auto response = account::send_request(request);
  if (!response) return Err(std::move(response).error());
  return account::decode_success<ReleasesResponse>(*response);
}

}  // namespace ostrel::tools
