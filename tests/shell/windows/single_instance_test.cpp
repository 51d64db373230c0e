// The single-instance channel: the first claim listens, later claims hand over through the pipe.

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <thread>

#include "platform/single_instance.h"

using namespace ostrel::platform;

namespace {

class SingleInstanceTest : public ::testing::Test {
 protected:
  // Tests share one Wine prefix with others running at the same time.
  std::string app_id_ = "test.ostrel." + std::to_string(GetCurrentProcessId()) + "." +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name();

  std::unique_ptr<InstanceListener> listen() {
    auto claim = claim_single_instance(app_id_, {{"first"}, "C:\\"});
    EXPECT_TRUE(claim.ok()) << claim.error();
    if (!claim.ok() || claim->index() != 0) return nullptr;
    return std::move(std::get<0>(*claim));
  }

  // A second start on another thread; what its claim came to.
  std::thread second_start(Handover ours, bool& handed_over) {
    return std::thread([this, ours, &handed_over] {
      auto claim = claim_single_instance(app_id_, ours);
      handed_over = claim.ok() && std::holds_alternative<HandedOver>(*claim);
      EXPECT_TRUE(claim.ok()) << claim.error();
    });
  }
};

TEST_F(SingleInstanceTest, EachSecondStartHandsItsArgumentsAndFolderToTheFirst) {
  auto listener = listen();
  ASSERT_TRUE(listener);
  const Handover starts[] = {
      {{"C:\\Ostrel\\ostrel.exe", "--autostart", "", "\u00e9 x"}, "C:\\two dir"},
      {{"ostrel.exe"}, "D:\\"},
  };
  // One after the other through the same endpoint: it listens again after each.
  for (const Handover& ours : starts) {
    bool handed_over = false;
    std::thread second = second_start(ours, handed_over);
    ASSERT_EQ(WaitForSingleObject(static_cast<HANDLE>(listener->waitable()), 10000), WAIT_OBJECT_0);
    auto handover = listener->accept_handover();
    second.join();
    ASSERT_TRUE(handover.ok()) << handover.error();
    EXPECT_EQ(*handover, ours);
    EXPECT_TRUE(handed_over);
  }
  // Nothing pending afterwards.
  EXPECT_EQ(WaitForSingleObject(static_cast<HANDLE>(listener->waitable()), 0),
            static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST_F(SingleInstanceTest, AQuitRequestReachesTheRunningInstanceWhichMustThenEnd) {
  auto none = quit_running_instance(app_id_, std::chrono::seconds(5));
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_FALSE(*none) << "nothing runs, nothing to quit";

  auto listener = listen();
  ASSERT_TRUE(listener);
  std::optional<ostrel::Result<bool>> quit;
  // The running instance is this very process, which stays: the requester gives up after the
  // limit and says so.
  std::thread requester(
      [&] { quit = quit_running_instance(app_id_, std::chrono::milliseconds(300)); });
  ASSERT_EQ(WaitForSingleObject(static_cast<HANDLE>(listener->waitable()), 10000), WAIT_OBJECT_0);
  auto request = listener->accept_handover();
  requester.join();
  ASSERT_TRUE(request.ok()) << request.error();
  EXPECT_TRUE(request->quit);
  ASSERT_TRUE(quit.has_value());
  ASSERT_FALSE(quit->ok());
  EXPECT_EQ(quit->error(), "the running instance did not end within 300 ms");
}

TEST_F(SingleInstanceTest, ClosingTheListenerFreesTheEndpoint) {
  auto first = listen();
  ASSERT_TRUE(first);
  first->close();
  // As after a restart: the next start listens instead of handing over.
  EXPECT_TRUE(listen());
}

}  // namespace
