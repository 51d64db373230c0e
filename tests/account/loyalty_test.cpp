/*
 * Runs submit_loyalty against a local HTTP server and checks both ends of the exchange: the
 * request the server recorded and the result or error text the caller gets back. A success status
 * hands the body to a strict JSON decoder whose messages carry a line and column, while other
 * statuses become fixed codes whatever the body says. When the request cannot be built or the
 * certificate is refused, the server must have recorded nothing and the token must not show up in
 * the error text.
 */
#include <gtest/gtest.h>

#include "account/loyalty.h"
#include "fixtures.h"

namespace ostrel::account {
namespace {

using test::HttpServer;
using test::Reply;
using test_fixtures::context_for;

TEST(Loyalty, SendsSortedKeysAndTheToken) {
  HttpServer server;
  server.answer(Reply::json(200, R"({"data":null,"error":null})"));
  struct Case {
    std::optional<std::string> token;
    std::string base_suffix;
    std::string authorization_line;
  };
  // The second case joins a missing token with a base ending in extra slashes: the header still
  // goes out with nothing after the space, and the target keeps its single leading slash.
  const Case cases[] = {
      {"tok-1", "", "\r\nAuthorization: Bearer tok-1\r\n"},
      {std::nullopt, "//", "\r\nAuthorization: Bearer \r\n"},
  };
  for (const auto& c : cases) {
    auto r = submit_loyalty(context_for(server.base_url() + c.base_suffix, c.token), "1001",
                            " Jo Doe ", "");
    ASSERT_TRUE(r) << r.error();
    const auto got = server.requests().back();
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.target, "/api/v1/loyalty");
    EXPECT_EQ(got.body, R"({"email":"","orderName":" Jo Doe ","orderNumber":"1001"})");
    EXPECT_EQ(got.header("content-type").value_or(""), "application/json");
    // The line breaks at both ends of the expected text make this match the whole header line, so
    // a dropped space after an empty token's "Bearer" would fail.
    EXPECT_NE(got.head.find(c.authorization_line), std::string::npos) << got.head;
  }
}

TEST(Loyalty, Outcomes) {
  struct Case {
    int status;
    std::string body;
    std::string result;  // compact result, or the error text
  };
  // Columns count from 1: in {"error":5} the 5 is character 10, and in the duplicate row the
  // second key's closing quote is character 21. NOT_FOUND under status 200 is part of a successful
  // result, but the same body under 404 gives SERVER_ERROR.
  const Case cases[] = {
      {200, R"({"error":null})", R"({"data":null,"error":null})"},
      {200, R"({"data":{"b":1,"a":2},"error":"NOT_FOUND","extra":true})",
       R"({"data":{"a":2,"b":1},"error":"NOT_FOUND"})"},
      {200, R"([null,"ALREADY_REDEEMED"])", R"({"data":null,"error":"ALREADY_REDEEMED"})"},
      {201, "{}", R"({"data":null,"error":null})"},
      {200, R"({"error":5})",
       "error decoding response body: invalid type: integer `5`, expected a "
       "string at line 1 column 10"},
      {200, R"({"error":null,"error":null})",
       "error decoding response body: duplicate field `error` at line 1 column 21"},
      {204, "", "error decoding response body: EOF while parsing a value at line 1 column 0"},
      {200, "{} {}", "error decoding response body: trailing characters at line 1 column 4"},
      {401, R"({"error":"UNAUTHORIZED_TOKEN"})", "UNAUTHORIZED"},
      {429, "", "RATE_LIMITED"},
      {403, "", "SERVER_ERROR"},
      {404, R"({"data":null,"error":"NOT_FOUND"})", "SERVER_ERROR"},
      {500, "", "SERVER_ERROR"},
      {503, "", "SERVER_ERROR"},
  };
  HttpServer server;
  const auto context = context_for(server.base_url(), "t");
  for (const auto& c : cases) {
    Reply reply = Reply::json(c.status, c.body);
    // The header asks for an hour's wait; the call has to return RATE_LIMITED at once instead of
    // honouring it.
    if (c.status == 429) reply.headers.emplace_back("Retry-After", "3600");
    server.answer(reply);
    auto r = submit_loyalty(context, "1", "n", "e");
    EXPECT_EQ(r ? json::to_json(*r) : r.error(), c.result) << c.status << " " << c.body;
  }
  EXPECT_EQ(server.requests().size(), std::size(cases));  // no retry anywhere
}

TEST(Loyalty, CertificateIsChecked) {
  HttpServer tls(HttpServer::Scheme::HttpsSelfSigned);
  auto r = submit_loyalty(context_for(tls.base_url(), "secret-token"), "1", "n", "e");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("error sending request for url (" + tls.base_url() +
                                    "/api/v1/loyalty): "))
      << r.error();
  EXPECT_EQ(r.error().find("secret-token"), std::string::npos);
  EXPECT_TRUE(tls.requests().empty());
}

TEST(Loyalty, UnbuildableTokenSendsNothing) {
  HttpServer server;
  // A line break cannot stand in a header value, so building the request fails before anything is
  // sent.
  auto r = submit_loyalty(context_for(server.base_url(), "bad\r\ntoken"), "1", "n", "e");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("builder error")) << r.error();
  EXPECT_EQ(r.error().find("token"), std::string::npos) << r.error();
  EXPECT_TRUE(server.requests().empty());
}

}  // namespace
}  // namespace ostrel::account
