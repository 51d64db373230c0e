#pragma once
// What the single-instance tests share: an endpoint of the test's own, and starts made on other
// threads with the system's own kind of program and folder names.

#include <gtest/gtest.h>

#include <cstddef>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "platform/single_instance.h"
#ifndef _WIN32
#include "support/temp_dir.h"
#endif

namespace ostrel::test {

class SingleInstanceTest : public ::testing::Test {
 protected:
  SingleInstanceTest();
  ~SingleInstanceTest() override;

  std::unique_ptr<platform::InstanceListener> listen();
  // A start on another thread: what its claim came to (0 listening, 1 handed over, 2 unanswered).
  std::future<std::size_t> start(platform::Handover ours);
  // The hand-over of a start of the program with `args`, from a folder whose name has a space.
  static platform::Handover a_start(std::vector<std::string> args = {});

  std::string app_id_;
#ifndef _WIN32
  TempDir temp_;
#endif
};

}  // namespace ostrel::test
