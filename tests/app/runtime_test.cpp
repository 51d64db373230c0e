#include "app/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "support/hang_guard.h"

namespace ostrel::app {
namespace {

using test::kGuard;

bool wait_until(const std::function<bool()>& ready) {
  const auto end = std::chrono::steady_clock::now() + kGuard;
  while (!ready() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return ready();
}

// Tasks that block until the test lets them go.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  int entered = 0;
  bool open = false;

  // Waits until `until` tasks are inside (or the gate is opened); true when they all met.
  bool pass(int until) {
    std::unique_lock lock(m);
    ++entered;
    cv.notify_all();
    return cv.wait_for(lock, kGuard, [&] { return open || entered >= until; }) && !open;
  }
  void release() {
    std::lock_guard lock(m);
    open = true;
    cv.notify_all();
  }
};

TEST(RuntimeTest, EveryTaskStartsAtOnceHoweverManyBlock) {
  // Each task waits until all have started: they can only finish if none was queued.
  const int count = static_cast<int>(3 * Runtime::default_threads());
  Gate gate;
  std::atomic<int> met{0};
  std::atomic<int> finished{0};
  {
    Runtime runtime(2);
    for (int i = 0; i < count; ++i) {
      auto token = std::make_unique<int>(i);  // move-only tasks are accepted
      runtime.spawn([&, token = std::move(token)] {
        if (gate.pass(count)) ++met;
        ++finished;
      });
    }
    ASSERT_TRUE(wait_until([&] { return finished == count; }));
  }
  EXPECT_EQ(met, count);
}

TEST(RuntimeTest, ThreadsBeyondTheKeptOnesEndWhenIdle) {
  Runtime runtime(2, std::chrono::milliseconds(20));
  Gate gate;
  for (int i = 0; i < 6; ++i) runtime.spawn([&] { gate.pass(1000); });
  ASSERT_TRUE(wait_until([&] {
    std::lock_guard lock(gate.m);
    return gate.entered == 6;
  }));
  EXPECT_GE(runtime.threads(), 6u);
  gate.release();
  EXPECT_TRUE(wait_until([&] { return runtime.threads() == 2; }));

  // The kept threads still serve, and a burst grows the pool again.
  std::atomic<int> ran{0};
  for (int i = 0; i < 4; ++i) runtime.spawn([&] { ++ran; });
  EXPECT_TRUE(wait_until([&] { return ran == 4; }));
}

}  // namespace
}  // namespace ostrel::app
