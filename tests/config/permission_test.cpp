// Which commands the page of window `main` may invoke, and which addresses the opener opens.

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "config/grant_table.h"
#include "config/permission_authority.h"

namespace ostrel::config {
namespace {

// An origin is a flag for local pages and an address; the local one leaves the address empty,
// because grants for local use are not matched against a URL.
const InvokeOrigin local{true, {}};
const InvokeOrigin remote{false, "https://example.org/page"};

TEST(GrantTable, HoldsOneLocalMainWindowGrantPerKeyAndTheOpenerScope) {
  GrantTable table = main_window_grants();
  // The exact count makes any added or removed grant fail here, so a change to what the page may
  // do has to be made in this test as well.
  EXPECT_EQ(table.allowed.size(), 113u);
  EXPECT_TRUE(table.denied.empty());
  EXPECT_TRUE(table.command_scopes.empty());
  // With this flag off, commands without the "plugin:" prefix are not looked up in the table; the
  // named cases below show them passing from any window and origin.
  EXPECT_FALSE(table.check_own_commands);
  for (const auto& [key, grants] : table.allowed) {
    EXPECT_TRUE(key.starts_with("plugin:")) << key;
    EXPECT_NE(key.find('|'), std::string::npos) << key;
    ASSERT_EQ(grants.size(), 1u) << key;
    // A grant without a remote URL covers local pages only, and the single pattern "main" limits
    // it to one window. Together these two fields give the refusals checked in the next test.
    EXPECT_FALSE(grants[0].remote_url.has_value());
    ASSERT_EQ(grants[0].windows.size(), 1u);
    EXPECT_EQ(grants[0].windows[0].text(), "main");
    EXPECT_TRUE(grants[0].webviews.empty());
    EXPECT_FALSE(grants[0].scope.has_value());
  }
  ASSERT_EQ(table.global_scopes.size(), 1u);
  const ScopeLists& opener = table.global_scopes.at("opener");
  std::vector<std::string> patterns;
  // The result of find is used without a check, so every allow entry of the opener must be an
  // object with a "url" text. The patterns are then compared in table order.
  for (const json::Value& v : opener.allow) patterns.push_back(v.find("url")->as_string());
  EXPECT_EQ(patterns, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_TRUE(opener.deny.empty());
}

TEST(PermissionAuthority, EveryGrantedKeyPassesFromMainLocallyAndNowhereElse) {
  PermissionAuthority authority(main_window_grants());
  // Looping over the authority's own table means that a newly added grant is covered without
  // touching this test.
  for (const auto& [key, grants] : authority.table().allowed) {
    EXPECT_TRUE(authority.check(key, "main", local).ok()) << key;
    EXPECT_FALSE(authority.check(key, "other", local).ok()) << key;
    // Window labels are compared with case, so "Main" is a different window from "main".
    EXPECT_FALSE(authority.check(key, "Main", local).ok()) << key;
    EXPECT_FALSE(authority.check(key, "main", remote).ok()) << key;
    // Upper-case after the prefix: without "plugin:" a text is one of the program's own commands.
    std::string upper = key;
    // The index starts at 7, the length of "plugin:", so "plugin:window|close" becomes
    // "plugin:WINDOW|CLOSE". The cast to unsigned char is needed because toupper is undefined for
    // negative char values.
    for (std::size_t i = 7; i < upper.size(); ++i) {
      upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[i])));
    }
    EXPECT_FALSE(authority.check(upper, "main", local).ok()) << upper;
  }
}

TEST(PermissionAuthority, ChecksTheNamedCases) {
  PermissionAuthority authority(main_window_grants());
  struct Case {
    std::string command;
    std::string window;
    InvokeOrigin origin;
    bool allowed;
  } cases[] = {
      {"plugin:window|close", "main", local, true},
      {"plugin:window|close", "settings", local, false},
      {"plugin:window|close", "main", remote, false},
      {"plugin:window|Close", "main", local, false},
      {"plugin:http|fetch", "main", local, false},
      {"plugin:autostart|enable", "main", local, false},
      {"plugin:opener|open_path", "main", local, false},
      {"plugin:window|set_size", "main", local, false},
      {"plugin:app|app_hide", "main", local, false},
      {"plugin:webview|create_webview", "main", local, false},
      {"plugin:window|set_title", "main", local, false},
      {"plugin:opener|open_url", "main", local, true},
      {"plugin:updater|download_and_install", "main", local, true},
      {"plugin:process|restart", "main", local, true},
      {"plugin:event|listen", "main", local, true},
      {"plugin:app|version", "main", local, true},
      {"plugin:", "main", local, false},
      {"plugin:window|", "main", local, false},
      // The application's own commands are not in the table and pass from anywhere.
      {"get_tools_command", "main", local, true},
      {"get_tools_command", "other", local, true},
      {"get_tools_command", "other", remote, true},
  };
  // The refused commands include ones from plugins that are otherwise granted, such as window and
  // opener, so a grant for one command must not open the rest of its plugin. The bare "plugin:"
  // and "plugin:window|" still count as plugin commands and are refused rather than passing as the
  // program's own.
  for (const Case& c : cases) {
    auto r = authority.check(c.command, c.window, c.origin);
    EXPECT_EQ(r.ok(), c.allowed) << c.command << " from " << c.window;
    // The error text exists only on a refusal, and it must name the command so that the failing
    // call can be found from the message.
    if (!r.ok()) {
      EXPECT_NE(r.error().find(c.command), std::string::npos) << r.error();
      EXPECT_NE(r.error().find("not allowed"), std::string::npos) << r.error();
    }
  }
}

TEST(PermissionAuthority, DeniedEntriesWinAndRemoteGrantsNeedTheirUrl) {
  GrantTable table;
  // The braces fill a grant in the order remote URL, windows, webviews, scope. This one needs both
  // a matching address and a window such as "win-1"; a local page has no matching address and is
  // refused.
  table.allowed["plugin:x|a"] = {
      {WildcardPattern("https://app.example/*"), {WildcardPattern("win-*")}, {}, std::nullopt}};
  // No window pattern is given, so the webview alone decides: window "any" passes with webview
  // "view" and fails with "other".
  table.allowed["plugin:x|b"] = {{std::nullopt, {}, {WildcardPattern("view")}, std::nullopt}};
  table.allowed["plugin:x|c"] = {{std::nullopt, {WildcardPattern("*")}, {}, std::nullopt}};
  // The same command is allowed for "*" and denied for "locked". Window "locked" matches both
  // entries, and the denial has to win; "free" matches only the allowing one.
  table.denied["plugin:x|c"] = {{std::nullopt, {WildcardPattern("locked")}, {}, std::nullopt}};
  // Turning this on sends commands without the prefix through the table too, so "own_command",
  // which has no entry, is refused here although such commands pass with the page's real table.
  table.check_own_commands = true;
  PermissionAuthority authority(std::move(table));
  struct Case {
    std::string command, window, webview;
    InvokeOrigin origin;
    bool allowed;
  } cases[] = {
      {"plugin:x|a", "win-1", "", {false, "https://app.example/p"}, true},
      {"plugin:x|a", "win-1", "", {false, "https://evil.example/p"}, false},
      {"plugin:x|a", "win-1", "", local, false},
      {"plugin:x|a", "other", "", {false, "https://app.example/p"}, false},
      {"plugin:x|b", "any", "view", local, true},
      {"plugin:x|b", "any", "other", local, false},
      {"plugin:x|c", "free", "", local, true},
      {"plugin:x|c", "locked", "", local, false},
      {"own_command", "main", "", local, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(authority.check(c.command, c.window, c.origin, c.webview).ok(), c.allowed)
        << c.command << " " << c.window << " " << c.origin.url;
  }
}

TEST(OpenerScope, OpensMailTelephoneAndWebAddressesOnly) {
  PermissionAuthority authority(main_window_grants());
  struct Case {
    std::string url;
    bool allowed;
  } cases[] = {
      {"mailto:support@ostrel.studio", true},
      {"tel:+15550100", true},
      {"http://example.org", true},
      {"https://docs.example.org/guide/start?lang=en#top", true},
      {"file:///etc/passwd", false},
      {"ftp://example.org/file", false},
      {"javascript:alert(1)", false},
      {"HTTPS://example.org", false},
      {"https:/example.org", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(authority.check_opener_url(c.url).ok(), c.allowed) << c.url;
  }
}

TEST(WildcardPattern, StarMatchesAnyRunIncludingSlashes) {
  struct Case {
    std::string pattern, text;
    bool matches;
  } cases[] = {
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "mai", false},
      {"*", "", true},
      {"*", "a/b", true},
      {"a*c", "abbbc", true},
      {"a*c", "abcd", false},
      {"*b*", "aabaa", true},
      {"a*b*c", "axbybzc", true},
      {"a*b*c", "axcyb", false},
      {"https://*", "https://", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WildcardPattern(c.pattern).matches(c.text), c.matches)
        << c.pattern << " ~ " << c.text;
  }
}

}  // namespace
}  // namespace ostrel::config
