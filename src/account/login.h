#pragma once
// The one-time-code sign-in calls. They send no token and decode the answer whatever its status.

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "json/record.h"

namespace ostrel::account {

struct SendOtpResponse {
  bool success = false;
  std::optional<std::string> code;
};
constexpr auto json_record(json::Tag<SendOtpResponse>) {
  using R = SendOtpResponse;
  return json::record<R>("SendOtpResponse", json::field("success", &R::success),
                         json::field("code", &R::code));
}

struct VerifyOtpResponse {
  bool success = false;
  std::optional<std::string> token;
  std::optional<std::string> userId;
  std::optional<std::string> email;
  std::optional<std::string> code;
};
constexpr auto json_record(json::Tag<VerifyOtpResponse>) {
  using R = VerifyOtpResponse;
  return json::record<R>("VerifyOtpResponse", json::field("success", &R::success),
                         json::field("token", &R::token), json::field("userId", &R::userId),
                         json::field("email", &R::email), json::field("code", &R::code));
}

// POST base + "/api/v1/login/sendOTP" with {"email"}.
Result<SendOtpResponse> send_otp(std::string_view api_base_url, std::string_view email);
// POST base + "/api/v1/login/verifyOTP" with {"email", "otp"}.
Result<VerifyOtpResponse> verify_otp(std::string_view api_base_url, std::string_view email,
                                     std::string_view otp);

}  // namespace ostrel::account
