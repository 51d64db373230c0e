// The single-instance endpoint on every system: the first claim listens and answers from a thread
// of its own; later claims hand over once answered, and start as the instance when they are not.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/single_instance.h"
#include "single_instance_fixture.h"

namespace ostrel::test {
namespace {

using namespace ostrel::platform;
using namespace std::chrono_literals;

TEST_F(SingleInstanceTest, AStartHandsItsArgumentsAndFolderOverAndEndsOnceTaken) {
  auto listener = listen();
  ASSERT_TRUE(listener);
  std::promise<Handover> received;
  ASSERT_TRUE(listener
                  ->serve([&](ostrel::Result<Handover> handover, HandoverPeer peer) {
                    ASSERT_TRUE(handover.ok()) << handover.error();
                    received.set_value(*handover);
                    peer.acknowledge();
                  })
                  .ok());
  const Handover ours = a_start({"--autostart", "", "\u00e9 x"});
  EXPECT_EQ(start(ours).get(), 1u);
  EXPECT_EQ(received.get_future().get(), ours);
}

// The running instance's main thread may be held (waiting for an elevated helper, say): starts
// meanwhile are answered from the serving thread, however many, and none waits for that thread.
TEST_F(SingleInstanceTest, StartsAreAnsweredWhileTheHandOversWaitForTheirTaker) {
  auto listener = listen();
  ASSERT_TRUE(listener);
  std::atomic<int> taken = 0;
  ASSERT_TRUE(listener
                  ->serve([&](ostrel::Result<Handover> handover, HandoverPeer peer) {
                    EXPECT_TRUE(handover.ok());
                    ++taken;  // queued for a main thread that is busy elsewhere
                    peer.acknowledge();
                  })
                  .ok());
  std::vector<std::future<std::size_t>> starts;
  for (int i = 0; i < 3; ++i) starts.push_back(start(a_start({std::to_string(i)})));
  for (auto& s : starts) EXPECT_EQ(s.get(), 1u);
  EXPECT_EQ(taken, 3);
}

// A quitting instance answers nothing more and gives up its endpoint: a start it did not take
// becomes the instance instead of ending with nothing left running, whether the instance read its
// hand-over or ended before it did.
TEST_F(SingleInstanceTest, AStartThatIsNotTakenBecomesTheInstanceOnceTheOtherLetsGo) {
  {
    SCOPED_TRACE("read, not taken");
    auto listener = listen();
    ASSERT_TRUE(listener);
    std::promise<void> arrived;
    std::atomic<int> calls = 0;
    ASSERT_TRUE(listener
                    ->serve([&](ostrel::Result<Handover>, HandoverPeer) {
                      if (calls++ == 0) arrived.set_value();
                    })
                    .ok());
    auto second = start(a_start());
    arrived.get_future().wait();
    listener->close();
    listener.reset();  // the program ends
    EXPECT_EQ(second.get(), 0u) << "it handed over to an instance that was ending";
  }
  {
    SCOPED_TRACE("never read");
    auto listener = listen();
    ASSERT_TRUE(listener);
    auto second = start(a_start());
    // Connected by then, its hand-over sent, waiting for the answer.
    std::this_thread::sleep_for(500ms);
    listener->close();
    listener.reset();
    EXPECT_EQ(second.get(), 0u) << "it handed over to an instance that was ending";
  }
}

TEST_F(SingleInstanceTest, NoHandOverIsTakenAfterClose) {
  auto listener = listen();
  ASSERT_TRUE(listener);
  std::atomic<int> calls = 0;
  ASSERT_TRUE(listener
                  ->serve([&](ostrel::Result<Handover>, HandoverPeer peer) {
                    ++calls;
                    peer.acknowledge();
                  })
                  .ok());
  EXPECT_TRUE(instance_running(app_id_));
  listener->close();
  // A start from now on is not taken; it becomes the instance, once the program has ended at the
  // latest.
  auto later = start(a_start());
  listener.reset();
  EXPECT_EQ(later.get(), 0u);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(instance_running(app_id_));
}

// A setup program asks the running instance to quit and waits for its end. The instance acts on
// the request only while the asker is still there, so one that gave up cannot end it later.
TEST_F(SingleInstanceTest, AQuitRequestHoldsOnlyWhileItsSenderWaits) {
  auto none = quit_running_instance(app_id_, 5s);
  ASSERT_TRUE(none.ok()) << none.error();
  EXPECT_FALSE(*none) << "nothing runs, nothing to quit";

  auto listener = listen();
  ASSERT_TRUE(listener);
  std::promise<HandoverPeer> request;
  std::promise<bool> quit;
  ASSERT_TRUE(listener
                  ->serve([&](ostrel::Result<Handover> handover, HandoverPeer peer) {
                    quit.set_value(handover.ok() && handover->quit);
                    request.set_value(std::move(peer));
                  })
                  .ok());
  // The running instance is this very process, which stays: the asker gives up after the limit
  // and says so.
  auto asker =
      std::async(std::launch::async, [this] { return quit_running_instance(app_id_, 1s); });
  EXPECT_TRUE(quit.get_future().get());
  HandoverPeer sender = request.get_future().get();
  EXPECT_TRUE(sender.connected()) << "the asker waits";
  auto given_up = asker.get();
  ASSERT_FALSE(given_up.ok());
  EXPECT_EQ(given_up.error(), "the running instance did not end within 1000 ms");
  EXPECT_FALSE(sender.connected()) << "the request lapsed with the asker";
}

}  // namespace
}  // namespace ostrel::test
