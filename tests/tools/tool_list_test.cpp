/*
 * Runs get_tools against a local HTTP server and a temporary data folder, checking both what it
 * returns and what it leaves in the cached file. A list that arrives is parsed, returned and
 * written to the cache; when none comes, the cached text is parsed instead; an error status or an
 * undecodable answer gives an error and leaves the cache as it was. outcome() turns a result into
 * one string, so that the tables can compare lists and errors alike.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>

#include "fixtures.h"
#include "platform/os_error.h"
#include "support/http_server.h"
#include "tools/tool_list.h"

namespace ostrel::tools {
namespace {

using test::HttpServer;
using test::Reply;
using test::TempDir;
using test_fixtures::cache_path;
using test_fixtures::context_for;
using test_fixtures::write_cache;

constexpr const char* kTessl =
    R"({"purchased":true,"id":"t1","name":"Tessel","description":"Align \"layers\"/grids",)"
    R"("icon":"grid","price":29,"version":"1.2.0","latestReleaseDate":"2024-05-01","prefix":"TESSL"})";
// Array form, no release date, a price with a fraction.
constexpr const char* kGathrArray =
    R"([false,"g2","Gathr","Collect files","folder",19.99,"0.9.1",null,"GATHR"])";

// The form json::to_json must give for kTessl and kGathrArray together: named fields even for the
// tool sent as an array, the price 29 as 29.0, and a missing date kept as null.
constexpr const char* kTwoToolsCompact =
    R"([{"purchased":true,"id":"t1","name":"Tessel","description":"Align \"layers\"/grids",)"
    R"("icon":"grid","price":29.0,"version":"1.2.0","latestReleaseDate":"2024-05-01","prefix":"TESSL"},)"
    R"({"purchased":false,"id":"g2","name":"Gathr","description":"Collect files","icon":"folder",)"
    R"("price":19.99,"version":"0.9.1","latestReleaseDate":null,"prefix":"GATHR"}])";

// Compared byte for byte with the cache file, so the two-space indent and the absence of a final
// line break both count.
constexpr const char* kTwoToolsFile = R"([
  {
    "purchased": true,
    "id": "t1",
    "name": "Tessel",
    "description": "Align \"layers\"/grids",
    "icon": "grid",
    "price": 29.0,
    "version": "1.2.0",
    "latestReleaseDate": "2024-05-01",
    "prefix": "TESSL"
  },
  {
    "purchased": false,
    "id": "g2",
    "name": "Gathr",
    "description": "Collect files",
    "icon": "folder",
    "price": 19.99,
    "version": "0.9.1",
    "latestReleaseDate": null,
    "prefix": "GATHR"
  }
])";

// One cached tool, laid out differently from how it is written, with a line break at the end.
constexpr const char* kOtherCache =
    "[ {\"purchased\":false,\"id\":\"c\",\"name\":\"Cached\",\"description\":\"\",\"icon\":\"x\","
    "\"price\":0,\"version\":\"1\",\"prefix\":\"CACHE\"} ]\n";
// kOtherCache after being parsed and written again: the price 0 becomes 0.0 and the absent
// latestReleaseDate appears as null.
constexpr const char* kOtherCacheCompact =
    R"([{"purchased":false,"id":"c","name":"Cached","description":"","icon":"x","price":0.0,)"
    R"("version":"1","latestReleaseDate":null,"prefix":"CACHE"}])";

std::string outcome(const Result<std::vector<Tool>>& r) {
  return r ? json::to_json(*r) : "error: " + r.error();
}

TEST(ToolList, ListIsCachedAndReturned) {
  TempDir dir;
  HttpServer server;
  server.answer(Reply::json(
      200, std::string(R"({"error":"ignored","data":[)") + kTessl + "," + kGathrArray + "]}"));
  // The extra key "seats" is dropped on the way through.
  auto r = get_tools(context_for(dir, server.base_url() + "//"));
  EXPECT_EQ(outcome(r), kTwoToolsCompact);
  EXPECT_EQ(test::read_file(cache_path(dir)), kTwoToolsFile);

  const auto got = server.requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, "GET");
  // The base URL was given with two trailing slashes, yet the path starts with a single one.
  EXPECT_EQ(got[0].target, "/api/v1/tools");
  EXPECT_EQ(got[0].header("content-type").value_or(""), "application/json");
  // Without a token the header is still sent, with nothing after "Bearer" and its space. The raw
  // head is searched so that this trailing space counts.
  EXPECT_NE(got[0].head.find("\r\nAuthorization: Bearer \r\n"), std::string::npos) << got[0].head;
  EXPECT_TRUE(got[0].body.empty());
}

TEST(ToolList, UnknownKeysAreDropped) {
  TempDir dir;
  HttpServer server;
  std::string tool = kTessl;
  tool.insert(1, R"("seats":{"max":3},)");
  server.answer(Reply::json(200, R"({"data":[)" + tool + "]}"));
  auto r = get_tools(context_for(dir, server.base_url(), "tok"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(json::to_json(*r).find("seats"), std::string::npos);
  EXPECT_EQ(test::read_file(cache_path(dir)).find("seats"), std::string::npos);
  EXPECT_EQ(server.requests().at(0).header("authorization").value_or(""), "Bearer tok");
}

TEST(ToolList, EmptyListIsWritten) {
  TempDir dir;
  // An older list is in place first, so finding [] afterwards proves that an empty list replaces
  // it and is not taken for no list.
  write_cache(dir, kOtherCache);
  HttpServer server;
  server.answer(Reply::json(200, R"({"data":[],"error":null})"));
  EXPECT_EQ(outcome(get_tools(context_for(dir, server.base_url()))), "[]");
  EXPECT_EQ(test::read_file(cache_path(dir)), "[]");
}

// Whenever no list comes, the cached file answers; what it holds decides the outcome.
TEST(ToolList, FallsBackToTheCachedFile) {
  const std::string missing = "error: " + platform::os_error_text(ENOENT);
  struct Cache {
    std::optional<std::string> content;
    std::string outcome;
  };
  // Columns count from 1: in "[] []" the second pair opens at column 4, and in the last entry the
  // tool's closing brace, where the missing prefix is noticed, is column 87. That entry lacks
  // latestReleaseDate too, which may be absent. A byte order mark is not skipped, and bytes that
  // are not UTF-8 give a read error rather than a JSON one.
  const Cache caches[] = {
      {kOtherCache, kOtherCacheCompact},
      {std::nullopt, missing},
      {"[]", "[]"},
      {"[] []", "error: trailing characters at line 1 column 4"},
      {"\xEF\xBB\xBF[]", "error: expected value at line 1 column 1"},
      {"[\"\xFF\"]", "error: stream did not contain valid UTF-8"},
      {R"([{"purchased":true,"id":"","name":"","description":"","icon":"","price":1,"version":""}])",
       "error: missing field `prefix` at line 1 column 87"},
  };
  HttpServer tls(HttpServer::Scheme::HttpsSelfSigned);
  HttpServer empty_answers;
  // Each answer in turn of the ways to send no list.
  empty_answers.answer([n = std::make_shared<std::atomic<int>>(0)](const test::RecordedRequest&) {
    // The counter hands these out in rotation, and the seven caches tried under "data null" are
    // enough to use all four. An error text beside null data still leads to the cache when the
    // status is 200.
    static const char* bodies[] = {R"({"data":null})", "{}", R"({"data":null,"error":"GONE"})",
                                   "[null,null]"};
    return Reply::json(200, bodies[(*n)++ % 4]);
  });
  struct Way {
    std::string name;
    std::string base;
    std::optional<std::string> token;
  };
  // The ways fail at different points: connecting, the TLS handshake, building the header, parsing
  // the address, and an answer without data.
  const Way ways[] = {
      {"refused", "http://127.0.0.1:" + std::to_string(test::refused_port()), std::nullopt},
      {"untrusted certificate", tls.base_url(), std::nullopt},
      {"token not a header value", empty_answers.base_url(), "line\nbreak"},
      {"no address", "not a url", std::nullopt},
      {"data null", empty_answers.base_url(), std::nullopt},
  };
  for (const auto& way : ways) {
    for (const auto& cache : caches) {
      TempDir dir;
      if (cache.content) write_cache(dir, *cache.content);
      auto r = get_tools(context_for(dir, way.base, way.token));
      EXPECT_EQ(outcome(r), cache.outcome) << way.name << " / " << cache.content.value_or("none");
      // Reading never changes the file.
      if (cache.content) {
        EXPECT_EQ(test::read_file(cache_path(dir)), *cache.content);
      }
    }
  }
  EXPECT_TRUE(tls.requests().empty());
}

TEST(ToolList, FailedAnswersLeaveTheCacheAlone) {
  struct Case {
    int status;
    std::string body;
    std::string outcome;
  };
  // The status is judged before the body: 401 and 500 fail although their bodies hold a list,
  // while 204 passes as a success and its empty body fails in decoding. Columns show where parsing
  // gave up: the first object takes 11 characters, so the second starts at column 12; the
  // eight-element tool's closing bracket is column 43; the repeated name key ends at column 27.
  const Case cases[] = {
      {401, R"({"data":[],"error":"TOKEN_EXPIRED"})", "error: UNAUTHORIZED"},
      {429, "", "error: RATE_LIMITED"},
      {403, "", "error: SERVER_ERROR"},
      {404, "", "error: SERVER_ERROR"},
      {500, R"({"data":[]})", "error: SERVER_ERROR"},
      {503, "", "error: SERVER_ERROR"},
      {204, "",
       "error: error decoding response body: EOF while parsing a value at line 1 column 0"},
      {200, "<html>", "error: error decoding response body: expected value at line 1 column 1"},
      {200, R"({"data":[]}{"data":[]})",
       "error: error decoding response body: trailing characters at line 1 column 12"},
      {200, R"({"data":[[true,"i","n","d","c",29,"v",null]]})",
       "error: error decoding response body: invalid length 8, expected struct Tool with 9 "
       "elements at line 1 column 43"},
      {200, R"({"data":[{"purchased":1}]})",
       "error: error decoding response body: invalid type: integer `1`, expected a boolean at line "
       "1 column 23"},
      {200, R"({"data":[{"price":"29"}]})",
       "error: error decoding response body: invalid type: string \"29\", expected f64 at line 1 "
       "column 22"},
      {200, R"({"data":[{"name":"a","name":"b"}]})",
       "error: error decoding response body: duplicate field `name` at line 1 column 27"},
      {200, "null",
       "error: error decoding response body: invalid type: null, expected struct ApiResponse at "
       "line 1 column 4"},
  };
  HttpServer server;
  for (const auto& c : cases) {
    TempDir dir;
    write_cache(dir, kOtherCache);
    server.answer(Reply::json(c.status, c.body));
    // The cache holds a valid list, so falling back to it would give kOtherCacheCompact instead of
    // the error.
    EXPECT_EQ(outcome(get_tools(context_for(dir, server.base_url()))), c.outcome)
        << c.status << c.body;
    EXPECT_EQ(test::read_file(cache_path(dir)), kOtherCache);
  }
}

TEST(ToolList, DataFolderFailureSendsNothing) {
  HttpServer server;
  account::Context c;
  c.api_base_url = server.base_url();
  // The folder is asked for before anything is sent, so its error comes back unchanged and no
  // request is made.
  c.data_folder = []() -> Result<std::filesystem::path> {
    return Err("Permission denied (os error 13)");
  };
  EXPECT_EQ(outcome(get_tools(c)), "error: Permission denied (os error 13)");
  EXPECT_TRUE(server.requests().empty());
}

TEST(ToolList, CacheTextLayout) {
  EXPECT_EQ(tool_cache_text({}), "[]");
  Tool t;
  t.price = 1e-7;
  t.name = "tab\there\x01";
  const auto text = tool_cache_text({t, t});
  // A tool takes 11 lines, two for its braces and nine for its fields, so two tools and the outer
  // brackets make 24 lines with 23 breaks between them.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 23);
  EXPECT_NE(text.find("\"price\": 1e-7"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("name": "tab\there\u0001")"), std::string::npos) << text;
  EXPECT_NE(text.find("\n  },\n  {\n"), std::string::npos);
  auto back = json::from_text<std::vector<Tool>>(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->at(1), t);
}

}  // namespace
}  // namespace ostrel::tools
