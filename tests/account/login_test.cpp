/*
 * Checks both halves of the login exchange against a loopback server: the requests that send_otp
 * and verify_otp build, and how they decode what comes back. The body alone decides the outcome,
 * whatever the HTTP status. Error texts are compared in full, down to line and column, so a change
 * in the decoder's wording or position counting fails here.
 */
#include <gtest/gtest.h>

#include "account/login.h"
#include "support/http_server.h"

namespace ostrel::account {
namespace {

using test::HttpServer;
using test::Reply;

TEST(Login, SendsTheRecordWithoutToken) {
  HttpServer server;
  server.answer(Reply::json(200, R"({"success":true})"));
  // Trailing slashes on the base must vanish before the path is joined: all three spellings have
  // to reach the same targets.
  for (const std::string& base :
       {server.base_url(), server.base_url() + "/", server.base_url() + "//"}) {
    ASSERT_TRUE(send_otp(base, "a\"b@c.d"));
    ASSERT_TRUE(verify_otp(base, "a@b.c", "0123"));
  }
  const auto got = server.requests();
  // Three bases times two calls give six requests, send at even indexes and verify at odd ones.
  // The loop reads i + 1, so a wrong count has to end the test first.
  ASSERT_EQ(got.size(), 6u);
  for (std::size_t i = 0; i < got.size(); i += 2) {
    EXPECT_EQ(got[i].method, "POST");
    EXPECT_EQ(got[i].target, "/api/v1/login/sendOTP");
    EXPECT_EQ(got[i].body, R"({"email":"a\"b@c.d"})");
    EXPECT_EQ(got[i + 1].target, "/api/v1/login/verifyOTP");
    // The code travels as a JSON string; as a number, "0123" would lose its leading zero.
    EXPECT_EQ(got[i + 1].body, R"({"email":"a@b.c","otp":"0123"})");
    for (const auto& r : {got[i], got[i + 1]}) {
      EXPECT_EQ(r.header("content-type").value_or(""), "application/json");
      EXPECT_FALSE(r.header("authorization"));
    }
  }
}

TEST(Login, AnswersAreDecodedWhateverTheStatus) {
  struct Case {
    int status;
    std::string body;
    std::string send_result;  // compact result, or the error text
  };
  // Arrays are read by position, so [true,null] fills success and code, while [true] is one
  // element short. Columns count from 1 and point to where the decoder gave up: a second object
  // after the 16 characters of {"success":true} is reported at 17, and a repeated key at its
  // closing quote, 25. An empty body gives column 0.
  const Case cases[] = {
      {200, R"({"success":true})", R"({"success":true,"code":null})"},
      {400, R"({"success":false,"code":"INVALID_EMAIL"})",
       R"({"success":false,"code":"INVALID_EMAIL"})"},
      {500, R"({"success":false,"code":"X","user":{"id":1}})", R"({"success":false,"code":"X"})"},
      {200, "[true,null]", R"({"success":true,"code":null})"},
      {200, "[true]",
       "error decoding response body: invalid length 1, expected struct "
       "SendOtpResponse with 2 elements at line 1 column 6"},
      {200, R"({"code":"X"})",
       "error decoding response body: missing field `success` at line 1 column 12"},
      {200, "", "error decoding response body: EOF while parsing a value at line 1 column 0"},
      {502, "<html></html>", "error decoding response body: expected value at line 1 column 1"},
      {200, R"({"success":true}{"success":true})",
       "error decoding response body: trailing characters at line 1 column 17"},
      {200, R"({"success":true,"success":false})",
       "error decoding response body: duplicate field `success` at line 1 column 25"},
  };
  HttpServer server;
  for (const auto& c : cases) {
    server.answer(Reply::json(c.status, c.body));
    auto r = send_otp(server.base_url(), "a@b.c");
    EXPECT_EQ(r ? json::to_json(*r) : r.error(), c.send_result) << c.body;
  }
}

TEST(Login, VerifyGivesEveryField) {
  HttpServer server;
  // The unknown key x is skipped and the absent code becomes null. Output follows the record's own
  // field order, not that of the reply.
  server.answer(
      Reply::json(200, R"({"token":"t","success":true,"userId":"u","email":"e","x":[]})"));
  auto r = verify_otp(server.base_url(), "e", "1");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(json::to_json(*r),
            R"({"success":true,"token":"t","userId":"u","email":"e","code":null})");
  // By position, the fifth element is code, after success, token, userId and email.
  server.answer(Reply::json(200, R"([false,null,null,null,"EXPIRED"])"));
  r = verify_otp(server.base_url(), "e", "1");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(json::to_json(*r),
            R"({"success":false,"token":null,"userId":null,"email":null,"code":"EXPIRED"})");
}

TEST(Login, UnreachableServer) {
  // With nothing listening there is no body to decode, so the text names the full request URL
  // instead of a decoding error.
  const std::string base = "http://127.0.0.1:" + std::to_string(test::refused_port());
  auto r = send_otp(base, "a@b.c");
  ASSERT_FALSE(r);
  EXPECT_TRUE(
      r.error().starts_with("error sending request for url (" + base + "/api/v1/login/sendOTP): "))
      << r.error();
}

}  // namespace
}  // namespace ostrel::account
