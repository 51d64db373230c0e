/*
 * Submits order details under the stored identity and returns the server's verdict. The token is
 * read before the body is built, and a failed send returns before any decoding.
 */
#include "account/loyalty.h"

#include "account/server_call.h"
#include "json/writer.h"

namespace ostrel::account {

Result<SubmitLoyaltyResponse> submit_loyalty(const Context& context, std::string_view order_number,
                                             std::string_view order_name, std::string_view email) {
  net::Request request;
  request.method = "POST";
  request.url = base_url(context.api_base_url) + "/api/v1/loyalty";
  // An unreadable identity gives an empty token, and the request still goes out.
  const std::string token = bearer_token(context);
  request.headers = {authorization(token), json_content_type()};

  // Keys in sorted order.
  std::string body;
  json::Writer w(body);
  w.begin_object();
  w.key("email");
  w.string(email);
  w.key("orderName");
  w.string(order_name);
  w.key("orderNumber");
  w.string(order_number);
  w.end_object();
  request.body = std::move(body);

  auto response = send_request(request);
  if (!response) return Err(std::move(response).error());
  // A 401 returns UNAUTHORIZED here without its body being decoded.
  return decode_success<SubmitLoyaltyResponse>(*response);
}

}  // namespace ostrel::account
