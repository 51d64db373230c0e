/*
 * Pins the small helpers that server calls are built from: joining the base address and path,
 * turning a status into an error code, and making the authorization header from the stored token.
 * They are checked as plain functions, with no server running.
 */
#include <gtest/gtest.h>

#include "account/server_call.h"

namespace ostrel::account {
namespace {

TEST(ServerCall, BaseLosesEveryTrailingSlash) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"https://api.example", "https://api.example"},
      {"https://api.example/", "https://api.example"},
      {"https://api.example//", "https://api.example"},
      {"/", ""},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(base_url(in), out) << in;
  // The base loses both slashes and the path brings its own, so exactly one slash stands at each
  // joint.
  EXPECT_EQ(api_url("https://api.example//", "/tools"), "https://api.example/api/v1/tools");
}

TEST(ServerCall, StatusMapping) {
  // No value means success. The rows 199, 200, 299 and 300 fix both edges of the success range,
  // and 304 counts as a server error.
  const std::pair<int, std::optional<std::string>> cases[] = {
      {200, std::nullopt},   {204, std::nullopt},   {299, std::nullopt},   {401, "UNAUTHORIZED"},
      {429, "RATE_LIMITED"}, {403, "SERVER_ERROR"}, {404, "SERVER_ERROR"}, {500, "SERVER_ERROR"},
      {503, "SERVER_ERROR"}, {199, "SERVER_ERROR"}, {300, "SERVER_ERROR"}, {304, "SERVER_ERROR"},
  };
  for (const auto& [status, out] : cases) EXPECT_EQ(status_error(status), out) << status;
}

TEST(ServerCall, TokenOfAnUnreadableIdentityIsEmpty) {
  // This context starts with no stored_token function at all, which must give the same empty token
  // as a function that returns an error.
  Context none;
  EXPECT_EQ(bearer_token(none), "");
  none.stored_token = []() -> Result<std::string> { return Err("unreadable"); };
  EXPECT_EQ(bearer_token(none), "");
  EXPECT_EQ(authorization("").value, "Bearer ");
  // The same context now yields a token, so the earlier empty result must not have been
  // remembered.
  none.stored_token = []() -> Result<std::string> { return std::string("t0k"); };
  EXPECT_EQ(authorization(bearer_token(none)).value, "Bearer t0k");
}

}  // namespace
}  // namespace ostrel::account
