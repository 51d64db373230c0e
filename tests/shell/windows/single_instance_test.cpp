// The single-instance channel on Windows, where the program holds it until it has ended.

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "platform/single_instance.h"
#include "single_instance_fixture.h"

using namespace ostrel::platform;
using namespace std::chrono_literals;

namespace {

using ostrel::test::SingleInstanceTest;

// The setup program's helper waits for a program that was quitting already, as for one it asked.
TEST_F(SingleInstanceTest, AQuitRequestWaitsForAnInstanceThatIsEndingAlready) {
  auto listener = listen();
  ASSERT_TRUE(listener);
  listener->close();
  auto asker =
      std::async(std::launch::async, [this] { return quit_running_instance(app_id_, 10s); });
  std::this_thread::sleep_for(300ms);
  listener.reset();  // the program ends
  auto quit = asker.get();
  ASSERT_TRUE(quit.ok()) << quit.error();
  EXPECT_TRUE(*quit) << "it was running until then";
}

}  // namespace
