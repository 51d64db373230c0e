// The store as the program carries it (generated source) and the serving of its files.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "config/asset_store.h"
#include "config/content_security_policy.h"
#include "config/serve_asset.h"
#include "embed.h"
#include "test_util.h"

namespace ostrel::config {
// This stays outside the unnamed namespace below: declared inside it, the function would have
// internal linkage and would not link to its definition elsewhere.
AssetStore fixture_assets();

namespace {

// The expected content comes from the fixture folder on disk, not from the store. Paths begin with
// a slash, so they can be appended to the folder directly.
std::string fixture_text(const std::string& path) {
  return test::bytes_text(test::file_bytes(std::string(FIXTURE_DIST) + path));
}

// The full list of embedded files. ListsEveryRecordOnceWithItsStoredStream compares it with the
// store as a set, so a file added to or removed from the fixture has to be changed here too.
const std::vector<std::string>& fixture_paths() {
  static const std::vector<std::string> paths{"/about/index.html",      "/assets/Zeta-7.js",
                                              "/assets/_shared-q1.js",  "/assets/apple-3.js",
                                              "/assets/empty.txt",      "/assets/index-Ab_c-123.js",
                                              "/assets/index-Xy9.css",  "/assets/manifest.json",
                                              "/assets/noise-Q8.woff2", "/index.html"};
  return paths;
}

TEST(EmbeddedStore, ReadsBackEveryFileWhole) {
  AssetStore store = fixture_assets();
  for (const std::string& path : fixture_paths()) {
    auto bytes = store.read_asset(path);
    ASSERT_TRUE(bytes.has_value()) << path;
    EXPECT_EQ(test::bytes_text(*bytes), fixture_text(path)) << path;
  }
}

TEST(EmbeddedStore, AStreamLongerThanItsFileIsStillReadWhole) {
  AssetStore store = fixture_assets();
  // The record holds the compressed stream, which for this file is longer than the 3000 bytes it
  // unpacks to. A reader that took the stream's length as a limit or as the result's size would go
  // wrong here.
  const AssetRecord* noise = store.table().find("/assets/noise-Q8.woff2");
  ASSERT_NE(noise, nullptr);
  EXPECT_GT(noise->data.size(), 3000u);
  auto bytes = store.read_asset("/assets/noise-Q8.woff2");
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(bytes->size(), 3000u);
  EXPECT_EQ(test::bytes_text(*bytes), fixture_text("/assets/noise-Q8.woff2"));
}

TEST(EmbeddedStore, LookupsAreExactAndCaseSensitive) {
  AssetStore store = fixture_assets();
  // The store does no tidying of its own: "index.html" and "/" miss here, although request_key
  // turns both into "/index.html". Callers have to normalise first.
  for (const char* miss : {"index.html", "/INDEX.HTML", "/Index.html", "/index.html/", "/index", "",
                           "/", "//index.html", "/assets/zeta-7.js", "/assets/"}) {
    EXPECT_FALSE(store.read_asset(miss).has_value()) << miss;
  }
}

TEST(EmbeddedStore, ListsEveryRecordOnceWithItsStoredStream) {
  AssetStore store = fixture_assets();
  std::set<std::string> seen;
  for (const AssetRecord& r : store.list_assets()) {
    // The insertion reports false for a path already seen, which is how a duplicate record shows
    // up.
    EXPECT_TRUE(seen.insert(std::string(r.path)).second) << r.path;
    // The stream is unpacked directly, without read_asset, so this checks the listed data itself
    // and not the lookup.
    auto back = decompress_stream(r.data);
    ASSERT_TRUE(back.has_value()) << r.path;
    EXPECT_EQ(test::bytes_text(*back), fixture_text(std::string(r.path)));
  }
  EXPECT_EQ(seen, std::set<std::string>(fixture_paths().begin(), fixture_paths().end()));
}

TEST(EmbeddedStore, EveryScriptReadBackHasItsHashInTheListOnce) {
  AssetStore store = fixture_assets();
  std::map<std::string, int> count;
  for (const PolicyHash& h : store.script_hashes()) {
    EXPECT_EQ(h.kind, PolicyHashKind::script);
    ++count[std::string(h.text)];
  }
  std::size_t scripts = 0;
  for (const AssetRecord& r : store.list_assets()) {
    if (!r.path.ends_with(".js")) continue;
    ++scripts;
    auto bytes = store.read_asset(r.path);
    ASSERT_TRUE(bytes.has_value());
    // A script without a hash is inserted with a count of 0 and fails like a doubled one. Two
    // scripts with identical content would also fail, as they would share one hash.
    EXPECT_EQ(count[embed::script_hash(*bytes)], 1) << r.path;
  }
  // With each script matched exactly once, equal totals leave no room for a hash that belongs to
  // no script.
  EXPECT_EQ(store.script_hashes().size(), scripts);
}

// The vectors are compared in order, so the page hashes must keep the sequence of script_hashes,
// and even a path with no file gets the full list.
TEST(EmbeddedStore, PagePolicyHashesAreTheScriptHashesForAnyPath) {
  AssetStore store = fixture_assets();
  std::vector<std::string> expected;
  for (const PolicyHash& h : store.script_hashes()) expected.emplace_back(h.text);
  for (const char* path : {"/index.html", "/about/index.html", "/assets/apple-3.js", "/nowhere"}) {
    std::vector<std::string> got;
    for (const PolicyHash& h : store.page_policy_hashes(path)) got.emplace_back(h.text);
    EXPECT_EQ(got, expected) << path;
  }
}

TEST(RequestKey, NormalisesTheRequestPath) {
  // Escapes are decoded once, so %69 becomes "i", while a broken one such as "%zz" or a lone "%"
  // stays as written. The byte FF is not valid UTF-8 and becomes the three bytes EF BF BD of the
  // replacement character. Empty and "." segments and a trailing slash vanish, and a missing
  // leading slash is added.
  struct Case {
    std::string request, key;
  } cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/index.html/", "/index.html"},
      {"index.html", "/index.html"},
      {"/%69ndex.html", "/index.html"},
      {"/assets//x.js", "/assets/x.js"},
      {"/./assets/x.js", "/assets/x.js"},
      {"/a%20b", "/a b"},
      {"/%zz", "/%zz"},
      {"/%", "/%"},
      {"/%FF", "/\xEF\xBF\xBD"},
      {"/caf%C3%A9", "/caf\xC3\xA9"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(request_key(c.request), c.key) << c.request;
  }
}

TEST(ServeAsset, FallsBackToThePageWithItsPolicy) {
  AssetStore store = fixture_assets();
  std::string page = fixture_text("/index.html");
  // The policy is built once, for "/", and also serves for the /about cases, because the hashes
  // don't depend on the path.
  std::string page_policy = extend_policy(content_security_policy, store.page_policy_hashes("/"));
  // A request that matches no file ends at the main page instead of failing, even when it asks for
  // a script, and then has the page's type and policy. "/about" finds the page in its own folder
  // before that last resort is reached.
  struct Case {
    std::string request;
    std::string key;
  } cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index", "/index.html"},
      {"/index.html/", "/index.html"},
      {"/%69ndex.html", "/index.html"},
      {"/assets/missing-1234.js", "/index.html"},
      {"/INDEX.HTML", "/index.html"},
      {"/about", "/about/index.html"},
      {"/about/", "/about/index.html"},
  };
  for (const Case& c : cases) {
    auto served = serve_asset(store, content_security_policy, c.request);
    ASSERT_TRUE(served.has_value()) << c.request;
    EXPECT_EQ(served->key, c.key) << c.request;
    EXPECT_EQ(test::bytes_text(served->bytes), fixture_text(c.key)) << c.request;
    EXPECT_EQ(served->content_type, "text/html") << c.request;
    ASSERT_TRUE(served->content_security_policy.has_value()) << c.request;
    EXPECT_EQ(*served->content_security_policy, page_policy) << c.request;
  }
}

TEST(ServeAsset, OtherFilesComeWithTheirTypeAndNoPolicy) {
  AssetStore store = fixture_assets();
  // Extensions decide the type here, and .txt is not given a text type: it comes out as
  // application/octet-stream.
  struct Case {
    std::string request, type;
  } cases[] = {
      {"/assets/index-Ab_c-123.js", "text/javascript"},
      {"/assets/index-Xy9.css", "text/css"},
      {"/assets/noise-Q8.woff2", "font/woff2"},
      {"/assets/manifest.json", "application/json"},
      {"/assets/empty.txt", "application/octet-stream"},
  };
  for (const Case& c : cases) {
    auto served = serve_asset(store, content_security_policy, c.request);
    ASSERT_TRUE(served.has_value()) << c.request;
    EXPECT_EQ(served->key, c.request);
    EXPECT_EQ(served->content_type, c.type) << c.request;
    // Only the HTML pages in these tests carry a policy. For other files the field must be absent,
    // not an empty string.
    EXPECT_FALSE(served->content_security_policy.has_value()) << c.request;
    EXPECT_EQ(test::bytes_text(served->bytes), fixture_text(c.request));
  }
}

TEST(ServeAsset, NoPolicyConfiguredMeansNoHeader) {
  AssetStore store = fixture_assets();
  // The script hashes alone must not produce a header: with an empty configured policy there is
  // nothing to extend.
  auto served = serve_asset(store, "", "/");
  ASSERT_TRUE(served.has_value());
  EXPECT_FALSE(served->content_security_policy.has_value());
}

}  // namespace
}  // namespace ostrel::config
