// The single-instance channel: the first claim listens, later claims hand over through the pipe.

#include <gtest/gtest.h>
#include <windows.h>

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

TEST_F(SingleInstanceTest, ClosingTheListenerFreesTheEndpoint) {
  auto first = listen();
  ASSERT_TRUE(first);
  first->close();
  // As after a restart: the next start listens instead of handing over.
  EXPECT_TRUE(listen());
}

}  // namespace
