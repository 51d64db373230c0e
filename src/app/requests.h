/*
 * Maps the page's JSON arguments onto plain structs, which the dispatcher's adapters decode before
 * a body runs. Each struct has a json_record function beside it that ties JSON keys to members; it
 * stays in the struct's namespace so that lookup through its Tag argument can find it. The records
 * check shape only: an empty string passes, and its meaning is left to the body.
 */
#pragma once
// The request records of the page's commands. Each is read from the argument object's `request`
// value as an object (camelCase keys; other keys ignored) or as an array of its fields in
// declaration order; every field is a required JSON string.

#include <string>

#include "json/record.h"

namespace ostrel::app {

struct SaveUserIdentityRequest {
  std::string userId, email, token;
};
// The quoted keys are what the page sends, so renaming a member alone does not change the
// protocol. Here the key is userId, while the stored identity file uses user_id.
constexpr auto json_record(json::Tag<SaveUserIdentityRequest>) {
  using R = SaveUserIdentityRequest;
  return json::record<R>("SaveUserIdentityRequest", json::field("userId", &R::userId),
                         json::field("email", &R::email), json::field("token", &R::token));
}

struct CheckToolInstalledRequest {
  std::string prefix;
};
constexpr auto json_record(json::Tag<CheckToolInstalledRequest>) {
  using R = CheckToolInstalledRequest;
  // Both {"prefix": "abc"} and ["abc"] give a prefix of abc.
  return json::record<R>("CheckToolInstalledRequest", json::field("prefix", &R::prefix));
}

struct UninstallToolRequest {
  std::string prefix;
};
constexpr auto json_record(json::Tag<UninstallToolRequest>) {
  using R = UninstallToolRequest;
  return json::record<R>("UninstallToolRequest", json::field("prefix", &R::prefix));
}

struct SendOtpRequest {
  std::string email;
};
constexpr auto json_record(json::Tag<SendOtpRequest>) {
  using R = SendOtpRequest;
  return json::record<R>("SendOtpRequest", json::field("email", &R::email));
}

struct VerifyOtpRequest {
  std::string email, otp;
};
constexpr auto json_record(json::Tag<VerifyOtpRequest>) {
  using R = VerifyOtpRequest;
  // In the array form the e-mail comes first and the code second; swapping the fields here would
  // swap them without an error, as both are strings.
  return json::record<R>("VerifyOtpRequest", json::field("email", &R::email),
                         json::field("otp", &R::otp));
}

struct SubmitLoyaltyRequest {
  std::string orderNumber, orderName, email;
};
constexpr auto json_record(json::Tag<SubmitLoyaltyRequest>) {
  using R = SubmitLoyaltyRequest;
  // As an array, ["1001", "A", "B"] gives orderNumber 1001, orderName A and email B. The number is
  // a string too, so a bare 1001 is refused.
  return json::record<R>("SubmitLoyaltyRequest", json::field("orderNumber", &R::orderNumber),
                         json::field("orderName", &R::orderName), json::field("email", &R::email));
}

// No fields: any object, or an empty array.
struct GetToolsRequest {};
// The `request` key is still required by the dispatcher: {"request": {}} is accepted, while {} is
// answered as a missing key.
constexpr auto json_record(json::Tag<GetToolsRequest>) {
  return json::record<GetToolsRequest>("GetToolsRequest");
}

struct GetReleasesRequest {
  std::string prefix;
};
constexpr auto json_record(json::Tag<GetReleasesRequest>) {
  using R = GetReleasesRequest;
  return json::record<R>("GetReleasesRequest", json::field("prefix", &R::prefix));
}

struct GetLocalToolByPrefixRequest {
  std::string prefix;
};
constexpr auto json_record(json::Tag<GetLocalToolByPrefixRequest>) {
  using R = GetLocalToolByPrefixRequest;
  return json::record<R>("GetLocalToolByPrefixRequest", json::field("prefix", &R::prefix));
}

struct InstallFromServerRequest {
  std::string prefix;
};
constexpr auto json_record(json::Tag<InstallFromServerRequest>) {
  using R = InstallFromServerRequest;
  return json::record<R>("InstallFromServerRequest", json::field("prefix", &R::prefix));
}

}  // namespace ostrel::app
