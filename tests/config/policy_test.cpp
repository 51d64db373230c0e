// The content security policy and how the page's hashes complete it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/build_settings.h"
#include "config/content_security_policy.h"
#include "config/serve_asset.h"

namespace ostrel::config {
namespace {

// The API origin is a build setting, so it is spliced in from the macro; the rest is fixed text,
// where even a changed space fails.
TEST(ContentSecurityPolicy, IsTheSixDirectivesByteForByte) {
  EXPECT_EQ(content_security_policy,
            "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
            "img-src 'self' data: app: https:; font-src 'self' data:; "
            "connect-src 'self' ipc: http://localhost:3010 " +
                std::string(OSTREL_API_ORIGIN) + " ws://localhost:*");
}

TEST(ContentSecurityPolicy, ConnectSrcListsTheApiOriginFourth) {
  std::string_view policy = content_security_policy;
  // This takes what follows the last "; ", so connect-src must stay the final directive of the
  // policy.
  std::string_view connect = policy.substr(policy.rfind("; ") + 2);
  std::vector<std::string> sources;
  std::size_t start = 0;
  while (start <= connect.size()) {
    // At the last word no space is found, so the end of the text stands in for it and start moves
    // to size + 1, which ends the loop. For "a b" the words are cut at 0 to 1 and 2 to 3, and
    // start ends at 4.
    std::size_t space = connect.find(' ', start);
    if (space == std::string_view::npos) space = connect.size();
    sources.emplace_back(connect.substr(start, space - start));
    start = space + 1;
  }
  EXPECT_EQ(sources,
            (std::vector<std::string>{"connect-src", "'self'", "ipc:", "http://localhost:3010",
                                      OSTREL_API_ORIGIN, "ws://localhost:*"}));
  std::string_view origin = OSTREL_API_ORIGIN;
  EXPECT_TRUE(origin.starts_with("https://"));
  EXPECT_FALSE(origin.ends_with("/"));
  EXPECT_EQ(origin.find('/', 8), std::string_view::npos);
}

TEST(ExtendPolicy, AddsHashesToTheirDirectivesOnly) {
  const PolicyHash s1{PolicyHashKind::script, "'sha256-A'"};
  const PolicyHash s2{PolicyHashKind::script, "'sha256-B'"};
  const PolicyHash st{PolicyHashKind::style, "'sha256-S'"};
  struct Case {
    std::string policy;
    std::vector<PolicyHash> hashes;
    std::string expected;
  } cases[] = {
      {"default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'",
       {s1, s2},
       "default-src 'self'; script-src 'self' 'sha256-A' 'sha256-B'; style-src 'self' "
       "'unsafe-inline'"},
      {"script-src 'self'; style-src 'unsafe-inline'",
       {s1, st},
       "script-src 'self' 'sha256-A'; style-src 'unsafe-inline' 'self' 'sha256-S'"},
      {"script-src https:", {s1}, "script-src https: 'self' 'sha256-A'"},
      {"default-src 'self'", {s1, st}, "default-src 'self'"},
      {"script-src https:", {}, "script-src https:"},
  };
  // A directive that receives hashes also gains 'self' before them if it lacks it: "script-src
  // https:" becomes "script-src https: 'self' 'sha256-A'". Without hashes it stays as it was, and
  // a directive missing from the policy is not created.
  for (const Case& c : cases) {
    EXPECT_EQ(extend_policy(c.policy, c.hashes), c.expected) << c.policy;
  }
}

}  // namespace
}  // namespace ostrel::config
