/*
 * Runs get_releases against a local HTTP server and checks both sides of the exchange: the request
 * it sends and the result it makes of the reply. Replies are set on the server before each call
 * that depends on them, and the outcome is flattened to one string so that successes and failures
 * fit in one table. The last test covers connections that never produce an HTTP answer.
 */
#include <gtest/gtest.h>

#include "fixtures.h"
#include "support/http_server.h"
#include "tools/releases.h"

namespace ostrel::tools {
namespace {

using test::HttpServer;
using test::Reply;
using test::TempDir;
using test_fixtures::context_for;

// Successful results are serialized again, so the expected text shows the parsed structure and not
// the raw body. The "error: " prefix keeps a failure from passing as JSON.
std::string outcome(const Result<ReleasesResponse>& r) {
  return r ? json::to_json(*r) : "error: " + r.error();
}

TEST(Releases, PrefixIsEncodedIntoTheQuery) {
  // Reserved characters must stay inside the value: unescaped, "a&os=mac" would add a second
  // parameter and "x#y" would be cut at the fragment. A blank becomes %20, not a plus sign.
  const std::pair<std::string, std::string> cases[] = {
      {"TESSL", "/api/v1/tools/releases?prefix=TESSL"},
      {"", "/api/v1/tools/releases?prefix="},
      {"a&os=mac", "/api/v1/tools/releases?prefix=a%26os%3Dmac"},
      {"two words", "/api/v1/tools/releases?prefix=two%20words"},
      {"x#y", "/api/v1/tools/releases?prefix=x%23y"},
  };
  TempDir dir;
  HttpServer server;
  server.answer(Reply::json(200, "{}"));
  for (const auto& [prefix, target] : cases) {
    // The base address ends in a slash here, yet the expected target starts with a single one, so
    // joining must not double it.
    ASSERT_TRUE(get_releases(context_for(dir, server.base_url() + "/"), prefix));
    const auto got = server.requests().back();
    EXPECT_EQ(got.target, target);
    EXPECT_EQ(got.method, "GET");
    EXPECT_FALSE(got.header("content-type"));
    // No token is passed to context_for, and the header is sent all the same. The line breaks on
    // both sides pin the whole header line.
    EXPECT_NE(got.head.find("\r\nAuthorization: Bearer \r\n"), std::string::npos) << got.head;
  }
}

TEST(Releases, Outcomes) {
  struct Case {
    int status;
    std::string body;
    std::string outcome;
  };
  // An entry may be an object or an array of four values in field order. Unknown fields are
  // dropped, object keys in notes come out sorted, and a missing releasedAt becomes null; notes
  // may be null but not absent. The array form has no such leniency: three values fail even though
  // only releasedAt is lacking. Status is judged before the body, so 401 with valid JSON is still
  // UNAUTHORIZED, while 204 counts as success and then fails on its empty body.
  const Case cases[] = {
      {200, "{}", R"({"data":null,"error":null})"},
      {200, R"({"data":[],"error":null})", R"({"data":[],"error":null})"},
      {200,
       R"({"data":[{"version":"1.1","notes":["a","b"],"latest":true,"x":1},)"
       R"(["1.0",{"z":1,"a":2},false,"2024-01-02"],{"version":"0.9","notes":null,"latest":false}],)"
       R"("error":"PARTIAL","more":{}})",
       R"({"data":[{"version":"1.1","notes":["a","b"],"latest":true,"releasedAt":null},)"
       R"({"version":"1.0","notes":{"a":2,"z":1},"latest":false,"releasedAt":"2024-01-02"},)"
       R"({"version":"0.9","notes":null,"latest":false,"releasedAt":null}],"error":"PARTIAL"})"},
      {200, R"({"data":[{"version":"1","latest":true}]})",
       "error: error decoding response body: missing field `notes` at line 1 column 38"},
      {200, R"({"data":[{"version":"1","notes":"n","latest":"true"}]})",
       "error: error decoding response body: invalid type: string \"true\", expected a boolean at "
       "line 1 column 51"},
      {200, R"({"data":[{"version":"1","version":"2"}]})",
       "error: error decoding response body: duplicate field `version` at line 1 column 33"},
      {200, R"({"data":[["1","n",true]]})",
       "error: error decoding response body: invalid length 3, expected struct ReleaseEntry with 4 "
       "elements at line 1 column 23"},
      {200, R"({"data":[["1","n",true,null,5]]})",
       "error: error decoding response body: trailing characters at line 1 column 29"},
      {200, "null",
       "error: error decoding response body: invalid type: null, expected struct ReleasesResponse "
       "at line 1 column 4"},
      {200, "",
       "error: error decoding response body: EOF while parsing a value at line 1 column 0"},
      {204, "",
       "error: error decoding response body: EOF while parsing a value at line 1 column 0"},
      {401, R"({"data":[]})", "error: UNAUTHORIZED"},
      {429, "", "error: RATE_LIMITED"},
      {403, "", "error: SERVER_ERROR"},
      {404, "", "error: SERVER_ERROR"},
      {500, "", "error: SERVER_ERROR"},
      {503, "", "error: SERVER_ERROR"},
  };
  // One folder serves all rows, so the check after the loop covers every outcome.
  TempDir dir;
  HttpServer server;
  for (const auto& c : cases) {
    server.answer(Reply::json(c.status, c.body));
    EXPECT_EQ(outcome(get_releases(context_for(dir, server.base_url(), "t"), "TESSL")), c.outcome)
        << c.status << " " << c.body;
  }
  // Nothing is kept on disk.
  EXPECT_FALSE(std::filesystem::exists(test_fixtures::cache_path(dir)));
}

TEST(Releases, NoAnswerGivesTheClientText) {
  TempDir dir;
  HttpServer tls(HttpServer::Scheme::HttpsSelfSigned);
  // Two ways to get no answer: a certificate the client does not accept, and a port that refuses
  // the connection.
  for (const std::string& base :
       {tls.base_url(), "http://127.0.0.1:" + std::to_string(test::refused_port())}) {
    auto r = get_releases(context_for(dir, base), "TESSL");
    ASSERT_FALSE(r);
    // Only the start is compared, because the cause after the colon depends on how the connection
    // failed. The address in the text includes the query.
    EXPECT_TRUE(r.error().starts_with("error sending request for url (" + base +
                                      "/api/v1/tools/releases?prefix=TESSL): "))
        << r.error();
  }
}

}  // namespace
}  // namespace ostrel::tools
