// Threads started and left to run on their own: each one runs, however quickly the one before it
// ended. Under Wine with MinGW's threads library, a thread detached just as it ends could take
// the next thread's start with it; starting many pairs from several threads at once gives that
// race its chance.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/thread.h"

namespace ostrel::platform {
namespace {

TEST(DetachedThread, EveryThreadStartedRunsEvenRightAfterOneThatEnded) {
  constexpr int kStarters = 4;
  constexpr int kPairs = 5000;
  std::mutex mutex;
  std::condition_variable changed;
  int ran = 0;
  int failed = 0;

  std::vector<std::thread> starters;
  for (int s = 0; s < kStarters; ++s) {
    starters.emplace_back([&] {
      for (int i = 0; i < kPairs; ++i) {
        // One that ends at once, then one that counts.
        auto quick = start_detached_thread([] {});
        auto counting = start_detached_thread([&] {
          std::lock_guard lock(mutex);
          ++ran;
          changed.notify_all();
        });
        if (!quick || !counting) {
          std::lock_guard lock(mutex);
          ++failed;
        }
      }
    });
  }
  for (auto& starter : starters) starter.join();

  std::unique_lock lock(mutex);
  ASSERT_EQ(failed, 0);
  // A generous limit, only so that a lost thread ends the test instead of hanging it.
  changed.wait_for(lock, std::chrono::seconds(60), [&] { return ran == kStarters * kPairs; });
  EXPECT_EQ(ran, kStarters * kPairs) << "threads started but never run";
}

}  // namespace
}  // namespace ostrel::platform
