// The single-instance endpoint: the first claim listens and answers from a thread of its own;
// later claims hand over once answered, and start as the instance when they are not.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <optional>
#include <thread>

#include "platform/single_instance.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace ostrel::platform;
using namespace std::chrono_literals;

namespace {

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("XDG_RUNTIME_DIR", temp_.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("XDG_RUNTIME_DIR"); }

  std::unique_ptr<InstanceListener> listen() {
    auto claim = claim_single_instance("test.app", {{"first"}, "/one"});
    EXPECT_TRUE(claim.ok()) << claim.error();
    if (!claim.ok() || claim->index() != 0) return nullptr;
    return std::move(std::get<0>(*claim));
  }

  // A start on another thread: what its claim came to (0 listening, 1 handed over, 2 unanswered).
  static std::future<std::size_t> start(Handover ours) {
    return std::async(std::launch::async, [ours] {
      auto claim = claim_single_instance("test.app", ours);
      EXPECT_TRUE(claim.ok()) << claim.error();
      return claim.ok() ? claim->index() : std::size_t{99};
    });
  }

  ostrel::test::TempDir temp_;
};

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
  const Handover ours{{"prog", "--autostart", "", "é x"}, "/two dir"};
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
  const auto began = std::chrono::steady_clock::now();
  std::vector<std::future<std::size_t>> starts;
  for (int i = 0; i < 3; ++i) starts.push_back(start({{"prog", std::to_string(i)}, "/"}));
  for (auto& s : starts) EXPECT_EQ(s.get(), 1u);
  EXPECT_EQ(taken, 3);
  EXPECT_LT(std::chrono::steady_clock::now() - began, 5s);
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
    auto second = start({{"prog"}, "/"});
    arrived.get_future().wait();
    listener->close();
    listener.reset();  // the program ends
    EXPECT_EQ(second.get(), 0u) << "it handed over to an instance that was ending";
  }
  {
    SCOPED_TRACE("never read");
    auto listener = listen();
    ASSERT_TRUE(listener);
    auto second = start({{"prog"}, "/"});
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
  EXPECT_TRUE(instance_running("test.app"));
  listener->close();
  // A start from now on is not taken; it becomes the instance, once the program has ended at the
  // latest.
  auto later = start({{"prog"}, "/"});
  listener.reset();
  EXPECT_EQ(later.get(), 0u);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(instance_running("test.app"));
}

// A setup program asks the running instance to quit and waits for its end. The instance acts on
// the request only while the asker is still there, so one that gave up cannot end it later.
TEST_F(SingleInstanceTest, AQuitRequestHoldsOnlyWhileItsSenderWaits) {
  auto none = quit_running_instance("test.app", 5s);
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
  auto asker = std::async(std::launch::async, [] { return quit_running_instance("test.app", 1s); });
  EXPECT_TRUE(quit.get_future().get());
  HandoverPeer sender = request.get_future().get();
  EXPECT_TRUE(sender.connected()) << "the asker waits";
  auto given_up = asker.get();
  ASSERT_FALSE(given_up.ok());
  EXPECT_EQ(given_up.error(), "the running instance did not end within 1000 ms");
  EXPECT_FALSE(sender.connected()) << "the request lapsed with the asker";
}

TEST_F(SingleInstanceTest, AnEndpointLeftBehindIsTakenOver) {
  // A socket file nobody listens on, as after a crash.
  fs::path stale = temp_ / "test.app.sock";
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", stale.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);

  EXPECT_FALSE(instance_running("test.app"));
  EXPECT_TRUE(listen());
}

TEST_F(SingleInstanceTest, WithoutARuntimeFolderAPrivateTempFolderIsUsed) {
  ::unsetenv("XDG_RUNTIME_DIR");
  ::setenv("TMPDIR", temp_.path().c_str(), 1);
  auto claim = claim_single_instance("test.app", {{"prog"}, "/"});
  ::unsetenv("TMPDIR");
  ASSERT_TRUE(claim.ok()) << claim.error();
  fs::path folder = temp_ / ("test.app-" + std::to_string(::getuid()));
  EXPECT_TRUE(fs::exists(folder / "instance.sock"));
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
}

}  // namespace
