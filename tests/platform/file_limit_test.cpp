/*
 * Lowers the soft limit on open files and checks that raise_file_limit() lifts it to the hard
 * limit and returns that value.
 */
#include "platform/file_limit.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace ostrel::platform {
namespace {

#ifndef _WIN32
TEST(FileLimit, RaisesTheSoftLimitToTheHardLimit) {
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
  // From 128 up, the soft limit of 64 set below leaves real room to raise.
  if (before.rlim_max < 128) GTEST_SKIP() << "hard limit " << before.rlim_max;
  rlimit lowered = before;
  lowered.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);

  EXPECT_EQ(raise_file_limit(), before.rlim_max);
  rlimit after{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &after), 0);
  EXPECT_EQ(after.rlim_cur, before.rlim_max);
  // Already at the top: nothing to do, same answer.
  EXPECT_EQ(raise_file_limit(), before.rlim_max);
  ::setrlimit(RLIMIT_NOFILE, &before);
}
#endif

}  // namespace
}  // namespace ostrel::platform
