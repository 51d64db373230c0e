// Run on the build machine of a cross build, with OSTREL_RECORD_RUNS set: makes the key and the
// signatures the updater facility's tests use, so that the Windows build's run of those tests
// (which cannot start the signing tool) finds them recorded (support/recorded_runs.h).

#include <gtest/gtest.h>

#include "release_fixtures.h"
#include "support/temp_dir.h"

namespace ostrel::test {
namespace {

TEST(FacilityReleases, SignedWithTheFacilityTestsKey) {
  TempDir dir;
  SigningTool signing{dir.path()};
  signing.make_key("key");
  for (const std::string& package : {kPackage, rebuilt_package(), large_package()}) {
    EXPECT_FALSE(signing.sign(package, "key").empty());
  }
}

}  // namespace
}  // namespace ostrel::test
