/*
 * Makes single-instance claims under the test's own id, one on the calling thread that has to
 * become the listener and others on threads of their own that report which outcome they got.
 */
#include "single_instance_fixture.h"

#include <utility>

namespace ostrel::test {

std::unique_ptr<platform::InstanceListener> SingleInstanceTest::listen() {
  auto claim = platform::claim_single_instance(app_id_, a_start({"first"}));
  EXPECT_TRUE(claim.ok()) << claim.error();
  if (!claim.ok() || claim->index() != 0) return nullptr;
  return std::move(std::get<0>(*claim));
}

std::future<std::size_t> SingleInstanceTest::start(platform::Handover ours) {
  return std::async(std::launch::async, [this, ours = std::move(ours)] {
    auto claim = platform::claim_single_instance(app_id_, ours);
    EXPECT_TRUE(claim.ok()) << claim.error();
    // 99 is no outcome's index, so a failed claim also fails the caller's comparison.
    return claim.ok() ? claim->index() : std::size_t{99};
  });
}

}  // namespace ostrel::test
