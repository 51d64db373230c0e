/*
 * Both sign-in calls write their JSON body field by field and hand it to one shared template,
 * which posts it and decodes the answer into the type the caller names. They take a bare base
 * address instead of a Context, so no stored identity is involved.
 */
#include "account/login.h"

#include "account/server_call.h"
#include "json/writer.h"

namespace ostrel::account {

namespace {
template <class T>
Result<T> post_login(std::string_view api_base_url, std::string_view path, std::string body) {
  net::Request request;
  request.method = "POST";
  request.url = api_url(api_base_url, path);
  request.headers = {json_content_type()};
  request.body = std::move(body);
  auto response = send_request(request);
  if (!response) return Err(std::move(response).error());
  // The status is not looked at: a 400 whose body decodes as `T` comes back as a value, so callers
  // must check `success`.
  return decode_body<T>(*response);
}
}  // namespace

Result<SendOtpResponse> send_otp(std::string_view api_base_url, std::string_view email) {
  std::string body;
  json::Writer w(body);
  w.begin_object();
  w.key("email");
  w.string(email);
  w.end_object();
  return post_login<SendOtpResponse>(api_base_url, "/login/sendOTP", std::move(body));
}

Result<VerifyOtpResponse> verify_otp(std::string_view api_base_url, std::string_view email,
                                     std::string_view otp) {
  std::string body;
  json::Writer w(body);
  w.begin_object();
  w.key("email");
  w.string(email);
  w.key("otp");
  w.string(otp);
  w.end_object();
  return post_login<VerifyOtpResponse>(api_base_url, "/login/verifyOTP", std::move(body));
}

}  // namespace ostrel::account
