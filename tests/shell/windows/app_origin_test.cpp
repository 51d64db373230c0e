// Which addresses count as the app's own pages, and the asset path they ask for.

#include <gtest/gtest.h>

#include "shell/win32/app_origin.h"

using namespace ostrel::shell::win32;

namespace {

TEST(AppOriginTest, OnlyTheAppsOwnHostAndSchemeCount) {
  struct Case {
    const wchar_t* uri;
    std::optional<std::string> path;
  };
  // Query and fragment are cut off, a missing path becomes "/", and "%20" stays undecoded. The
  // refused addresses each differ in one respect: scheme, a longer host, a port, the name placed
  // before "@" or inside a query, or upper case.
  const Case cases[] = {
      {L"http://ostrel.localhost/index.html", "/index.html"},
      {L"http://ostrel.localhost/", "/"},
      {L"http://ostrel.localhost", "/"},
      {L"http://ostrel.localhost/assets/a%20b.js?v=1#top", "/assets/a%20b.js"},
      {L"http://ostrel.localhost?x=1", "/"},
      {L"https://ostrel.localhost/index.html", std::nullopt},
      {L"http://ostrel.localhost.example.com/index.html", std::nullopt},
      {L"http://ostrel.localhost:8080/index.html", std::nullopt},
      {L"http://ostrel.localhost@example.com/", std::nullopt},
      {L"http://example.com/?http://ostrel.localhost/", std::nullopt},
      {L"HTTP://OSTREL.LOCALHOST/", std::nullopt},
      {L"about:blank", std::nullopt},
      {L"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.uri)));
    EXPECT_EQ(app_request_path(c.uri), c.path);
    // Both functions have to agree on every address: one is the app's own exactly when it yields a
    // path.
    EXPECT_EQ(is_app_origin(c.uri), c.path.has_value());
  }
}

// A leading slash is added only where it is missing, so both spellings give one address, and that
// address leads back to the path.
TEST(AppOriginTest, PagesOfTheAssetsGetAnAddressUnderTheOrigin) {
  EXPECT_EQ(app_url("index.html"), L"http://ostrel.localhost/index.html");
  EXPECT_EQ(app_url("/index.html"), L"http://ostrel.localhost/index.html");
  EXPECT_EQ(app_request_path(app_url("index.html")), "/index.html");
}

}  // namespace
