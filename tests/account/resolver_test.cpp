// The health probe where host names never resolve (tests/support/silent_resolver.sh makes the
// system's resolver wait minutes for answers that never come).
#include <gtest/gtest.h>

#include <cstdlib>

#include "account/health.h"

namespace ostrel::account {
namespace {

// The 5-second total covers name resolution too: the probe ends with a timeout instead of waiting
// for the resolver to give up, which would outlast the test's time limit.
TEST(HealthResolution, TheTotalLimitCoversNameResolution) {
  if (!std::getenv("OSTREL_SILENT_RESOLVER")) {
    GTEST_SKIP() << "needs a resolver that never answers: run through silent_resolver.sh";
  }
  const std::string base = "https://never-answered.ostrel.test";
  const auto health = check_server_health(base);
  EXPECT_FALSE(health.serverUp);
  ASSERT_TRUE(health.error);
  EXPECT_TRUE(health.error->starts_with("error sending request for url (" + base + "/): "))
      << *health.error;
  EXPECT_NE(health.error->find("timed out"), std::string::npos) << *health.error;
}

}  // namespace
}  // namespace ostrel::account
